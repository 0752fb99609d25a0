// The log core: the base class of every logging component, its two log file formats
// under one process-wide lock, the delivery settings, and delivery by mail, web and upload.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Published.h"
#include "platform/classes/StringList.h"
#include "platform/classes/SyncObjs.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "src/core/LogCnst.h"

namespace kwlog {

/// Format of a log file.
enum TKwLogFormatting : std::uint8_t { kwlfText = 0, kwlfXML = 1 };

/// Picture format of the mailed screenshot; only sfBitmap can be produced.
enum TKwLScreenshotFormat : std::uint8_t { sfBitmap = 0, sfJpeg = 1 };

/// Elements the error dialog offers; doUpload is the "Send report" button, shown only
/// with an UploadURL.
enum TKwLDialogOption : std::uint8_t { doScreenshot = 0, doEmail = 1, doWeb = 2, doUpload = 3 };
using TKwLDialogOptions = vcl::TSet<TKwLDialogOption>;

/// Delivery settings of one logger: recipients, subject, body pattern, attachments,
/// screenshot format, support web address, the error dialog's elements and the
/// crash-collection server that reports are uploaded to.
class TKwLSendTo : public vcl::TPersistent {
  KW_CLASS(TKwLSendTo)
 public:
  TKwLSendTo();
  /// Published in stored order: EMail ... Options, AdditionalFiles, UploadURL, UploadFields,
  /// QueueFolder.
  static void Publish(vcl::TPublisher<TKwLSendTo>& p);

  /// Recipients separated by ',' or ';', each optionally prefixed "CC:" or "BCC:".
  const vcl::String& EMail() const { return FEMail; }
  void SetEMail(const vcl::String& Value) { FEMail = Value; }
  const vcl::String& EMailSubject() const { return FEMailSubject; }
  void SetEMailSubject(const vcl::String& Value) { FEMailSubject = Value; }
  /// Body pattern: its first %s receives EMail, its second the logger's LogFile.
  const vcl::String& EMailBody() const { return FEMailBody; }
  void SetEMailBody(const vcl::String& Value) { FEMailBody = Value; }
  /// The mail client shows the message to the user, who sends it.
  bool EMailOpenBeforeSend() const { return FEMailOpen; }
  void SetEMailOpenBeforeSend(bool Value) { FEMailOpen = Value; }
  /// Support web page, opened by SendLogByWWW and shown by the error dialog.
  const vcl::String& WWW() const { return FWWW; }
  void SetWWW(const vcl::String& Value) { FWWW = Value; }
  bool AttachScreenShot() const { return FAttachScreenShot; }
  void SetAttachScreenShot(bool Value) { FAttachScreenShot = Value; }
  TKwLScreenshotFormat ScreenshotFormat() const { return FScreenshotFormat; }
  void SetScreenshotFormat(TKwLScreenshotFormat Value) { FScreenshotFormat = Value; }
  bool AttachLog() const { return FAttachLog; }
  void SetAttachLog(bool Value) { FAttachLog = Value; }
  /// Resolve each recipient through the mail system's address book.
  bool ResolveNames() const { return FResolveNames; }
  void SetResolveNames(bool Value) { FResolveNames = Value; }
  TKwLDialogOptions Options() const { return FOptions; }
  void SetOptions(TKwLDialogOptions Value) { FOptions = Value; }
  /// Further files to attach, one full path per line; the list stays owned by this object.
  vcl::TStringList* AdditionalFiles() const { return FAdditionalFiles.get(); }
  /// Copies the lines of Value; the caller keeps Value.
  void SetAdditionalFiles(vcl::TStrings* Value);
  /// The crash-collection server's http or https address; empty: no upload.
  const vcl::String& UploadURL() const { return FUploadURL; }
  void SetUploadURL(const vcl::String& Value) { FUploadURL = Value; }
  /// "name=value" lines sent as form fields with every report (e.g. prod=MyApp, ver=1.2.3).
  vcl::TStringList* UploadFields() const { return FUploadFields.get(); }
  /// Copies the lines of Value; the caller keeps Value.
  void SetUploadFields(vcl::TStrings* Value);
  /// Where reports wait for their upload; empty: a folder named after the executable
  /// under the user's local application data (QueueFolderPath).
  const vcl::String& QueueFolder() const { return FQueueFolder; }
  void SetQueueFolder(const vcl::String& Value) { FQueueFolder = Value; }
  /// The folder reports are queued in: QueueFolder made absolute, or the default one.
  vcl::String QueueFolderPath() const;

