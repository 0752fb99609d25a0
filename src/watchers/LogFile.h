// The folder watcher: a worker thread waits for the system's change notifications on one
// folder and hands each kind of change it sees, and each file that changed, to the main
// thread.
#pragma once

#include <cstdint>

#include "platform/classes/Published.h"
#include "src/core/LogBase.h"
#include "src/watchers/WatcherWorker.h"

namespace kwlog {

/// Change kinds a folder watcher reports, and the scope option.
#define KW_FILE_NOTIFICATION_OPTIONS(X) \
  X(foFile) X(foFolder) X(foAttributes) X(foSize) X(foTime) X(foWatchSubFolders)
enum TFileNotificationOption : std::uint8_t { KW_FILE_NOTIFICATION_OPTIONS(KW_ENUM_MEMBER) };
inline constexpr const wchar_t* TFileNotificationOptionNames[] = {
    KW_FILE_NOTIFICATION_OPTIONS(KW_ENUM_NAME)};
using TFileNotificationOptions = vcl::TSet<TFileNotificationOption>;

/// OnFileNotification(Sender, Action): Action is the kind of change seen, never
/// foWatchSubFolders.
using TFileNotifyEvent = vcl::TEvent<vcl::TObject*, TFileNotificationOption>;

/// What happened to one file or folder, for OnFileChange. faOverflow says that the system
/// lost changes (its buffer overflowed): the host should look at the folder afresh.
#define KW_FILE_ACTIONS(X) X(faAdded) X(faRemoved) X(faModified) X(faRenamed) X(faOverflow)
enum TKwFileAction : std::uint8_t { KW_FILE_ACTIONS(KW_ENUM_MEMBER) };
inline constexpr const wchar_t* TKwFileActionNames[] = {KW_FILE_ACTIONS(KW_ENUM_NAME)};

/// OnFileChange(Sender, Action, FileName, OldFileName): FileName is relative to Folder (with
/// the path of its subfolder under foWatchSubFolders); OldFileName is the name before a
/// rename, empty for the other actions. Both are empty for faOverflow.
using TFileChangeEvent =
    vcl::TEvent<vcl::TObject*, TKwFileAction, const vcl::String&, const vcl::String&>;

/// Raised when the folder cannot be watched for one of the selected kinds.
class EFileNotificationError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
  const wchar_t* ClassName() const override { return L"EFileNotificationError"; }
};

namespace folderwatch {
class TNotificationThread;
}

/// Watches Folder for the kinds of change in Options while Active, and calls
/// OnFileNotification on the main thread for each one. With OnFileChange assigned it also
/// reads which files changed and how (ReadDirectoryChangesW, filtered by the same kinds)
/// and calls OnFileChange for each, in the system's order. Writes nothing to the log itself.
/// A form that stores it active activates it in Loaded, after Folder and Options are read.
class TKwFileLog : public TKwLogBase {
  KW_CLASS(TKwFileLog)
 public:
  /// Published after the base's: Folder, Options (always stored), OnFileNotification,
  /// OnFileChange.
  static void Publish(vcl::TPublisher<TKwFileLog>& p);

  TKwFileLog();
  /// Stops the worker first; nothing is reported during the stop.
  ~TKwFileLog() override;
  void Create(vcl::TComponent* AOwner) override;
  /// Starts the worker of a watcher that the form file stored active.
  void Loaded() override;
  /// True starts a worker unless one exists, building its handles on this thread: raises
  /// EFileNotificationError when the folder cannot be watched (Active stays true, with no
  /// worker). False stops the worker and returns once it has ended.
  void SetActive(bool Value) override;

  const vcl::String& Folder() const { return FFolder; }
  /// A different value (compared case-sensitively) rebuilds a running worker's handles;
  /// raises EFileNotificationError when they cannot be built (the value stays stored).
  void SetFolder(const vcl::String& Value);
  TFileNotificationOptions Options() const { return FOptions; }
  /// Like SetFolder.
  void SetOptions(TFileNotificationOptions Value);
  const TFileNotifyEvent& OnFileNotification() const { return FOnFileNotification; }
  void SetOnFileNotification(TFileNotifyEvent Value) { FOnFileNotification = std::move(Value); }
  const TFileChangeEvent& OnFileChange() const { return FOnFileChange; }
  /// Assigning it to a running watcher that had none, or clearing it, rebuilds the worker's
  /// handles as SetFolder does, so that file names are read exactly while it is assigned.
  void SetOnFileChange(TFileChangeEvent Value);
  /// True while the worker reads file names for OnFileChange: active, OnFileChange
  /// assigned, a kind of change in Options, and the system reads the folder's changes.
  /// Where it refuses (some network shares), or ends the reading with an error (a folder
  /// removed), only OnFileNotification reports.
  bool FileNamesAvailable() const;

  /// The worker, or null while there is none.
  folderwatch::TNotificationThread* Thread() const { return FThread.Get(); }

  /// Runs on the main thread for each change the worker hands over: calls
  /// OnFileNotification while Active.
  virtual void Notify(TFileNotificationOption Action);
  /// Runs on the main thread for each file change the worker hands over: calls
  /// OnFileChange while Active.
  virtual void NotifyFileChange(TKwFileAction Action, const vcl::String& FileName,
                                const vcl::String& OldFileName);

 private:
  void ResetThread();

  vcl::String FFolder;
  TFileNotificationOptions FOptions;
  TFileNotifyEvent FOnFileNotification;
  TFileChangeEvent FOnFileChange;
  TWatcherWorker<TKwFileLog, folderwatch::TNotificationThread> FThread{this};
};

}  // namespace kwlog
