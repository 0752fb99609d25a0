// The registry watcher component: its properties and the worker's start and stop.
#include <windows.h>

#include "src/watchers/LogRegistry.h"

#include <cstdint>

#include "src/watchers/RegistryNotificationThread.h"

namespace kwlog {

namespace {

constexpr wchar_t DefaultKey[] = L"Software\\Tarnwick";
/// HKEY_LOCAL_MACHINE as a form file stores it.
constexpr std::int32_t StoredLocalMachine = -2147483646;

}  // namespace

void TKwRegistryLog::Publish(vcl::TPublisher<TKwRegistryLog>& p) {
  using T = TKwRegistryLog;
  p.Integer(L"RootKey", &T::StoredRootKey, &T::SetStoredRootKey).Default(StoredLocalMachine);
  p.String(L"Key", &T::FKey, &T::FKey);
  p.Set(L"Options", &T::FOptions, &T::FOptions, TRegistryNotificationOptionNames);
  p.Event(L"OnRegistryNotification", &T::FOnRegistryNotification, &T::FOnRegistryNotification);
}

void TKwRegistryLog::Create(vcl::TComponent* AOwner) {
  TKwLogBase::Create(AOwner);
  FRootKey = HKEY_LOCAL_MACHINE;
  FKey = DefaultKey;
  FOptions = {roName, roAttributes};
}

TKwRegistryLog::TKwRegistryLog() = default;

TKwRegistryLog::~TKwRegistryLog() = default;

void TKwRegistryLog::Loaded() {
  TKwLogBase::Loaded();
  FThread.Loaded();
}

void TKwRegistryLog::SetActive(bool Value) {
  TKwLogBase::SetActive(Value);
  FThread.ActiveChanged(Value);
}

// The predefined keys are 32-bit values, sign-extended in a 64-bit HKEY.
std::int32_t TKwRegistryLog::StoredRootKey() const {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(FRootKey));
}

void TKwRegistryLog::SetStoredRootKey(std::int32_t Value) {
  FRootKey = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(Value));
}

void TKwRegistryLog::Notify() {
  if (!Active() || !FOnRegistryNotification.Assigned()) return;
  // A copy: the handler may free this component.
  const vcl::TNotifyEvent handler = FOnRegistryNotification;
  handler(this);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwRegistryLog, kwlog::TKwLogBase)
