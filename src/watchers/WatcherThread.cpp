#include <windows.h>

#include "src/watchers/WatcherThread.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"

namespace kwlog {

TWatcherThread::TWatcherThread()
    : vcl::TThread(true), FStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!FStopEvent) vcl::RaiseLastWin32Error();
  SetFreeOnTerminate(false);
}

TWatcherThread::~TWatcherThread() { CloseHandle(FStopEvent); }

void TWatcherThread::TerminatedSet() { SetEvent(FStopEvent); }

void TWatcherThread::HandOver(const std::function<void()>& Report) {
  Synchronize([this, &Report] {
    if (Terminated()) return;
    FInHandOver = true;
    vcl::TScopeExit done([this] { FInHandOver = false; });
    Report();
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
