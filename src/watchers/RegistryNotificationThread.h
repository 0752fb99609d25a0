// The registry watcher's worker: opens the key, arms a one-time change notification on an
// event of its own and re-arms it after each report.
#pragma once

#include <atomic>

#include "platform/classes/Registry.h"
#include "src/watchers/LogRegistry.h"
#include "src/watchers/WatcherThread.h"

namespace kwlog::registrywatch {

class TNotificationThread : public TWatcherThread {
  KW_CLASS(TNotificationThread)
 public:
  /// Starts a worker on Owner's RootKey, Key and Options as they are now.
  static TNotificationThread* Create(TKwRegistryLog* Owner);
  /// True once the worker has opened the key and asked for its first notification:
  /// changes from then on are reported.
  bool Watching() const { return FWatching; }

 protected:
  void Execute() override;

 private:
  friend class vcl::TThread;
  explicit TNotificationThread(TKwRegistryLog* Owner);
  void OpenWatchedKey();
  void Arm(void* Event);
  void Notify();

  TKwRegistryLog* FOwner;
  /// Freed with the thread object, after the worker has finished: that closes the key.
  vcl::TOwned<vcl::TRegistry> FRegInstance;
  /// What the worker watches, read on the main thread when it was made.
  HKEY FRootKey;
  vcl::String FKey;
  TRegistryNotificationOptions FOptions;
  std::atomic<bool> FWatching{false};
};

}  // namespace kwlog::registrywatch
