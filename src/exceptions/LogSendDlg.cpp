/*
 * Builds and runs the dialog in which the user agrees to send a report. Create lays out the
 * controls, SetFiles then fills the list, and after ShowModal the caller reads EMail and Comments.
 * FPaths holds the full path behind each list line, so a double-click can open the file although
 * the line shows only its name and size.
 */
#include <windows.h>

#include <shellapi.h>

#include "src/exceptions/LogSendDlg.h"

#include "platform/classes/StringList.h"
#include "platform/forms/Screen.h"
#include "platform/rtl/Format.h"
#include "src/exceptions/LogDlgOnScreen.h"

namespace kwlog {

using vcl::String;

namespace {

// The client width is InnerWidth plus a margin on both sides: 404 + 16 = 420.
constexpr int Margin = 8;
constexpr int InnerWidth = 404;
constexpr int ButtonWidth = 85;

}  // namespace

// KB are rounded up, so a file is never shown smaller than it is: 1024 bytes give "1 KB" and 1025
// give (1025 + 1023) / 1024 = "2 KB". From 1048576 bytes on, the size has one decimal, so 1572864
// gives "1.5 MB".
String ReportFileLine(const TKwLReportFile& File) {
  constexpr std::int64_t KB = 1024, MB = 1024 * 1024;
  String size;
  if (File.Size < KB)
    size = vcl::IntToStr(File.Size) + (File.Size == 1 ? L" byte" : L" bytes");
  else if (File.Size < MB)
    size = vcl::IntToStr((File.Size + KB - 1) / KB) + L" KB";
  else
    size = vcl::Format(L"%.1f MB", {static_cast<double>(File.Size) / MB});
  return vcl::ExtractFileName(File.Path) + L" (" + size + L")";
}

// Creates a control with the dialog as both owner and parent, so callers keep plain pointers and
// do not delete them.
template <class T>
T* TfrmKwLogSendReport::Add(int Left, int Top, int Width, int Height) {
  T* control = vcl::TComponent::New<T>(this);
  control->SetParent(this);
  control->SetBounds(Left, Top, Width, Height);
  return control;
}

void TfrmKwLogSendReport::Create(vcl::TComponent* AOwner) {
  vcl::TForm::Create(AOwner);
  SetCaption(L"Send report");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(InnerWidth + 2 * Margin);
  SetClientHeight(300);
  lblFiles = Add<vcl::TLabel>(Margin, 8, InnerWidth, 13);
  lblFiles->SetCaption(L"These files will be sent (double-click one to open it):");
  lbFiles = Add<vcl::TListBox>(Margin, 24, InnerWidth, 95);
  lbFiles->SetOnDblClick(vcl::TNotifyEvent(this, &TfrmKwLogSendReport::lbFilesDblClick));
  lblEMail = Add<vcl::TLabel>(Margin, 128, InnerWidth, 13);
  lblEMail->SetCaption(L"Your e-mail");
  edEMail = Add<vcl::TEdit>(Margin, 144, InnerWidth, 21);
  lblComments = Add<vcl::TLabel>(Margin, 174, InnerWidth, 13);
  lblComments->SetCaption(L"What were you doing?");
  meComments = Add<vcl::TMemo>(Margin, 190, InnerWidth, 64);
  meComments->SetScrollBars(vcl::ssVertical);
  // The buttons are right-aligned with a gap of 6: Send runs from 236 to 321 and Don't send starts
  // at 327.
  btnSend = Add<vcl::TButton>(Margin + InnerWidth - 2 * ButtonWidth - 6, 266, ButtonWidth, 25);
  btnSend->SetCaption(L"Send");
  btnSend->SetDefault(true);
  // A nonzero modal result makes the click end ShowModal with that value, so neither button needs
  // a handler.
  btnSend->SetModalResult(vcl::mrOk);
  btnDontSend = Add<vcl::TButton>(Margin + InnerWidth - ButtonWidth, 266, ButtonWidth, 25);
  btnDontSend->SetCaption(L"Don't send");
  btnDontSend->SetCancel(true);
  btnDontSend->SetModalResult(vcl::mrCancel);
}

TfrmKwLogSendReport::~TfrmKwLogSendReport() = default;

void TfrmKwLogSendReport::SetFiles(const std::vector<TKwLReportFile>& Files) {
  // Paths and list lines are cleared and added together, since lbFilesDblClick uses the list index
  // to look up the path.
  FPaths.clear();
  lbFiles->Items()->Clear();
  for (const TKwLReportFile& file : Files) {
    FPaths.push_back(file.Path);
    lbFiles->Items()->Add(ReportFileLine(file));
  }
}

String TfrmKwLogSendReport::EMail() const { return vcl::Trim(edEMail->Text()); }

String TfrmKwLogSendReport::Comments() const { return vcl::Trim(meComments->Text()); }

void TfrmKwLogSendReport::lbFilesDblClick(vcl::TObject*) {
  const int index = lbFiles->ItemIndex();
  // ItemIndex is -1 when no line is selected, as after a double-click in an empty list.
  if (index < 0 || index >= static_cast<int>(FPaths.size())) return;
  ShellExecuteW(static_cast<HWND>(Handle()), L"open", FPaths[static_cast<size_t>(index)].c_str(),
                nullptr, nullptr, SW_SHOWNORMAL);
}

// Finds the dialog among the screen's forms by its type, skipping one that exists but is not
// showing. Null when there is none.
TfrmKwLogSendReport* SendReportDialogOnScreen() {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    auto* dialog = dynamic_cast<TfrmKwLogSendReport*>(vcl::Screen->Forms(i));
    if (dialog && dialog->Showing()) return dialog;
  }
  return nullptr;
}

}  // namespace kwlog
