/*
 * Works the demo without a user, as a state machine stepped by a thread timer. A tick goes from
 * TourTimer through OnTimer to Tick, which performs one step or polls a condition and returns, so
 * waiting does not hold up the message loop. The dialog steps repeat for each button; after the
 * last one, StepStages runs the registered stages one after another and terminates the
 * application.
 */
#include <windows.h>

#include "examples/demo/Tour.h"

#include <cstdio>

#include "examples/demo/Screenshot.h"
#include "platform/classes/StringList.h"
#include "platform/forms/Application.h"
#include "src/exceptions/LogDlg.h"
#include "src/exceptions/LogDlgOnScreen.h"

namespace kwdemo {

using kwlog::TfrmKwLogErrorDialog;

namespace {

constexpr UINT TickMs = 200;
// The timer callback has no parameter for user data, so it finds the tour here. Start sets it and
// the destructor clears it, which allows one running tour at a time.
TDemoTour* RunningTour = nullptr;

// A thread timer: its WM_TIMER is dispatched by every message loop of the thread,
// modal ones included. No exception may leave it.
void CALLBACK TourTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (RunningTour) RunningTour->OnTimer();
}

// Posts the click instead of sending it: a handler that opens a modal dialog would otherwise keep
// the tick from returning, and FInTick would then block the ticks that must work that dialog.
void PostClick(vcl::TWinControl* Control) {
  PostMessageW(static_cast<HWND>(Control->Handle()), BM_CLICK, 0, 0);
}

BOOL CALLBACK CollectStaticText(HWND Wnd, LPARAM Text) {
  wchar_t cls[16] = {};
  GetClassNameW(Wnd, cls, 16);
  wchar_t text[512] = {};
  // Controls without text, such as an icon, return 0 here and add nothing.
  if (_wcsicmp(cls, L"Static") == 0 && GetWindowTextW(Wnd, text, 512) > 0) {
    *reinterpret_cast<vcl::String*>(Text) += text;
  }
  return TRUE;
}

// Message boxes the tour meets are the mail delivery's failure reports: say what they
// said and answer them, so that no mail client can keep the tour waiting.
BOOL CALLBACK CloseMessageBox(HWND Wnd, LPARAM) {
  wchar_t cls[16] = {};
  GetClassNameW(Wnd, cls, 16);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  // EnumWindows delivers the top-level windows of other processes too, hence the process check.
  // #32770 is the window class of system dialogs.
  if (pid != GetCurrentProcessId() || !IsWindowVisible(Wnd) || wcscmp(cls, L"#32770") != 0) {
    return TRUE;
  }
  vcl::String text;
  EnumChildWindows(Wnd, &CollectStaticText, reinterpret_cast<LPARAM>(&text));
  std::fprintf(stderr, "kwlog-demo: closing message box: %s\n", vcl::ToUtf8(text).c_str());
  PostMessageW(Wnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}

// Where the header's text lies in the dialog's picture, for the check that no text of the
// dialog is cut at its edge (tests/support/check-text-edges.py): picture, name, left, top,
// width and height.
void SaveHeaderBox(TfrmKwLogErrorDialog& Dialog, const vcl::String& Picture,
                   const vcl::String& FileName) {
  RECT window, label;
  GetWindowRect(static_cast<HWND>(Dialog.Handle()), &window);
  GetWindowRect(static_cast<HWND>(Dialog.lblHeader->WindowHandle()), &label);
  vcl::TStringList boxes;
  // Subtracting the window's corner turns screen coordinates into positions within the picture,
  // which covers the same outer rectangle.
  boxes.Add(Picture + L" lblHeader " + vcl::IntToStr(label.left - window.left) + L" " +
            vcl::IntToStr(label.top - window.top) + L" " + vcl::IntToStr(label.right - label.left) +
            L" " + vcl::IntToStr(label.bottom - label.top));
  boxes.SaveToFile(FileName);
}

// Marks the mail action as finished however it ends.
struct TMailDone {
  bool& Flag;
  ~TMailDone() { Flag = true; }
};

}  // namespace

TDemoTour::TDemoTour(TDemoForm* Form, vcl::String OutputDir)
    : FForm(Form), FOutputDir(std::move(OutputDir)) {}

TDemoTour::~TDemoTour() {
  if (FTimer) KillTimer(nullptr, FTimer);
  RunningTour = nullptr;
}

void TDemoTour::Start() {
  RunningTour = this;
  // Without a window, SetTimer picks the id itself, and KillTimer needs that returned value.
  FTimer = SetTimer(nullptr, 0, TickMs, &TourTimer);
}

void TDemoTour::OnTimer() {
  // A step may pump messages and so dispatch another WM_TIMER; that nested tick is dropped.
  if (FInTick) return;
  FInTick = true;
  try {
    // A step that throws before it reaches Advance leaves FStep unchanged, so the next tick tries
    // it again.
    Tick();
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "tour step failed: %s\n", vcl::ToUtf8(e.Message()).c_str());
  }
  FInTick = false;
}

