// Shared by the watcher tests: recorded reports, waits that keep the real message loop
// running, the process's handle and thread counts, and changes made on another thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Object.h"
#include "platform/classes/Thread.h"
#include "platform/rtl/Handles.h"

namespace kwtest {

/// One callback as a watcher made it.
struct TReport {
  kwlog::vcl::TObject* Sender = nullptr;
  /// The change kind's or the file action's ordinal (folder watcher), -1 for a registry
  /// report.
  int Action = -1;
  unsigned long ThreadId = 0;
  /// OnFileChange's names.
  std::wstring FileName;
  std::wstring OldFileName;
};

/// Records callbacks; Bind... gives events bound to this object.
class TReportLog : public kwlog::vcl::TObject {
 public:
  std::vector<TReport> Reports;
  void Add(kwlog::vcl::TObject* Sender, int Action, std::wstring FileName = {},
           std::wstring OldFileName = {});
  /// Actions in arrival order.
  std::vector<int> Actions() const;
  size_t Count() const { return Reports.size(); }
};

/// Runs the message loop until Cond holds or 5 s have passed; returns Cond.
bool LoopUntil(const std::function<bool()>& Cond);
/// Runs the message loop for Ms milliseconds, so that late reports can arrive.
void LoopFor(int Ms);
/// Waits, without running any hand-over, until a worker has queued one; true when one
/// came within 5 s.
bool HandOverQueued();
/// A second handle on the worker's thread, which outlives the worker object.
kwlog::vcl::THandle ThreadHandleOf(kwlog::vcl::TThread* Thread);
/// Whether the thread behind Thread has ended.
bool Ended(const kwlog::vcl::THandle& Thread);

/// Open handles and running threads of this process.
struct TProcessCounts {
  unsigned long Handles = 0;
  unsigned long Threads = 0;
  bool operator==(const TProcessCounts&) const = default;
};
TProcessCounts ProcessCounts();
/// Succeeds once the process's handles and threads are back to Before (within the loop's
/// limit); a failure names both counts.
::testing::AssertionResult CountsReturnTo(const TProcessCounts& Before);

/// Runs Work on a thread of its own and waits for it to end (the main thread does not
/// service hand-overs meanwhile).
void OnOtherThread(const std::function<void()>& Work);

/// Folder path without the trailing backslash that ScratchDir gives.
std::wstring WatchedFolder(const std::wstring& tag);
/// Creates an empty file (or fails the test).
void CreateEmptyFile(const std::wstring& path);
void MakeFolder(const std::wstring& path);
/// Removes a folder with everything in it.
void RemoveTree(const std::wstring& path);

/// Keys under HKEY_CURRENT_USER (paths without the leading backslash).
void SetRegistryValue(const std::wstring& Key, const std::wstring& Name, const std::wstring& Value);
void AddRegistryKey(const std::wstring& Key);
void RemoveRegistryKey(const std::wstring& Key);

/// New keys of this process under HKEY_CURRENT_USER\Software\KwLogTests, removed with
/// everything below them when the object goes.
class TScratchKeys {
 public:
  TScratchKeys() = default;
  ~TScratchKeys();
  TScratchKeys(const TScratchKeys&) = delete;
  TScratchKeys& operator=(const TScratchKeys&) = delete;
  /// Creates a new key and returns its path.
  std::wstring New();

 private:
  std::vector<std::wstring> FKeys;
};

}  // namespace kwtest
