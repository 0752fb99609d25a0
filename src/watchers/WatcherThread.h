// The worker thread both watchers build on: a stop event that cuts every wait short, the
// hand-over of a report to the main thread, and stopping without a deadlock.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/classes/Thread.h"
#include "platform/rtl/Handles.h"

namespace kwlog {

/// A watcher's worker: created suspended; waits on StopEvent() beside what it watches, so
/// that Terminate wakes it at once.
class TWatcherThread : public vcl::TThread {
  KW_CLASS(TWatcherThread)
 protected:
  TWatcherThread();
  /// Manual-reset event signalled by Terminate; a wait that includes it ends on a stop.
  void* StopEvent() const { return FStopEvent.Get(); }
  /// Runs Report on the main thread and blocks until it has run; a worker that has been
  /// asked to end reports nothing, so a stop never produces a report. An error that Report
  /// raises goes to the application's exception handling there, with Sender, and the
  /// worker goes on.
  void HandOver(vcl::TObject* Sender, const std::function<void()>& Report);
  /// Runs Report(0) to Report(Count - 1) on the main thread in one hand-over, in order, as
  /// HandOver runs one report: none once the worker has been asked to end, and an error of
  /// one goes to the application before the next runs.
  void HandOverEach(vcl::TObject* Sender, std::size_t Count,
                    const std::function<void(std::size_t)>& Report);
  void TerminatedSet() override;

 private:
  friend void StopWorker(TWatcherThread* Worker);
  vcl::THandle FStopEvent;
  /// True on the main thread while Report runs.
  bool FInHandOver = false;
};

/// Stops Worker (null: nothing) and frees it once it has finished, servicing hand-overs
/// meanwhile. Called from within the worker's own report, where waiting would never end,
/// it lets the worker end and free itself instead, touching nothing of its owner.
void StopWorker(TWatcherThread* Worker);

}  // namespace kwlog
