// SendLogByMail: screenshot, attachments, recipients and body from the logger's settings,
// handed to Simple MAPI; a failing send is shown in an error dialog.
#include "platform/forms/Dialogs.h"
#include "platform/rtl/Format.h"
#include "src/core/LogBase.h"
#include "src/core/Screenshot.h"
#include "src/core/SimpleMapi.h"

#include <optional>

namespace kwlog {

void TKwLogBase::SendLogByMail() {
  const TKwLSendTo& S = *FSendTo;
  std::vector<vcl::String> attachments;
  std::optional<TScreenshotFile> screenshot;
  if (S.AttachScreenShot()) {
    screenshot.emplace(S.ScreenshotFormat());
    attachments.push_back(screenshot->FileName());
  }
  if (S.AttachLog() && !FLogFile.empty()) {
    attachments.push_back(FLogFile);
    attachments.insert(attachments.end(), FLogCompanions.begin(), FLogCompanions.end());
  }
  for (int i = 0; i < S.AdditionalFiles()->Count(); ++i)
    attachments.push_back(S.AdditionalFiles()->Get(i));
  const std::vector<vcl::String> recipients = mapi::SplitRecipients(S.EMail());
  const vcl::String body = vcl::Format(S.EMailBody(), {S.EMail(), FLogFile});
  const auto result = static_cast<std::int32_t>(mapi::SendMapiMessage(
      S.EMailSubject(), body, recipients, attachments, S.EMailOpenBeforeSend(), S.ResolveNames()));
  if (result != 0) vcl::MessageDlg(MAPIErrorDescription(result), vcl::mtError, {vcl::mbOK}, 0);
}

}  // namespace kwlog
