#include <windows.h>

#include "src/watchers/FileNotificationThread.h"

#include <algorithm>

#include "platform/rtl/ScopeExit.h"

namespace kwlog::folderwatch {

namespace {

constexpr wchar_t SCouldNotAllocate[] = L"Could not allocate notification object";
constexpr DWORD WaitTimeoutMs = 200;
constexpr DWORD PauseMs = 1;
/// The wait list starts with the stop and the pause event; the change handles follow.
constexpr DWORD FirstChange = 2;

/// The Win32 filter of each change kind, by ordinal.
constexpr DWORD Filters[] = {FILE_NOTIFY_CHANGE_FILE_NAME, FILE_NOTIFY_CHANGE_DIR_NAME,
                             FILE_NOTIFY_CHANGE_ATTRIBUTES, FILE_NOTIFY_CHANGE_SIZE,
                             FILE_NOTIFY_CHANGE_LAST_WRITE};
constexpr TFileNotificationOption Kinds[] = {foFile, foFolder, foAttributes, foSize, foTime};

}  // namespace

TNotificationThread::TNotificationThread(TKwFileLog* Owner)
    : FOwner(Owner), FPauseEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!FPauseEvent) vcl::RaiseLastWin32Error();
}

TNotificationThread* TNotificationThread::Create(TKwFileLog* Owner) {
  vcl::TOwned<TNotificationThread> thread(vcl::TThread::New<TNotificationThread>(Owner));
  thread->Reset();
  thread->Resume();
  return thread.release();
}

TNotificationThread::~TNotificationThread() { ReleaseHandles(); }

void TNotificationThread::Reset() {
  SetEvent(FPauseEvent.Get());
  vcl::TCriticalSectionGuard lock(FHandlesLock);
  vcl::TScopeExit resume([this] {
    ++FGeneration;
    ResetEvent(FPauseEvent.Get());
  });
  ReleaseHandles();
  AllocateHandles();
}

void TNotificationThread::AllocateHandles() {
  if (!FOwner || FOwner->Options().Empty()) return;
  std::fill(std::begin(FHandles), std::end(FHandles), nullptr);
  FHandleCount = 0;
  const bool subtree = FOwner->Options().Contains(foWatchSubFolders);
  try {
    for (TFileNotificationOption kind : Kinds) {
      if (!FOwner->Options().Contains(kind)) continue;
      FHandleFilters[FHandleCount] = kind;
      HANDLE handle =
          FindFirstChangeNotificationW(FOwner->Folder().c_str(), subtree, Filters[kind]);
      FHandles[FHandleCount++] = handle;
      if (handle == INVALID_HANDLE_VALUE) throw EFileNotificationError(SCouldNotAllocate);
    }
  } catch (...) {
    ReleaseHandles();
    throw;
  }
}

void TNotificationThread::ReleaseHandles() {
  for (int i = 0; i < FHandleCount; ++i)
    if (FHandles[i] && FHandles[i] != INVALID_HANDLE_VALUE)
      FindCloseChangeNotification(FHandles[i]);
  std::fill(std::begin(FHandles), std::end(FHandles), nullptr);
  std::fill(std::begin(FHandleFilters), std::end(FHandleFilters), foFile);
  FHandleCount = 0;
}

void TNotificationThread::Execute() {
  while (!Terminated()) {
    ServeOnePass();
    WaitForSingleObject(StopEvent(), PauseMs);
  }
}

// Waits for a change, a stop or a Reset; a change is reported on the main thread and its
// handle re-armed, unless a Reset replaced the set meanwhile.
void TNotificationThread::ServeOnePass() {
  std::uint32_t generation = 0;
  DWORD index = 0;
  {
    vcl::TCriticalSectionGuard lock(FHandlesLock);
    if (Terminated()) return;
    HANDLE waits[FirstChange + MaxHandles] = {StopEvent(), FPauseEvent.Get()};
    std::copy(FHandles, FHandles + FHandleCount, waits + FirstChange);
    const DWORD count = FirstChange + static_cast<DWORD>(FHandleCount);
    const DWORD result = WaitForMultipleObjects(count, waits, FALSE, WaitTimeoutMs);
    if (result < WAIT_OBJECT_0 + FirstChange || result >= WAIT_OBJECT_0 + count) return;
    index = result - WAIT_OBJECT_0 - FirstChange;
    FActiveFilter = FHandleFilters[index];
    generation = FReportGeneration = FGeneration;
  }
  HandOver(FOwner, [this] { Notify(); });
  vcl::TCriticalSectionGuard lock(FHandlesLock);
  if (generation == FGeneration) FindNextChangeNotification(FHandles[index]);
}

void TNotificationThread::Notify() {
  if (FReportGeneration == FGeneration) FOwner->Notify(FActiveFilter);
}

}  // namespace kwlog::folderwatch
