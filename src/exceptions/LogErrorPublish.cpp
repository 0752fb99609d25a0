/*
 * Binds the names of the logger's properties and events to their getters and setters, so that a
 * value set by name goes through the same setter as one set in code.
 */
#include "src/exceptions/LogError.h"

namespace kwlog {

void TKwExceptionLog::Publish(vcl::TPublisher<TKwExceptionLog>& p) {
  using T = TKwExceptionLog;
  // edExtended is also the initial value of FErrorDialog; a change to one has to be made in the
  // other.
  p.Enum(L"ErrorDialog", &T::ErrorDialog, &T::SetErrorDialog, TKwLErrorDialogNames)
      .Default(edExtended);
  p.Set(L"FilterStandard", &T::FilterStandard, &T::SetFilterStandard, TKwExceptionStandardNames)
      .Default(KwAllStandardsMask);
  p.Set(L"FilterClasses", &T::FilterClasses, &T::SetFilterClasses, TKwExceptionClassNames)
      .Default(KwAllClassesMask);
  p.Set(L"FilterGraphics", &T::FilterGraphics, &T::SetFilterGraphics, TKwExceptionGraphicNames)
      .Default(KwAllGraphicsMask);
  p.Set(L"Formats", &T::Formats, &T::SetFormats, TKwLFormatNames).Default(KwDefaultFormatsMask);
  p.Set(L"Options", &T::Options, &T::SetOptions, TKwLAOptionNames).Default(KwDefaultLAOptionsMask);
  p.Event(L"OnException", &T::OnException, &T::SetOnException);
  p.Event(L"OnSaveException", &T::OnSaveException, &T::SetOnSaveException);
}

}  // namespace kwlog
