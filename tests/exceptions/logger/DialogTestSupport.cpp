#include <windows.h>

#include "tests/exceptions/logger/DialogTestSupport.h"

#include <gtest/gtest.h>

#include "platform/forms/Screen.h"

namespace kwlog::test {

namespace {

DialogSteps* Current = nullptr;

void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (Current) Current->OnTimer();
}

}  // namespace

TfrmKwLogErrorDialog* ShownErrorDialog() {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    auto* dialog = dynamic_cast<TfrmKwLogErrorDialog*>(vcl::Screen->Forms(i));
    if (dialog && dialog->Showing()) return dialog;
  }
  return nullptr;
}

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
  if (FDone || FRunning) return;
  TfrmKwLogErrorDialog* dialog = ShownErrorDialog();
  if (!dialog) return;
  FSeen = true;
  FRunning = true;
  try {
    FDone = FStep(*dialog);
  } catch (const vcl::Exception& e) {
    ADD_FAILURE() << "dialog step raised " << vcl::ToUtf8(e.ClassName()) << ": "
                  << vcl::ToUtf8(e.Message());
    FDone = true;
    dialog->SetModalResult(vcl::mrOk);
  }
  FRunning = false;
}

}  // namespace kwlog::test