void TDemoTour::Tick() {
  switch (FStep) {
    case TStep::Raise:
      PostClick(FForm->Button(FException));
      return Advance();
    case TStep::WaitDialog:
      FDialog = kwlog::ErrorDialogOnScreen();
      if (FDialog) Advance();
      return;
    case TStep::Screenshot:
      SaveDialogScreenshot();
      return Advance();
    case TStep::Tick:
      // Sent, not posted, so the check box has handled the click before the mail step begins.
      SendMessageW(static_cast<HWND>(FDialog->cbAttachScreenshot->Handle()), BM_CLICK, 0, 0);
      return Advance();
    case TStep::Mail: {
      FMailDone = false;
      // Wraps the dialog's own mail handler in one that calls it and then sets FMailDone, even
      // when it throws. WaitMail polls that flag.
      kwlog::TKwOnActivateMail mail = FDialog->OnActivateEMail;
      FDialog->OnActivateEMail =
          kwlog::TKwOnActivateMail::Bind(nullptr, [this, mail](vcl::TObject* Sender, bool Shot) {
            TMailDone done{FMailDone};
            mail(Sender, Shot);
          });
      PostClick(FDialog->btnEmail);
      return Advance();
    }
    case TStep::WaitMail:
      CloseMessageBoxes();
      if (FMailDone) Advance();
      return;
    case TStep::Close:
      CloseMessageBoxes();
      PostClick(FDialog->btnClose);
      return Advance();
    case TStep::WaitClosed:
      CloseMessageBoxes();
      if (!kwlog::ErrorDialogOnScreen()) Advance();
      return;
    case TStep::Stages:
      return StepStages();
    case TStep::Done:
      return;
  }
}

// Moves to the next enumerator, so the order of TStep is the order of the steps. WaitClosed is the
// exception: it returns to Raise while buttons remain. With three buttons, FException going from 2
// to 3 leads to Stages instead.
void TDemoTour::Advance() {
  if (FStep != TStep::WaitClosed) {
    FStep = static_cast<TStep>(static_cast<int>(FStep) + 1);
    return;
  }
  FDialog = nullptr;
  if (++FException < TDemoForm::ButtonCount) {
    FStep = TStep::Raise;
    return;
  }
  FStep = TStep::Stages;
  FStages = MakeTourStages();
}

// Starts a stage on one tick and calls its Step on later ticks until that returns true; the next
// stage starts a tick after that.
void TDemoTour::StepStages() {
  CloseMessageBoxes();
  if (FStage < FStages.size()) {
    TTourStage& stage = *FStages[FStage];
    if (!FStageStarted) {
      FStageStarted = true;
      stage.Start(TTourContext{FForm, FOutputDir, FForm->Logger()->LogFile(),
                               FForm->Logger()->Formatting()});
      return;
    }
    if (!stage.Step()) return;
    ++FStage;
    FStageStarted = false;
    return;
  }
  FStep = TStep::Done;
  vcl::Application->Terminate();
}

void TDemoTour::SaveDialogScreenshot() {
  static const wchar_t* const Names[] = {L"access-violation", L"division-by-zero",
                                         L"convert-error"};
  // Indexed by button: FException 1 gives error-dialog-division-by-zero.bmp and a .boxes file of
  // the same name.
  const vcl::String name = vcl::String(L"error-dialog-") + Names[FException];
  SaveWindowScreenshot(FDialog->Handle(), FOutputDir + name + L".bmp");
  SaveHeaderBox(*FDialog, name + L".bmp", FOutputDir + name + L".boxes");
}

void TDemoTour::CloseMessageBoxes() { EnumWindows(&CloseMessageBox, 0); }

}  // namespace kwdemo