 private:
  vcl::String FEMail;
  vcl::String FEMailSubject;
  vcl::String FEMailBody;
  bool FEMailOpen = true;
  vcl::String FWWW;
  bool FAttachScreenShot = true;
  TKwLScreenshotFormat FScreenshotFormat = sfBitmap;
  bool FAttachLog = false;
  bool FResolveNames = true;
  vcl::TOwned<vcl::TStringList> FAdditionalFiles;
  TKwLDialogOptions FOptions{doScreenshot, doEmail, doWeb, doUpload};
  vcl::String FUploadURL;
  vcl::TOwned<vcl::TStringList> FUploadFields;
  vcl::String FQueueFolder;
};

/// How long a write from a dying process waits for LogFileLock, and for each of the other
/// processes' turns on the log and a log that an opener outside the suite holds
/// (TKwLogBase::WriteAsStringBounded).
inline constexpr unsigned long KwLCrashLockWaitMs = 1000;
inline constexpr unsigned long KwLCrashShareWaitMs = 1000;

class TKeptLog;
struct TLogTarget;
class TKwLStagedReport;
struct TKwLReportExtras;
namespace upload {
class TUploadWorker;
/// Stops a worker instead of freeing it: one that is uploading finishes and frees itself.
struct TStopWorker {
  void operator()(TUploadWorker* Worker) const;
};
}  // namespace upload

/// OnUploaded(Sender, ReportFolder, StatusCode, Answer): the server answered an upload of
/// the report in ReportFolder (still there while the handler runs) with StatusCode and the
/// answer's text (at most its first 64 KB).
using TKwLUploadedEvent = vcl::TEvent<vcl::TObject*, const vcl::String&, int, const vcl::String&>;

/// Base class of every logging component: Active, LogFile, Formatting, SendTo, the rollover
/// settings and the log writes. Make it with vcl::TComponent::New<T>(owner).
class TKwLogBase : public vcl::TComponent {
  KW_CLASS(TKwLogBase)
 public:
  TKwLogBase();
  /// Published in stored order: Active, LogFile, SendTo, Formatting, MaxLogSize,
  /// MaxLogFiles, KeepLogOpen.
  static void Publish(vcl::TPublisher<TKwLogBase>& p);
  /// Closes a kept log; a derived logger unhooks in its own destructor first.
  ~TKwLogBase() override;
  /// Sets LogFile, calls SetActive(false) through the virtual slot (before SendTo exists),
  /// then creates the settings object.
  void Create(vcl::TComponent* AOwner) override;

  bool Active() const { return FActive; }
  /// Stores the flag (false also closes a kept log); derived loggers override it to start
  /// and stop their event source. Activating a logger with an UploadURL also sends the
  /// reports still queued in its queue folder, whichever run of the program stored them.
  virtual void SetActive(bool Value);
  /// Path of the log file, absolute or relative to the current directory.
  const vcl::String& LogFile() const { return FLogFile; }
  /// Stores the path; a log kept open is closed.
  void SetLogFile(const vcl::String& Value);
  TKwLSendTo* SendTo() const { return FSendTo.get(); }
  /// Takes ownership of Value; the settings object held before is freed. A logger always
  /// has settings: null raises EInvalidOperation and keeps the object held.
  void SetSendTo(TKwLSendTo* Value);
  TKwLogFormatting Formatting() const { return FFormatting; }
  /// Stores the format and gives LogFile the matching extension, on every call; a log kept
  /// open is closed.
  void SetFormatting(TKwLogFormatting Value);
  /// Size in bytes past which the log rolls over: 0 (the default) never, otherwise at least
  /// KwLMinLogSize; other values raise ERangeError naming them. An entry that would take the
  /// file past it starts a new file: the log (an XML one well-formed, closed by its tag) is
  /// renamed "name.1.ext", the older ones move up, and the one past MaxLogFiles is deleted.
  /// An entry larger than the limit goes alone into a file of its own.
  std::int64_t MaxLogSize() const { return FMaxLogSize; }
  void SetMaxLogSize(std::int64_t Value);
  /// How many rolled-over files are kept beside the log: 1 to 99 (default 5), others raise
  /// ERangeError naming them.
  int MaxLogFiles() const { return FMaxLogFiles; }
  void SetMaxLogFiles(int Value);
  /// Whether the log file stays open between entries (default false: opened and closed for
  /// each write). Kept open it is shared for reading, writing and deletion, still written
  /// under the log's lock across processes and reopened when another writer rolled it over
  /// or cleared it; it is closed on rollover, ClearLog, a change of LogFile or Formatting,
  /// when this is set false, on deactivation and on destruction.
  bool KeepLogOpen() const { return FKeepLogOpen; }
  void SetKeepLogOpen(bool Value);

