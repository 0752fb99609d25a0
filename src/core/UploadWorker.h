// The thread that uploads a queue: oldest report first, each removed on a 2xx answer,
// moved under "rejected" on a refusal, kept on any other outcome with a growing pause before
// the next attempt. It holds copies of everything it needs, so that a logger that goes
// while an upload is under way need not wait for it. Internal to the log core.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/classes/SyncObjs.h"
#include "platform/classes/Thread.h"
#include "platform/rtl/Handles.h"
#include "src/core/GroupCommit.h"
#include "src/core/HttpUpload.h"
#include "src/core/Multipart.h"
#include "src/core/ReportQueue.h"
#include "src/core/UploadPolicy.h"

namespace kwlog {

class TKwLogBase;

namespace upload {

/// Where a worker uploads from and to, and where it writes what went wrong.
struct TUploadTarget {
  vcl::String Url;
  /// The queue folder, full path.
  vcl::String QueueFolder;
  TLogTarget Log;
  /// The logger has an OnUploaded handler. Without one the worker hands nothing to the main
  /// thread, which in a host that runs no message loop of ours would never take it.
  bool TellLogger = false;
  bool operator==(const TUploadTarget&) const = default;
};

/// The multipart body of a claimed report: its fields, its guid and count, then its files in
/// manifest order. Raises when a file cannot be read.
TMultipartBody ReportBody(const TClaimedReport& Report);

/// Writes one entry "UPLOAD" with Text to Log: a line of its own in a text log, escaped
/// element content in an XML log. Nothing without a log file.
void WriteUploadNote(const TLogTarget& Log, const vcl::String& Text);
/// The note that the reports Names were removed from Folder to keep the queue's limits.
void WriteDroppedNote(const TLogTarget& Log, const vcl::String& Folder,
                      const std::vector<vcl::String>& Names);

class TUploadWorker : public vcl::TThread {
  KW_CLASS(TUploadWorker)
 public:
  /// Starts uploading the queue of Target; Logger hears of every answer (OnUploaded).
  /// Raises EConvertError for a bad address and EFCreateError for an unusable folder.
  static TUploadWorker* Start(TKwLogBase* Logger, const TUploadTarget& Target);
  /// Stops Worker (null: nothing): at once when it waits; one that is uploading finishes
  /// that upload on its own, telling nobody, and frees itself.
  static void Stop(TUploadWorker* Worker);
  ~TUploadWorker() override;

  const TUploadTarget& Target() const { return FTarget; }
  /// Looks at the queue again; with RetryNow a pause after failures ends too.
  void Wake(bool RetryNow);

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  friend class vcl::TThread;
  TUploadWorker(TKwLogBase* Logger, const TUploadTarget& Target);
  bool WaitForTurn();
  bool WaitForWork();
  bool UploadNext();
  void Upload(TClaimedReport& Report);
  void Answered(TClaimedReport& Report, const THttpAnswer& Answer);
  void RetryLater(const TClaimedReport& Report, const THttpAnswer& Answer);
  void HandOver(const vcl::String& Folder, const THttpAnswer& Answer);
  bool BeginUpload();
  void EndUpload();
  /// Writes a note to the log; a log that cannot be written takes nothing from the worker.
  void Note(const vcl::String& Text) const;

  TKwLogBase* FLogger;
  TUploadTarget FTarget;
  TUploadUrl FUrl;
  TReportQueue FQueue;
  TRetryPauses FPauses;
  TUploadTimeouts FTimeouts;
  /// Found at the first upload: detecting a proxy may take the network a while.
  std::optional<TProxyRoute> FRoute;
  vcl::THandle FStopEvent;
  vcl::THandle FWakeEvent;
  vcl::TCriticalSection FLock;
  bool FInFlight = false;
  bool FRetryNow = false;
  int FFailures = 0;
  std::uint64_t FResumeAt = 0;
};

}  // namespace upload
}  // namespace kwlog
