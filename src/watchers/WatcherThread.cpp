/*
 * Lets a worker report on the main thread through Synchronize, singly or in a batch, and ends it
 * either by freeing it or, from inside its own report, by letting it free itself.
 */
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
  HandOverEach(Sender, 1, [&Report](std::size_t) { Report(); });
}

void TWatcherThread::HandOverEach(vcl::TObject* Sender, std::size_t Count,
                                  const std::function<void(std::size_t)>& Report) {
  Synchronize([this, Sender, Count, &Report] {
    FInHandOver = true;
    vcl::TScopeExit done([this] { FInHandOver = false; });
    // Terminated is read again before each report, since a handler may stop the worker: if report
    // 0 of 3 does so, 1 and 2 are dropped.
    for (std::size_t i = 0; i < Count && !Terminated(); ++i) {
      try {
        Report(i);
      } catch (...) {
        vcl::Application->HandleException(Sender);
      }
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
