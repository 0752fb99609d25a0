// The extended error dialog: tells the user about a crash, shows the exception's text
// and offers mailing the log, opening the support page and sending the report. Its layout is the stored form
// "TFRMKWLOGERRORDIALOG" in the module's resources; the exception logger fills it.
#pragma once

#include "platform/classes/Published.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace kwlog {

/// OnActivateEMail(Sender, IncludeScreenshot).
using TKwOnActivateMail = vcl::TEvent<vcl::TObject*, bool>;

/// Lays out its controls and reports the three actions; it never closes itself on them.
class TfrmKwLogErrorDialog : public vcl::TForm {
  KW_CLASS(TfrmKwLogErrorDialog)
 public:
  static void Publish(vcl::TPublisher<TfrmKwLogErrorDialog>& p);
  /// Out of line so that the class's unit, with its registration, is always linked in.
  ~TfrmKwLogErrorDialog() override;

  /// Called with the clicked control when the web button or the site link is clicked.
  vcl::TNotifyEvent OnActivateWeb;
  /// Called when the mail button is clicked; IncludeScreenshot is true exactly when the
  /// screenshot box is visible and ticked.
  TKwOnActivateMail OnActivateEMail;
  /// Called when the "Send report" button is clicked, with the screenshot box as for mail.
  TKwOnActivateMail OnActivateUpload;

  vcl::TButton* btnClose = nullptr;
  vcl::TButton* btnEmail = nullptr;
  vcl::TCheckBox* cbAttachScreenshot = nullptr;
  vcl::TButton* btnGoWEB = nullptr;
  vcl::TPanel* pnlHeader = nullptr;
  vcl::TImage* imgError = nullptr;
  vcl::TLabel* lblHeader = nullptr;
  vcl::TLabel* lblProductSite = nullptr;
  vcl::TGroupBox* gbExceptionReason = nullptr;
  vcl::TMemo* lblErrorText = nullptr;
  vcl::TButton* btnSendReport = nullptr;

  void btnGoWEBClick(vcl::TObject* Sender);
  void btnEmailClick(vcl::TObject* Sender);
  void btnSendReportClick(vcl::TObject* Sender);

  /// Sizes every label, button and check box to its text as measured in its font, and
  /// the form with them, so that no text is clipped; what fits keeps its stored place.
  /// Call it once the texts are set.
  void FitToText();
};

}  // namespace kwlog
