#include <windows.h>

#include "src/watchers/WatcherThread.h"

#include "platform/forms/Application.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"

namespace kwlog {

TWatcherThread::TWatcherThread()
    : vcl::TThread(true), FStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!FStopEvent) vcl::RaiseLastWin32Error();
  SetFreeOnTerminate(false);
}

void TWatcherThread::TerminatedSet() { SetEvent(FStopEvent.Get()); }

void TWatcherThread::HandOver(vcl::TObject* Sender, const std::function<void()>& Report) {
  Synchronize([this, Sender, &Report] {
    if (Terminated()) return;
    FInHandOver = true;
    vcl::TScopeExit done([this] { FInHandOver = false; });
    try {
      Report();
    } catch (...) {
      vcl::Application->HandleException(Sender);
    }
  });
}

void StopWorker(TWatcherThread* Worker) {
  if (!Worker) return;
  if (Worker->FInHandOver) {
    Worker->SetFreeOnTerminate(true);
    Worker->Terminate();
    return;
  }
  Worker->Free();
}

}  // namespace kwlog
