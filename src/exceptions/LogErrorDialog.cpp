/*
 * Builds the extended error dialog for one exception, fills it from the logger's options and the
 * SendTo settings, and runs it modally. The dialog's events are bound to the logger, so its mail,
 * web and upload actions come back there. Placement depends on order: the web button settles
 * first, the send button then goes behind whatever is shown, and the fit to the texts comes last.
 */
#include <windows.h>

#include <algorithm>

#include "platform/classes/StringList.h"
#include "platform/rtl/ScopeExit.h"
#include "src/exceptions/LogDlg.h"
#include "src/exceptions/LogError.h"

namespace kwlog {

using vcl::String;

namespace {

constexpr wchar_t HeaderText[] =
    L"A crash has been detected\r\n\r\nTo help the development process, this program will try "
    L"and gather the information about the crash, andthe state of your machine at the time of "
    L"the crash. This data can then be sent to product support or saved to a file.";

constexpr int CheckBoxSpacing = 5;
constexpr int ButtonSpacing = 5;

}  // namespace

void TKwExceptionLog::ShowErrorDialog(vcl::Exception* E) {
  vcl::TOwned<TfrmKwLogErrorDialog> dialog(vcl::TComponent::New<TfrmKwLogErrorDialog>(this));
  FillErrorDialog(*dialog, *E);
  FDialogException = E;
  // Declared after the dialog, so the borrowed pointer is cleared before the dialog is destroyed,
  // also when ShowModal throws.
  vcl::TScopeExit shown([this] { FDialogException = nullptr; });
  dialog->ShowModal();
}

// "Send report" follows the mail and web buttons that are shown.
void TKwExceptionLog::ShowSendReport(TfrmKwLogErrorDialog& Dialog) {
  // With neither button visible the send button takes the mail button's place. With mail at 10 and
  // 100 wide, and web hidden, it goes to 10 + 100 + 5 = 115.
  int left = Dialog.btnEmail->Left();
  for (vcl::TButton* shown : {Dialog.btnEmail, Dialog.btnGoWEB})
    if (shown->Visible()) left = std::max(left, shown->Left() + shown->Width() + ButtonSpacing);
  Dialog.btnSendReport->SetCaption(L"Send report");
  Dialog.btnSendReport->SetLeft(left);
  Dialog.btnSendReport->SetVisible(true);
}

void TKwExceptionLog::FillErrorDialog(TfrmKwLogErrorDialog& Dialog, const vcl::Exception& E) {
  TKwLSendTo& S = *SendTo();
  Dialog.Icon()->SetHandle(LoadIconW(nullptr, IDI_ERROR));
  Dialog.imgError->Picture()->Assign(Dialog.Icon());
  Dialog.SetCaption(L"Error");
  Dialog.btnClose->SetCaption(L"&Close");
  Dialog.lblHeader->SetCaption(HeaderText);
  Dialog.gbExceptionReason->SetCaption(L" Exception Reason ");
  if (FOptions.Contains(laShowSupportLink) && !S.WWW().empty()) {
    Dialog.lblProductSite->SetCaption(S.WWW());
    Dialog.lblProductSite->SetHint(L"Support homepage");
  }
  Dialog.OnActivateWeb = vcl::TNotifyEvent(this, &TKwExceptionLog::ActiveWeb);
  Dialog.OnActivateEMail = TKwOnActivateMail(this, &TKwExceptionLog::ActivateMail);
  Dialog.OnActivateUpload = TKwOnActivateMail(this, &TKwExceptionLog::ActivateUpload);
  if (FOptions.Contains(laShowSendEMail)) {
    Dialog.btnEmail->SetCaption(L"Email to author");
    Dialog.btnEmail->SetVisible(S.Options().Contains(doEmail));
    if (S.Options().Contains(doScreenshot)) {
      Dialog.cbAttachScreenshot->SetCaption(L"to attach screenshot");
      Dialog.cbAttachScreenshot->SetVisible(true);
      // Makes room for the check box: one 17 high adds 17 + 5 = 22.
      Dialog.SetClientHeight(Dialog.ClientHeight() + Dialog.cbAttachScreenshot->Height() +
                             CheckBoxSpacing);
    }
  }
  if (S.Options().Contains(doWeb) && FOptions.Contains(laShowSupportLink)) {
    Dialog.btnGoWEB->SetCaption(L"Support homepage");
    Dialog.btnGoWEB->SetVisible(true);
    // Has to precede ShowSendReport, which measures from this button's final position.
    if (!FOptions.Contains(laShowSendEMail)) Dialog.btnGoWEB->SetLeft(Dialog.btnEmail->Left());
  }
  if (S.Options().Contains(doUpload) && !S.UploadURL().empty()) ShowSendReport(Dialog);
  String text = E.Message();
  // This is the result of the last analysis, which AnalyseSource runs before the dialog opens
  // because the same option asks for it.
  if (FOptions.Contains(laShowSourceLine)) text += GetFormattedSource();
  Dialog.lblErrorText->Lines()->SetText(text);
  Dialog.FitToText();
}

}  // namespace kwlog