  /// Appends one entry under LogFileLock and the log's lock across processes (nothing for
  /// an empty value) and returns when it is in the file, rolling the log over first when
  /// MaxLogSize says so; while another thread's write of the same file runs, the entry waits
  /// and goes in with the others waiting, in one open and close. Raises EFOpenError or
  /// EFCreateError naming the file when it cannot be opened (a sharing violation after
  /// KwLShareRetryMs of retrying, another process keeping the log for KwLTurnWaitMs), a
  /// stream error when I/O fails.
  virtual void WriteAsString(const vcl::String& AName, const vcl::String& AValue);
  void WriteAsInteger(const vcl::String& AName, std::int32_t AValue);
  /// Writes the current locale's general floating-point text.
  void WriteAsFloat(const vcl::String& AName, double AValue);
  /// Writes the current locale's short date and long time (no time at exactly midnight).
  void WriteAsDateTime(const vcl::String& AName, vcl::TDateTime AValue);
  /// Appends one entry from a process that is going down, never waiting long for what a
  /// crashed thread may hold: LogFileLock at most KwLCrashLockWaitMs (not at all when the
  /// calling thread holds it, as after a crash inside a log write), the other processes'
  /// turns and a log that another opener holds at most KwLCrashShareWaitMs each. It bypasses
  /// the group commit, the virtual WriteAsString and the rollover (the entry may take the
  /// log past MaxLogSize). When LogFile cannot be written so, the entry goes into SideFile
  /// instead, a new file in the log's format. Returns the file written; empty when neither
  /// could be (or AValue is empty). Raises nothing.
  vcl::String WriteAsStringBounded(const vcl::String& AName, const vcl::String& AValue,
                                   const vcl::String& SideFile) noexcept;
  /// Deletes the log file if there is one (its rolled-over files stay), in turn with the
  /// writes of every process; a failed deletion leaves it and reports nothing.
  void ClearLog();
  /// The log file and its rolled-over files that exist, newest first, seen in turn with the
  /// writes of every process (EFOpenError naming the file when another process keeps the log
  /// for KwLTurnWaitMs). Mail delivery attaches the current file only.
  std::vector<vcl::String> LogFiles() const;

  /// Mails the log, screenshot and further files through Simple MAPI; a mail-system
  /// failure is shown in an error dialog, other failures are raised.
  void SendLogByMail();
  /// Opens SendTo.WWW through the shell; reports nothing.
  void SendLogByWWW();
  /// English description of a Simple MAPI result code.
  static vcl::String MAPIErrorDescription(std::int32_t intErrorCode);
  /// Stores a report (UploadFields, a guid, the log's copy, the screenshot when
  /// AttachScreenShot, AdditionalFiles) in the queue folder and has a worker thread upload
  /// it to SendTo.UploadURL as multipart/form-data. Raises EConvertError for an UploadURL
  /// that is no http or https address and EFCreateError naming a queue folder that cannot be
  /// written, with nothing queued. A failed upload keeps the report queued.
  void SendLogByHTTP();

  /// Called on the main thread for every answer the server gives to an upload. Public, not
  /// published: every logger's published properties stay those its stored forms know. A
  /// handler set while uploads run is called from the next activation or SendLogByHTTP on.
  const TKwLUploadedEvent& OnUploaded() const { return FOnUploaded; }
  void SetOnUploaded(TKwLUploadedEvent Value) { FOnUploaded = std::move(Value); }

 protected:
  void Loaded() override;
  void BeforeDestruction() override;
  /// Stores a report of this logger's settings and Extras under a temporary name in the
  /// queue folder, for the user to look at before it is queued (QueueReport) or dropped
  /// (freeing it). Raises as SendLogByHTTP does.
  std::unique_ptr<TKwLStagedReport> StageReport(const TKwLReportExtras& Extras);
  /// Queues a staged report; with UploadNow the upload worker is started or woken, without
  /// it the report waits for the next activation of a logger of this queue.
  void QueueReport(TKwLStagedReport& Report, bool UploadNow);
  /// Adds a file that belongs with the log (a minidump of a report in it): SendLogByMail
  /// attaches it behind LogFile whenever it attaches the log.
  void AddLogCompanion(const vcl::String& Path) { FLogCompanions.push_back(Path); }

 private:
  friend class upload::TUploadWorker;
  /// Starts the upload worker for the current settings, or wakes the one running.
  void StartUploads(bool RetryNow);
  /// On activation: uploads what an earlier run (or this one) left in the queue folder.
  void SendQueuedReports();
  void StopUploads();
  void DoUploaded(const vcl::String& ReportFolder, int StatusCode, const vcl::String& Answer);
  /// The log as a writer that holds no logger writes it: no kept file, the same rollover.
  TLogTarget UnkeptLogTarget() const;

  bool FActive = false;
  vcl::TOwned<TKwLSendTo> FSendTo;
  vcl::String FLogFile;
  TKwLogFormatting FFormatting = kwlfText;
  TKwLUploadedEvent FOnUploaded;
  std::unique_ptr<upload::TUploadWorker, upload::TStopWorker> FUploader;
  std::int64_t FMaxLogSize = 0;
  int FMaxLogFiles = KwLDefaultMaxLogFiles;
  bool FKeepLogOpen = false;
  std::unique_ptr<TKeptLog> FKept;
  std::vector<vcl::String> FLogCompanions;
};

/// The one lock of every log write in the process, held only inside WriteAsString.
/// Exists from this unit's initialisation to its finalisation.
extern vcl::TCriticalSection* LogFileLock;

}  // namespace kwlog
