#include "src/exceptions/LogDlg.h"

#include "src/exceptions/LogDlgOnScreen.h"

#include "platform/classes/Published.h"
#include "platform/forms/Screen.h"

namespace kwlog {

void TfrmKwLogErrorDialog::Publish(vcl::TPublisher<TfrmKwLogErrorDialog>& p) {
  using T = TfrmKwLogErrorDialog;
  p.Field(L"btnClose", &T::btnClose);
  p.Field(L"btnEmail", &T::btnEmail);
  p.Field(L"cbAttachScreenshot", &T::cbAttachScreenshot);
  p.Field(L"btnGoWEB", &T::btnGoWEB);
  p.Field(L"pnlHeader", &T::pnlHeader);
  p.Field(L"imgError", &T::imgError);
  p.Field(L"lblHeader", &T::lblHeader);
  p.Field(L"lblProductSite", &T::lblProductSite);
  p.Field(L"gbExceptionReason", &T::gbExceptionReason);
  p.Field(L"lblErrorText", &T::lblErrorText);
  p.Field(L"btnSendReport", &T::btnSendReport);
  p.Method(L"btnGoWEBClick", &T::btnGoWEBClick);
  p.Method(L"btnEmailClick", &T::btnEmailClick);
  p.Method(L"btnSendReportClick", &T::btnSendReportClick);
}

TfrmKwLogErrorDialog::~TfrmKwLogErrorDialog() = default;

TfrmKwLogErrorDialog* ErrorDialogOnScreen() {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    auto* dialog = dynamic_cast<TfrmKwLogErrorDialog*>(vcl::Screen->Forms(i));
    if (dialog && dialog->Showing()) return dialog;
  }
  return nullptr;
}

void TfrmKwLogErrorDialog::btnGoWEBClick(vcl::TObject* Sender) { OnActivateWeb(Sender); }

void TfrmKwLogErrorDialog::btnEmailClick(vcl::TObject* Sender) {
  OnActivateEMail(Sender, cbAttachScreenshot->Checked() && cbAttachScreenshot->Visible());
}

void TfrmKwLogErrorDialog::btnSendReportClick(vcl::TObject* Sender) {
  OnActivateUpload(Sender, cbAttachScreenshot->Checked() && cbAttachScreenshot->Visible());
}

KW_REGISTER_CLASS(TfrmKwLogErrorDialog, vcl::TForm)

}  // namespace kwlog
