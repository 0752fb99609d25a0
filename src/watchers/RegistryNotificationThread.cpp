#include <windows.h>

#include "src/watchers/RegistryNotificationThread.h"

#include "platform/rtl/Handles.h"

namespace kwlog::registrywatch {

namespace {

constexpr wchar_t SUnableToOpenKey[] = L"Unable to open registry key";
constexpr std::uint64_t FilterMask = 0x0F;

}  // namespace

TNotificationThread::TNotificationThread(TKwRegistryLog* Owner)
    : FOwner(Owner),
      FRegInstance(new vcl::TRegistry()),
      FRootKey(Owner->RootKey()),
      FKey(Owner->Key()),
      FOptions(Owner->Options()) {}

TNotificationThread* TNotificationThread::Create(TKwRegistryLog* Owner) {
  TNotificationThread* thread = vcl::TThread::New<TNotificationThread>(Owner);
  thread->Start();
  return thread;
}

void TNotificationThread::Execute() {
  OpenWatchedKey();
  const vcl::THandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE change = event.Get();
  Arm(change);
  FWatching = true;
  // Without its change event the worker can only wait for the stop.
  const HANDLE waits[] = {StopEvent(), change};
  const DWORD count = change ? 2 : 1;
  while (!Terminated()) {
    if (WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) continue;
    if (Terminated()) break;
    HandOver(FOwner, [this] { Notify(); });
    ResetEvent(change);
    Arm(change);
  }
}

void TNotificationThread::OpenWatchedKey() {
  FRegInstance->SetRootKey(FRootKey);
  FRegInstance->SetAccess(vcl::RegReadAccess);
  if (!FRegInstance->OpenKey(FKey, false))
    throw ERegistryNotificationError(SUnableToOpenKey + FKey);
}

// A refused arming (no change kind selected, a deleted key) leaves the event unsignalled:
// the worker then reports nothing and waits for its stop.
void TNotificationThread::Arm(void* Event) {
  RegNotifyChangeKeyValue(FRegInstance->CurrentKey(), FOptions.Contains(roWatchSubFolders),
                          static_cast<DWORD>(FOptions.ToMask() & FilterMask), Event, TRUE);
}

void TNotificationThread::Notify() { FOwner->Notify(); }

}  // namespace kwlog::registrywatch
