/*
 * Passes the dialog on the screen to a test's step from a thread timer. The timer callback carries
 * no object, so the constructor leaves itself in Current for StepTimer to find, which means one
 * DialogSteps at a time. OnTimer lets a tick pass while no dialog is up, while a step is still
 * running or once the step is done.
 */
#include <windows.h>

#include "tests/exceptions/logger/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace kwlog::test {

namespace {

DialogSteps* Current = nullptr;

void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (Current) Current->OnTimer();
}

}  // namespace

void PostClick(vcl::TWinControl* Control) {
  PostMessageW(static_cast<HWND>(Control->Handle()), BM_CLICK, 0, 0);
}

DialogSteps::DialogSteps(std::function<bool(TfrmKwLogErrorDialog&)> Step) : FStep(std::move(Step)) {
  Current = this;
  FTimer = SetTimer(nullptr, 0, 50, &StepTimer);
}

DialogSteps::~DialogSteps() {
  KillTimer(nullptr, FTimer);
  Current = nullptr;
}

void DialogSteps::OnTimer() {
  // A step may run messages itself, for example through a click that opens a message box, and the
  // timer fires there as well; FRunning keeps it from entering the step again.
  if (FDone || FRunning) return;
  TfrmKwLogErrorDialog* dialog = kwlog::ErrorDialogOnScreen();
  if (!dialog) return;
  FSeen = true;
  FRunning = true;
  try {
    FDone = FStep(*dialog);
  } catch (const vcl::Exception& e) {
    ADD_FAILURE() << "dialog step raised " << vcl::ToUtf8(e.ClassName()) << ": "
                  << vcl::ToUtf8(e.Message());
    // Counts as done so that the failing step is not repeated on the next tick.
    FDone = true;
    dialog->SetModalResult(vcl::mrOk);
  }
  FRunning = false;
}

}  // namespace kwlog::test
