// Delivery settings: their defaults and the copied lists of further attachments and of
// upload fields.
#include "src/core/LogBase.h"

#include "src/core/ReportQueue.h"

namespace kwlog {

// Both lists accept duplicates, so a file or field entered twice stays twice. They are created
// once here; the setters refill them and do not replace them.
TKwLSendTo::TKwLSendTo() : FEMailBody(KwLDefaultEMailBody) {
  FAdditionalFiles.reset(new vcl::TStringList());
  FAdditionalFiles->SetDuplicates(vcl::dupAccept);
  FUploadFields.reset(new vcl::TStringList());
  FUploadFields->SetDuplicates(vcl::dupAccept);
}

// Simple properties read and write their fields directly. The two lists go through accessors,
// because assigning one has to copy strings into the list this object owns, not swap the pointer.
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
  p.Set(L"Options", &T::FOptions, &T::FOptions,
        {L"doScreenshot", L"doEmail", L"doWeb", L"doUpload"})
      .Default(TKwLDialogOptions{doScreenshot, doEmail, doWeb, doUpload});
  p.Strings(L"AdditionalFiles", &T::AdditionalFiles, &T::SetAdditionalFiles);
  p.String(L"UploadURL", &T::FUploadURL, &T::FUploadURL);
  p.Strings(L"UploadFields", &T::UploadFields, &T::SetUploadFields);
  p.String(L"QueueFolder", &T::FQueueFolder, &T::FQueueFolder);
}

// Copies the strings, so the caller keeps its own list and later changes to that list do not show
// here.
void TKwLSendTo::SetAdditionalFiles(vcl::TStrings* Value) { FAdditionalFiles->Assign(Value); }

void TKwLSendTo::SetUploadFields(vcl::TStrings* Value) { FUploadFields->Assign(Value); }

// Works out the folder anew on each call and leaves the setting as entered. A relative setting
// follows the process's current directory: with C:\App current, "queue" gives C:\App\queue.
vcl::String TKwLSendTo::QueueFolderPath() const {
  if (FQueueFolder.empty()) return upload::DefaultQueueFolder();
  return vcl::ExpandFileName(FQueueFolder);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwLSendTo, kwlog::vcl::TPersistent)
