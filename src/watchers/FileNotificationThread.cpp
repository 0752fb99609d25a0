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

/// The filters of every kind of change in Options, together.
DWORD FilterOf(TFileNotificationOptions Options) {
  DWORD filter = 0;
  for (TFileNotificationOption kind : Kinds)
    if (Options.Contains(kind)) filter |= Filters[kind];
  return filter;
}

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
    OpenDirectory();
  } catch (...) {
    ReleaseHandles();
    throw;
  }
}

// Where the system does not read the folder's change records, the set goes on without them.
void TNotificationThread::OpenDirectory() {
  const DWORD filter = FilterOf(FOwner->Options());
  if (!FOwner->OnFileChange().Assigned() || filter == 0) return;
  auto directory = std::make_unique<TDirectoryChanges>(
      FOwner->Folder(), FOwner->Options().Contains(foWatchSubFolders), filter);
  if (directory->Started()) FDirectory = std::move(directory);
}

void TNotificationThread::ReleaseHandles() {
  FDirectory.reset();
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

// Waits for a change, a stop or a Reset. A change is reported on the main thread and its
// source asked for the next one, unless a Reset replaced the set meanwhile. The folder's
// change records wait after the kinds' handles and are served in the same pass as a kind
// whenever their answer is in, so that neither starves the other.
void TNotificationThread::ServeOnePass() {
  std::uint32_t generation = 0;
  int kind = -1;
  {
    vcl::TCriticalSectionGuard lock(FHandlesLock);
    if (Terminated()) return;
    HANDLE waits[FirstChange + MaxHandles + 1] = {StopEvent(), FPauseEvent.Get()};
    std::copy(FHandles, FHandles + FHandleCount, waits + FirstChange);
    DWORD count = FirstChange + static_cast<DWORD>(FHandleCount);
    if (FDirectory && FDirectory->Reading()) waits[count++] = FDirectory->Event();
    const DWORD result = WaitForMultipleObjects(count, waits, FALSE, WaitTimeoutMs);
    if (result < WAIT_OBJECT_0 + FirstChange || result >= WAIT_OBJECT_0 + count) return;
    const DWORD index = result - WAIT_OBJECT_0 - FirstChange;
    if (index < static_cast<DWORD>(FHandleCount)) {
      kind = static_cast<int>(index);
      FActiveFilter = FHandleFilters[kind];
    }
    generation = FReportGeneration = FGeneration;
  }
  if (kind >= 0) ServeKind(generation, kind);
  ServeDirectory(generation);
}

void TNotificationThread::ServeKind(std::uint32_t Generation, int Index) {
  HandOver(FOwner, [this] { Notify(); });
  vcl::TCriticalSectionGuard lock(FHandlesLock);
  if (Generation == FGeneration) FindNextChangeNotification(FHandles[Index]);
}

// Reports the folder's change records if their answer is in, then asks for the next.
void TNotificationThread::ServeDirectory(std::uint32_t Generation) {
  {
    vcl::TCriticalSectionGuard lock(FHandlesLock);
    if (Generation != FGeneration || !FDirectory || !FDirectory->Reading() ||
        WaitForSingleObject(FDirectory->Event(), 0) != WAIT_OBJECT_0)
      return;
    FChanges = FDirectory->Collect();
  }
  if (!FChanges.empty())
    HandOverEach(FOwner, FChanges.size(), [this](std::size_t i) { NotifyFileChange(i); });
  vcl::TCriticalSectionGuard lock(FHandlesLock);
  if (Generation == FGeneration && !Terminated()) FDirectory->Read();
}

void TNotificationThread::Notify() {
  if (FReportGeneration == FGeneration) FOwner->Notify(FActiveFilter);
}

void TNotificationThread::NotifyFileChange(std::size_t Index) {
  if (FReportGeneration != FGeneration) return;
  const TFileChange& change = FChanges[Index];
  FOwner->NotifyFileChange(change.Action, change.FileName, change.OldFileName);
}

}  // namespace kwlog::folderwatch
