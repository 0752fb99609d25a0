#include <windows.h>

#include "src/watchers/DirectoryChanges.h"

#include "src/watchers/DirectoryChangesSeams.h"

namespace kwlog::folderwatch {

namespace {

/// The largest answer a network folder gives; a local folder's system keeps what does not
/// fit for the next read, up to a limit of its own, beyond which it reports an overflow.
constexpr DWORD BufferBytes = 64 * 1024;
/// How long the destructor waits for a cancelled read to end.
constexpr DWORD CancelWaitMs = 5000;

int __stdcall SystemReadDirectoryChanges(void* Directory, void* Buffer, unsigned long Length,
                                         int Subtree, unsigned long Filter, unsigned long* Returned,
                                         void* Overlapped, void* CompletionRoutine) {
  return ReadDirectoryChangesW(
      Directory, Buffer, Length, Subtree, Filter, Returned, static_cast<OVERLAPPED*>(Overlapped),
      reinterpret_cast<LPOVERLAPPED_COMPLETION_ROUTINE>(CompletionRoutine));
}

std::atomic<TReadDirectoryChanges> gReadDirectoryChanges{&SystemReadDirectoryChanges};

}  // namespace

TReadDirectoryChanges SetReadDirectoryChanges(TReadDirectoryChanges Read) {
  return gReadDirectoryChanges.exchange(Read ? Read : &SystemReadDirectoryChanges);
}

/// What the system fills while a read is on its way.
struct TDirectoryChanges::TRead {
  OVERLAPPED Overlapped{};
  alignas(DWORD) unsigned char Buffer[BufferBytes];
};

TDirectoryChanges::TDirectoryChanges(const vcl::String& Folder, bool Subtree, std::uint32_t Filter)
    : FDirectory(CreateFileW(Folder.c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                             nullptr)),
      FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      FRead(new TRead),
      FFilter(Filter),
      FSubtree(Subtree) {
  FStarted = FDirectory && FEvent && StartRead();
}

TDirectoryChanges::~TDirectoryChanges() {
  if (!FPending) return;
  CancelIoEx(FDirectory.Get(), &FRead->Overlapped);
  // A read that does not end keeps its buffer: the system may still write into it.
  if (WaitForSingleObject(FEvent.Get(), CancelWaitMs) != WAIT_OBJECT_0) (void)FRead.release();
}

std::vector<TFileChange> TDirectoryChanges::Collect() {
  if (!FPending) return {};
  DWORD bytes = 0;
  if (GetOverlappedResult(FDirectory.Get(), &FRead->Overlapped, &bytes, FALSE)) {
    FPending = false;
    return DecodeFileChanges(FRead->Buffer, bytes);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return {};
  FPending = false;
  if (error == ERROR_NOTIFY_ENUM_DIR) return DecodeFileChanges(FRead->Buffer, 0);
  FEnded = true;
  return {};
}

void TDirectoryChanges::Read() {
  if (FPending || FEnded || !FStarted) return;
  if (!StartRead()) FEnded = true;
}

bool TDirectoryChanges::StartRead() {
  ResetEvent(FEvent.Get());
  FRead->Overlapped = OVERLAPPED{};
  FRead->Overlapped.hEvent = FEvent.Get();
  FPending = gReadDirectoryChanges.load()(FDirectory.Get(), FRead->Buffer, BufferBytes, FSubtree,
                                          FFilter, nullptr, &FRead->Overlapped, nullptr) != 0;
  return FPending;
}

}  // namespace kwlog::folderwatch
