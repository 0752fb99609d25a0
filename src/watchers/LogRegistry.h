// The registry watcher: a worker thread waits for the system's change notification on one
// registry key and tells the main thread that something under it changed.
#pragma once

#include <cstdint>

#include "platform/classes/Published.h"
#include "platform/classes/Registry.h"
#include "src/core/LogBase.h"
#include "src/watchers/WatcherWorker.h"

namespace kwlog {

/// Change kinds a registry watcher waits for (bits 0 to 3 are the Win32 filter), and the
/// scope option.
#define KW_REGISTRY_NOTIFICATION_OPTIONS(X) \
  X(roName) X(roAttributes) X(roLastSet) X(roSecurity) X(roWatchSubFolders)
enum TRegistryNotificationOption : std::uint8_t {
  KW_REGISTRY_NOTIFICATION_OPTIONS(KW_ENUM_MEMBER)
};
inline constexpr const wchar_t* TRegistryNotificationOptionNames[] = {
    KW_REGISTRY_NOTIFICATION_OPTIONS(KW_ENUM_NAME)};
using TRegistryNotificationOptions = vcl::TSet<TRegistryNotificationOption>;

/// Raised by the worker when the key cannot be opened; it is kept as the worker's
/// FatalException and goes no further.
class ERegistryNotificationError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
  const wchar_t* ClassName() const override { return L"ERegistryNotificationError"; }
};

namespace registrywatch {
class TNotificationThread;
}

/// Watches Key under RootKey for the kinds of change in Options while Active, and calls
/// OnRegistryNotification on the main thread for each notification. Writes nothing to the
/// log itself. RootKey, Key and Options take effect at the next activation. A form that
/// stores it active activates it in Loaded, after the other properties are read.
class TKwRegistryLog : public TKwLogBase {
  KW_CLASS(TKwRegistryLog)
 public:
  /// Published after the base's: RootKey (default HKEY_LOCAL_MACHINE), Key, Options
  /// (always stored), OnRegistryNotification.
  static void Publish(vcl::TPublisher<TKwRegistryLog>& p);

  TKwRegistryLog();
  /// Stops the worker first; nothing is reported during the stop.
  ~TKwRegistryLog() override;
  void Create(vcl::TComponent* AOwner) override;
  /// Starts the worker of a watcher that the form file stored active.
  void Loaded() override;
  /// True starts a worker unless one exists; it opens the key on its own thread, so a key
  /// that cannot be opened raises nothing here. False stops the worker and returns once it
  /// has ended.
  void SetActive(bool Value) override;

  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY Value) { FRootKey = Value; }
  /// Path below RootKey; a leading backslash also means the root.
  const vcl::String& Key() const { return FKey; }
  void SetKey(const vcl::String& Value) { FKey = Value; }
  TRegistryNotificationOptions Options() const { return FOptions; }
  void SetOptions(TRegistryNotificationOptions Value) { FOptions = Value; }
  const vcl::TNotifyEvent& OnRegistryNotification() const { return FOnRegistryNotification; }
  void SetOnRegistryNotification(vcl::TNotifyEvent Value) {
    FOnRegistryNotification = std::move(Value);
  }

  /// The worker, or null while there is none.
  registrywatch::TNotificationThread* Thread() const { return FThread.Get(); }

  /// Runs on the main thread for each notification the worker hands over: calls
  /// OnRegistryNotification while Active.
  virtual void Notify();

 private:
  /// RootKey as the 32-bit number a form file stores.
  std::int32_t StoredRootKey() const;
  void SetStoredRootKey(std::int32_t Value);

  HKEY FRootKey = nullptr;
  vcl::String FKey;
  TRegistryNotificationOptions FOptions;
  vcl::TNotifyEvent FOnRegistryNotification;
  TWatcherWorker<TKwRegistryLog, registrywatch::TNotificationThread> FThread{this};
};

}  // namespace kwlog
