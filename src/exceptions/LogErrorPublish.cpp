#include "src/exceptions/LogError.h"

namespace kwlog {

void TKwExceptionLog::Publish(vcl::TPublisher<TKwExceptionLog>& p) {
  using T = TKwExceptionLog;
  p.Enum(L"ErrorDialog", &T::ErrorDialog, &T::SetErrorDialog,
         {L"edNone", L"edStandard", L"edExtended"})
      .Default(edExtended);
  p.Set(L"FilterStandard", &T::FilterStandard, &T::SetFilterStandard,
        {L"efAbort",          L"efOutOfMemory",   L"efInOutError",        L"efIntError",
         L"efDivByZero",      L"efRangeError",    L"efIntOverflow",       L"efMathError",
         L"efInvalidOp",      L"efZeroDivide",    L"efOverflow",          L"efUnderflow",
         L"efInvalidPointer", L"efInvalidCast",   L"efConvertError",      L"efAccessViolation",
         L"efPrivilege",      L"efStackOverflow", L"efControlC",          L"efVariantError",
         L"efPropReadOnly",   L"efPropWriteOnly", L"efExternalException", L"efAssertionFailed",
         L"efAbstractError",  L"efIntfCastError", L"efInvalidContainer",  L"efInvalidInsert",
         L"efPackageError",   L"efWin32Error"})
      .Default(KwAllStandardsMask);
  p.Set(
       L"FilterClasses", &T::FilterClasses, &T::SetFilterClasses,
       {L"efStreamError", L"efFCreateError", L"efFOpenError", L"efFilerError", L"efReadError",
        L"efWriteError", L"efClassNotFound", L"efMethodNotFound", L"efInvalidImage",
        L"efResNotFound", L"efListError", L"efBitsError", L"efStringListError", L"efComponentError",
        L"efParserError", L"efOutOfResources", L"efInvalidOperation", L"efThread"})
      .Default(KwAllClassesMask);
  p.Set(L"FilterGraphics", &T::FilterGraphics, &T::SetFilterGraphics,
        {L"efInvalidGraphic", L"efInvalidGraphicOperation"})
      .Default(KwAllGraphicsMask);
  p.Set(L"Formats", &T::Formats, &T::SetFormats,
        {L"lfDate", L"lfTime", L"lfPhysAddress", L"lfExceptionClassName", L"lfMessage",
         L"lfSeparator", L"lfSourceLine", L"lfApplication", L"lfActiveControl", L"lfComputerInfo",
         L"lfOSInfo", L"lfCPUInfo", L"lfMemoryInfo", L"lfVideoCard"})
      .Default(KwDefaultFormatsMask);
  p.Set(L"Options", &T::Options, &T::SetOptions,
        {L"laShowSendEMail", L"laShowSupportLink", L"laShowSourceLine"})
      .Default(KwDefaultLAOptionsMask);
  p.Event(L"OnException", &T::OnException, &T::SetOnException);
  p.Event(L"OnSaveException", &T::OnSaveException, &T::SetOnSaveException);
}

}  // namespace kwlog
