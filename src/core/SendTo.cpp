// Delivery settings: their defaults and the copied list of further attachments.
#include "src/core/LogBase.h"

namespace kwlog {

TKwLSendTo::TKwLSendTo() : FEMailBody(KwLDefaultEMailBody) {
  FAdditionalFiles.reset(new vcl::TStringList());
  FAdditionalFiles->SetDuplicates(vcl::dupAccept);
}

void TKwLSendTo::Publish(vcl::TPublisher<TKwLSendTo>& p) {
  using T = TKwLSendTo;
  p.String(L"EMail", &T::FEMail, &T::FEMail);
  p.String(L"EMailSubject", &T::FEMailSubject, &T::FEMailSubject);
  p.String(L"EMailBody", &T::FEMailBody, &T::FEMailBody);
  p.Boolean(L"EMailOpenBeforeSend", &T::FEMailOpen, &T::FEMailOpen).Default(true);
  p.String(L"WWW", &T::FWWW, &T::FWWW);
  p.Boolean(L"AttachScreenShot", &T::FAttachScreenShot, &T::FAttachScreenShot).Default(true);
  p.Enum(L"ScreenshotFormat", &T::FScreenshotFormat, &T::FScreenshotFormat,
         {L"sfBitmap", L"sfJpeg"})
      .Default(sfBitmap);
  p.Boolean(L"AttachLog", &T::FAttachLog, &T::FAttachLog).Default(false);
  p.Boolean(L"ResolveNames", &T::FResolveNames, &T::FResolveNames).Default(true);
  p.Set(L"Options", &T::FOptions, &T::FOptions, {L"doScreenshot", L"doEmail", L"doWeb"})
      .Default(TKwLDialogOptions{doScreenshot, doEmail, doWeb});
  p.Strings(L"AdditionalFiles", &T::AdditionalFiles, &T::SetAdditionalFiles);
}

void TKwLSendTo::SetAdditionalFiles(vcl::TStrings* Value) { FAdditionalFiles->Assign(Value); }

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwLSendTo, kwlog::vcl::TPersistent)
