// The queue folder: reports stored one folder each, written whole or not at all
// (ReportFolder.h), uploaded oldest first by whoever claims them, kept within the queue's
// limits. Every process and thread that uses the same folder shares it; a report is claimed
// by an exclusive lock file beside it, which goes with its holder, a crashed one included.
// Internal to the log core.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Handles.h"
#include "src/core/ReportFolder.h"
#include "src/core/ReportManifest.h"
#include "src/core/UploadReport.h"

namespace kwlog::upload {

/// The most a queue (and its "rejected" folder) holds.
struct TQueueLimits {
  int MaxReports = 50;
  std::int64_t MaxBytes = std::int64_t{200} * 1024 * 1024;
};

/// One part of a report to be stored: a file copied from SourcePath, or Bytes.
struct TReportPart {
  vcl::String Part;
  vcl::String FileName;
  vcl::String SourcePath;
  std::string Bytes;
};

/// What a new report is made of.
struct TReportContent {
  std::vector<std::pair<vcl::String, vcl::String>> Fields;
  std::vector<TReportPart> Parts;
  vcl::String Signature;
};

/// A queued report as a listing finds it.
struct TQueuedReport {
  /// Folder name inside the queue; names sort oldest first.
  vcl::String Name;
  /// Bytes of all its files, as its name records them for the queue's size limit.
  std::int64_t Size = 0;
  TManifest Manifest;
};

/// A queued report claimed for its upload: nobody else counts, uploads or removes it until
/// this object goes.
struct TClaimedReport {
  vcl::String Name;
  /// Full path with a trailing '\'.
  vcl::String Folder;
  TManifest Manifest;
  vcl::THandle Claim;
};

/// A staged report's own: its claim, its folder under the temporary name and its manifest.
/// The claim is declared first, so that it goes after the folder it keeps from others.
struct TStaging {
  vcl::THandle Claim;
  TReportFolder Folder;
  TManifest Manifest;
};

/// What storing a report did.
struct TQueueResult {
  /// The report's folder: the new one, or the identical one whose count went up.
  vcl::String Folder;
  bool Counted = false;
  /// Names of the oldest reports removed to keep within the limits.
  std::vector<vcl::String> Dropped;
};

class TReportQueue {
 public:
  /// Uses Folder, creating it (and its parents) when missing; raises EFCreateError naming
  /// it when it cannot be created.
  explicit TReportQueue(vcl::String Folder, TQueueLimits Limits = {});
  /// With a trailing '\'.
  const vcl::String& Folder() const { return FFolder; }

  /// Writes Content into a new temporary folder; files that do not exist are left out.
  /// Raises EFCreateError naming the queue folder when it cannot be written.
  std::unique_ptr<TKwLStagedReport> Stage(const TReportContent& Content) const;
  /// Queues a staged report: counted to an identical queued report that nobody holds, or
  /// its manifest written and the folder renamed into the queue; then the oldest reports
  /// go until the queue is within its limits.
  TQueueResult Queue(TKwLStagedReport& Staged) const;
  /// The queued reports, oldest first; what crashed writers and removals left is cleared
  /// away first.
  std::vector<TQueuedReport> Reports() const;
  /// Claims a queued report; nothing when another holds it or it is gone.
  std::optional<TClaimedReport> Claim(const vcl::String& Name) const;
  /// Removes a claimed report (uploaded).
  void Remove(TClaimedReport& Report) const;
  /// Moves a claimed report under "rejected" with Answer beside its files (answer.txt) and
  /// returns the names of the rejected reports removed to keep within the limits.
  std::vector<vcl::String> Reject(TClaimedReport& Report, const std::string& Answer) const;
  /// The files of a claimed report's parts, in manifest order.
  static vcl::String PartPath(const vcl::String& ReportFolder, const TManifestFile& File);

 private:
  std::vector<vcl::String> Trim(const vcl::String& Folder) const;
  /// Removes what crashed writers left and, with Removals, what cut-short removals left.
  void ClearLeftovers(bool Removals) const;

  vcl::String FFolder;
  TQueueLimits FLimits;
};

/// The folder for an empty QueueFolder: one named after the executable under the user's
/// local application data.
vcl::String DefaultQueueFolder();

}  // namespace kwlog::upload
