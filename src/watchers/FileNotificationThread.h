// The folder watcher's worker: one change-notification handle per selected kind of change,
// all on the watched folder, so that the handle that fires names the kind; and, while the
// owner wants file names, the folder's change records read beside them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes/SyncObjs.h"
#include "platform/rtl/Handles.h"
#include "src/watchers/DirectoryChanges.h"
#include "src/watchers/LogFile.h"
#include "src/watchers/WatcherThread.h"

namespace kwlog::folderwatch {

class TNotificationThread : public TWatcherThread {
  KW_CLASS(TNotificationThread)
 public:
  static constexpr int MaxHandles = 8;

  /// Builds the handles from Owner's Folder and Options on the calling thread, then starts
  /// the worker. When they cannot be built, the worker never runs and the error propagates.
  static TNotificationThread* Create(TKwFileLog* Owner);
  ~TNotificationThread() override;

  /// Replaces the handles by a set built from the owner's current Folder, Options and
  /// OnFileChange. The worker is paused meanwhile, and a change seen on the old set is not
  /// reported. Raises EFileNotificationError when the new set cannot be built; the worker
  /// then has none.
  void Reset();
  /// The number of change-notification handles in use, 0 to 5.
  int HandleCount() const { return FHandleCount; }
  /// True while the set reads the folder's change records for OnFileChange.
  bool FileNamesAvailable() const { return FDirectory && !FDirectory->Ended(); }

 protected:
  void Execute() override;

 private:
  friend class vcl::TThread;
  explicit TNotificationThread(TKwFileLog* Owner);
  void AllocateHandles();
  void OpenDirectory();
  void ReleaseHandles();
  void ServeOnePass();
  void ServeKind(std::uint32_t Generation, int Index);
  void ServeDirectory(std::uint32_t Generation);
  void Notify();
  void NotifyFileChange(std::size_t Index);

  TKwFileLog* FOwner;
  void* FHandles[MaxHandles] = {};
  TFileNotificationOption FHandleFilters[MaxHandles] = {};
  std::int32_t FHandleCount = 0;
  TFileNotificationOption FActiveFilter = foFile;
  /// The folder's change records, while the owner has OnFileChange and the system reads
  /// them; part of the handle set.
  std::unique_ptr<TDirectoryChanges> FDirectory;
  /// The answer being handed to the main thread.
  std::vector<TFileChange> FChanges;
  /// Held by the worker while it uses the handles and by Reset while it replaces them.
  vcl::TCriticalSection FHandlesLock;
  /// Signalled by Reset to draw the worker out of its wait and away from the handles.
  vcl::THandle FPauseEvent;
  /// Counts the handle sets; a report or re-arm of an older set is dropped.
  std::uint32_t FGeneration = 0;
  std::uint32_t FReportGeneration = 0;
};

}  // namespace kwlog::folderwatch
