// The component side of both watchers: one worker thread, started when the component
// becomes active and stopped, waiting for it, when the component stops or goes.
#pragma once

#include <utility>

#include "platform/classes/Component.h"

namespace kwlog {

// The worker thread itself stays inside the watchers: a component's header needs only to
// stop one, and TWorker is complete where the owner instantiates this.
class TWatcherThread;
void StopWorker(TWatcherThread* Worker);

/// The worker of the watcher component TOwner, made by TWorker::Create(TOwner*). A component
/// that becomes active starts it, unless its form is still being read: Loaded starts it
/// then, once every stored property is in. It has at most one worker; a component that
/// stops, or is destroyed, stops it and returns once it has ended (StopWorker). The owner
/// declares it as its last member, so that the worker stops before anything else of the
/// owner goes, and defines its constructor and destructor where TWorker is complete.
template <class TOwner, class TWorker>
class TWatcherWorker {
 public:
  explicit TWatcherWorker(TOwner* Owner) : FOwner(Owner) {}
  ~TWatcherWorker() { Stop(); }
  TWatcherWorker(const TWatcherWorker&) = delete;
  TWatcherWorker& operator=(const TWatcherWorker&) = delete;

  /// The worker, or null while there is none.
  TWorker* Get() const { return FWorker; }
  /// For the owner's SetActive, after the base class has stored Active = Value. An error of
  /// TWorker::Create reaches the caller, with no worker left.
  void ActiveChanged(bool Value) {
    if (!Value)
      Stop();
    else if (!FOwner->ComponentState().Contains(vcl::csLoading))
      Start();
  }
  /// For the owner's Loaded, after the base class's.
  void Loaded() {
    if (FOwner->Active()) Start();
  }
  void Stop() { StopWorker(std::exchange(FWorker, nullptr)); }

 private:
  void Start() {
    if (!FWorker) FWorker = TWorker::Create(FOwner);
  }

  TOwner* FOwner;
  TWorker* FWorker = nullptr;
};

}  // namespace kwlog
