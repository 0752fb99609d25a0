// The user's consent to sending a report: every file that goes, with its size (a
// double-click opens one with the shell), an optional e-mail address and comment, and the
// buttons Send and Don't send. Built in code; the exception logger shows it from the error
// dialog's "Send report" button.
#pragma once

#include <vector>

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "src/core/UploadReport.h"

namespace kwlog {

/// Make it with vcl::TCustomForm::CreateNew<TfrmKwLogSendReport>(owner); ShowModal gives
/// mrOk for Send and mrCancel for Don't send (or the window's close box).
class TfrmKwLogSendReport : public vcl::TForm {
  KW_CLASS(TfrmKwLogSendReport)
 public:
  void Create(vcl::TComponent* AOwner) override;
  ~TfrmKwLogSendReport() override;

  /// Lists Files, one line each ("name (size)"), in their order.
  void SetFiles(const std::vector<TKwLReportFile>& Files);
  /// What the user typed, trimmed.
  vcl::String EMail() const;
  vcl::String Comments() const;

  vcl::TLabel* lblFiles = nullptr;
  vcl::TListBox* lbFiles = nullptr;
  vcl::TLabel* lblEMail = nullptr;
  vcl::TEdit* edEMail = nullptr;
  vcl::TLabel* lblComments = nullptr;
  vcl::TMemo* meComments = nullptr;
  vcl::TButton* btnSend = nullptr;
  vcl::TButton* btnDontSend = nullptr;

  /// Opens the double-clicked file with the shell's "open".
  void lbFilesDblClick(vcl::TObject* Sender);

 private:
  template <class T>
  T* Add(int Left, int Top, int Width, int Height);

  std::vector<vcl::String> FPaths;
};

/// The list line of one file: its name and its size in bytes, KB or MB.
vcl::String ReportFileLine(const TKwLReportFile& File);

}  // namespace kwlog
