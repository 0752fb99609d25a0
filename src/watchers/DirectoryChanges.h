// Which files of a folder changed, read with ReadDirectoryChangesW in overlapped I/O, so
// that a worker waits for the answer beside its other handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Handles.h"
#include "src/watchers/FileChanges.h"

namespace kwlog::folderwatch {

/// One folder's change records: the first read starts with the object; each answer is
/// taken with Collect and the next read asked for with Read. Made, read and destroyed by
/// one thread at a time; Ended may be asked from any.
class TDirectoryChanges {
 public:
  /// Opens Folder and starts the first read of the changes Filter selects (Win32
  /// FILE_NOTIFY_CHANGE_* bits), in its whole subtree when Subtree. When the system refuses
  /// (the folder cannot be opened for listing, or does not report its changes, as some
  /// network shares), Started() is false and nothing is ever read.
  TDirectoryChanges(const vcl::String& Folder, bool Subtree, std::uint32_t Filter);
  /// Cancels a read in progress and waits for it to end before its buffer goes.
  ~TDirectoryChanges();
  TDirectoryChanges(const TDirectoryChanges&) = delete;
  TDirectoryChanges& operator=(const TDirectoryChanges&) = delete;

  bool Started() const { return FStarted; }
  /// True once a read failed (the folder went, or the system ended the read with an error):
  /// nothing is read any more.
  bool Ended() const { return FEnded; }
  /// True while a read is on its way: Event() is then signalled once its answer is in.
  bool Reading() const { return FPending; }
  /// Manual reset; the next Read resets it.
  void* Event() const { return FEvent.Get(); }
  /// The answer of the completed read, in the system's order: the changes, or a single
  /// faOverflow when the system's buffer overflowed. Nothing when the read failed (the
  /// folder went): no further read is then made.
  std::vector<TFileChange> Collect();
  /// Asks for the next answer, unless a read is on its way or the folder went; the system
  /// keeps the changes made since the last answer.
  void Read();

 private:
  struct TRead;
  bool StartRead();

  vcl::THandle FDirectory;
  vcl::THandle FEvent;
  std::unique_ptr<TRead> FRead;
  std::uint32_t FFilter;
  bool FSubtree;
  bool FStarted = false;
  /// A read is on its way, and the buffer is the system's until it ends.
  bool FPending = false;
  std::atomic<bool> FEnded{false};
};

}  // namespace kwlog::folderwatch
