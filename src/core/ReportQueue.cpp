// The queue folder on disk:
//   <queue>\yyyymmdd-hhnnss-zzz-<bytes>-<guid>\upload.txt     a queued report's manifest
//   <queue>\yyyymmdd-hhnnss-zzz-<bytes>-<guid>\<part>\<file>  its files, one folder per part
// (the time is UTC; the size in the name keeps the limits from reading every manifest)
//   <queue>\.tmp-<guid>\                              a report being written
//   <queue>\.lock-<guid>                              the claim on report <guid>
//   <queue>\rejected\...                              reports the server refused, same layout
// Only folders of these names are ever removed, so a queue may share its folder with
// anything else.
#include <windows.h>

#include <ntsecapi.h>
#include <shlobj.h>

#include "src/core/ReportQueue.h"

#include <algorithm>

#include "platform/classes/Streams.h"
#include "platform/rtl/Format.h"
#include "src/core/UploadSeams.h"

namespace kwlog {

using vcl::String;

namespace upload {

namespace {

constexpr wchar_t ManifestName[] = L"upload.txt";
constexpr std::wstring_view StagingPrefix = L".tmp-";
constexpr std::wstring_view ClaimPrefix = L".lock-";
constexpr wchar_t RejectedName[] = L"rejected";
constexpr size_t GuidLength = 36;
// The length of "yyyymmdd-hhnnss-zzz": 8 + 1 + 6 + 1 + 3.
constexpr size_t StampLength = 19;

// Called by Queue when the manifest is written and the folder still has its staging name; null
// means no call.
TQueueingHook QueueingHook = nullptr;

// Takes lower-case hex digits only, the form NewGuid produces, in groups of 8, 4, 4, 4 and 12.
bool IsGuid(std::wstring_view Text) {
  if (Text.size() != GuidLength) return false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const wchar_t c = Text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == L'-')) return false;
    if (!dash && !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

// "yyyymmdd-hhnnss-zzz-", the report's size in bytes, '-' and its guid; the size when the
// name is one.
std::optional<std::int64_t> ReportNameSize(std::wstring_view Name) {
  // The 3 stands for the dash behind the stamp, at least one digit of the size and the dash before
  // the guid. The shortest name has 58 characters, so the indexes below stay inside it.
  if (Name.size() < StampLength + 3 + GuidLength) return std::nullopt;
  for (size_t i = 0; i < StampLength + 1; ++i) {
    const bool dash = i == 8 || i == 15 || i == 19;
    if (dash ? Name[i] != L'-' : (Name[i] < L'0' || Name[i] > L'9')) return std::nullopt;
  }
  // The place of the dash before the guid. In a name of 60 characters it is 23, and the size is
  // the three digits from 20 to 22.
  const size_t sizeEnd = Name.size() - GuidLength - 1;
  const std::wstring_view size = Name.substr(StampLength + 1, sizeEnd - StampLength - 1);
  // At most 18 digits are taken, so the sum below cannot overflow 64 bits.
  if (!IsGuid(Name.substr(sizeEnd + 1)) || Name[sizeEnd] != L'-' || size.empty() ||
      size.size() > 18 || size.find_first_not_of(L"0123456789") != std::wstring_view::npos)
    return std::nullopt;
  std::int64_t value = 0;
  for (wchar_t c : size) value = value * 10 + (c - L'0');
  return value;
}

bool IsReportName(std::wstring_view Name) { return ReportNameSize(Name).has_value(); }

bool IsStagingName(std::wstring_view Name) {
  return Name.starts_with(StagingPrefix) && IsGuid(Name.substr(StagingPrefix.size()));
}

// Fits report names and staging names alike, since both end in the guid.
String GuidOf(const String& Name) { return Name.substr(Name.size() - GuidLength); }

// A version 4 GUID from the system's random numbers, through advapi32, which every program
// of the suite loads already (COM's generator would bring ole32 and what it loads).
String NewGuid() {
  unsigned char bytes[16];
  if (!RtlGenRandom(bytes, sizeof bytes)) vcl::RaiseLastWin32Error();
  // Sets the version digit to 4 and leaves the low four bits random: 0xC7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits to the variant 10, so this digit is 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  String s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += L'-';
    s += vcl::IntToHex(bytes[i], 2);
  }
  // IsGuid refuses upper-case digits, so a folder named with them would not be recognised as part
  // of the queue.
  return vcl::LowerCase(s);
}

// All parts have a fixed width with leading zeros, so sorting by name sorts by time; ListReports
// and Trim rely on it.
String NowStamp() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  return vcl::Format(L"%.4d%.2d%.2d-%.2d%.2d%.2d-%.3d",
                     {int{t.wYear}, int{t.wMonth}, int{t.wDay}, int{t.wHour}, int{t.wMinute},
                      int{t.wSecond}, int{t.wMilliseconds}});
}

[[noreturn]] void RaiseNotWritable(const String& Folder, DWORD Error) {
  throw vcl::EFCreateError(L"Cannot write the report queue folder \"" + Folder + L"\". " +
                           vcl::SysErrorMessage(Error));
}

// The claim on report Guid of Folder: an exclusive lock file that the system deletes when
// its handle is closed, also by a holder's death. Empty when somebody holds it.
vcl::THandle TryClaim(const String& Folder, const String& Guid) {
  const String path = Folder + String(ClaimPrefix) + Guid;
  // Share mode 0 makes every further open fail while the handle lives. OPEN_ALWAYS also accepts a
  // lock file that is already there but that nobody holds open.
  return vcl::THandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr));
}

template <class F>
void ForEachEntry(const String& Folder, F&& Visit) {
  // Folder must end in a backslash. A folder that is missing or cannot be read counts as empty.
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((Folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const String name = found.cFileName;
    if (name != L"." && name != L"..")
      Visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

std::int64_t FileSizeOf(const String& Path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift, so sizes of 4 GB and more come out right.
  return (std::int64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::optional<TManifest> ReadManifest(const String& ReportFolder) {
  try {
    return DecodeManifest(vcl::LoadWholeFile(ReportFolder + ManifestName));
  } catch (const vcl::Exception&) {
    return std::nullopt;
  }
}

// Written aside and moved over the old one, so that a reader never sees half a manifest.
void ReplaceManifest(const String& ReportFolder, const TManifest& Manifest) {
  const String target = ReportFolder + ManifestName;
  const String aside = target + L".new";
  vcl::SaveWholeFile(aside, EncodeManifest(Manifest));
  if (!MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    vcl::RaiseFileError(target, true, GetLastError());
}

// The report folders of Folder (the queue or its rejected folder) with their sizes, oldest
// first; with Manifests each with its manifest, leaving out those that have none.
std::vector<TQueuedReport> ListReports(const String& Folder, bool Manifests) {
  std::vector<TQueuedReport> reports;
  ForEachEntry(Folder, [&](const String& name, bool directory) {
    const std::optional<std::int64_t> size = directory ? ReportNameSize(name) : std::nullopt;
    if (!size) return;
    TQueuedReport report{name, *size, {}};
    if (Manifests) {
      std::optional<TManifest> manifest = ReadManifest(Folder + name + L"\\");
      // Left out, because a report folder without a readable manifest cannot be compared or sent.
      if (!manifest) return;
      report.Manifest = std::move(*manifest);
    }
    reports.push_back(std::move(report));
  });
  std::sort(reports.begin(), reports.end(),
            [](const TQueuedReport& a, const TQueuedReport& b) { return a.Name < b.Name; });
  return reports;
}

void RemoveReport(const String& ReportFolder) {
  // The manifest goes first: if the removal breaks off after that, the folder no longer counts as
  // a report, and ClearLeftovers can tell it from a whole one and finish the work.
  DeleteFileW((ReportFolder + ManifestName).c_str());
  RemoveFolderTree(ReportFolder);
}

}  // namespace

TQueueingHook SetQueueingHook(TQueueingHook Hook) { return std::exchange(QueueingHook, Hook); }

String DefaultQueueFolder() {
  wchar_t base[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base)))
    throw vcl::EFCreateError(L"Cannot find the local application data folder for the report queue");
  wchar_t exe[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return vcl::IncludeTrailingPathDelimiter(base) +
         vcl::ChangeFileExt(vcl::ExtractFileName(exe), L"");
}

TReportQueue::TReportQueue(String Folder, TQueueLimits Limits)
    : FFolder(vcl::IncludeTrailingPathDelimiter(vcl::ExpandFileName(Folder))), FLimits(Limits) {
  if (!ForceFolders(FFolder)) RaiseNotWritable(FFolder, GetLastError());
}

// The one place that knows the layout below a report folder. With an empty ReportFolder it gives
// the relative name that TReportFolder takes.
String TReportQueue::PartPath(const String& ReportFolder, const TManifestFile& File) {
  return ReportFolder + File.Part + L"\\" + File.FileName;
}

void TReportQueue::ClearLeftovers(bool Removals) const {
  ForEachEntry(FFolder, [&](const String& name, bool directory) {
    if (!directory) return;
    const String folder = FFolder + name + L"\\";
    // Staging folders are candidates on every call; a report folder without a manifest, as a
    // broken-off removal leaves it, only when Removals is set.
    const bool leftover = IsStagingName(name) || (Removals && IsReportName(name) &&
                                                  !vcl::FileExists(folder + ManifestName));
    if (!leftover) return;
    // Whoever is still writing or removing the folder holds the claim on its guid, so only
    // abandoned folders go.
    if (vcl::THandle claim = TryClaim(FFolder, GuidOf(name))) RemoveFolderTree(folder);
  });
}

std::unique_ptr<TKwLStagedReport> TReportQueue::Stage(const TReportContent& Content) const {
  ClearLeftovers(false);
  const String guid = NewGuid();
  // Taken before the staging folder exists; otherwise ClearLeftovers in another process could find
  // the folder unclaimed and delete it while it is being filled.
  vcl::THandle claim = TryClaim(FFolder, guid);
  if (!claim) RaiseNotWritable(FFolder, GetLastError());
  std::unique_ptr<TStaging> staging(
      new TStaging{std::move(claim),
                   TReportFolder(FFolder + String(StagingPrefix) + guid),
                   {guid, Content.Signature, 1, Content.Fields, {}}});
  // These references stay valid after the move below, which hands over the pointer and leaves the
  // TStaging object where it is.
  TReportFolder& folder = staging->Folder;
  TManifest& manifest = staging->Manifest;
  std::unique_ptr<TKwLStagedReport> staged(new TKwLStagedReport(FFolder, std::move(staging)));
  for (const TReportPart& part : Content.Parts) {
    // A source file that does not exist is skipped and gets no manifest entry; a part without a
    // source path is written from its bytes.
    if (!part.SourcePath.empty() && !vcl::FileExists(part.SourcePath)) continue;
    const TManifestFile file{part.Part, part.FileName};
    // Two parts with the same part name and file name would meet in one path, and the second write
    // or copy raises.
    const String copy = part.SourcePath.empty() ? folder.Write(PartPath({}, file), part.Bytes)
                                                : folder.Copy(part.SourcePath, PartPath({}, file));
    manifest.Files.push_back(file);
    staged->FFiles.push_back({copy, FileSizeOf(copy)});
  }
  return staged;
}

TQueueResult TReportQueue::Queue(TKwLStagedReport& Staged) const {
  TStaging& staging = *Staged.FStaging;
  TQueueResult result;
  // A report without a signature is not compared with others and gets a folder of its own.
  if (!staging.Manifest.Signature.empty()) {
    for (const TQueuedReport& queued : Reports()) {
      if (queued.Manifest.Signature != staging.Manifest.Signature) continue;
      std::optional<TClaimedReport> same = Claim(queued.Name);
      // Somebody holds this report or it is gone, so the next one with the same signature is
      // tried; if none can be claimed, the staged report is queued by itself.
      if (!same) continue;
      // Claim has read the manifest again under the lock, so this adds to the current count and
      // not to the one listed before, and no other holder's increment is lost.
      ++same->Manifest.Count;
      ReplaceManifest(same->Folder, same->Manifest);
      result.Folder = same->Folder;
      result.Counted = true;
      // The staging folder was not committed on this path, so it is removed together with Staged.
      return result;
    }
  }
  // Written last, so it lists every file copied and every field added since Stage.
  staging.Folder.Write(ManifestName, EncodeManifest(staging.Manifest));
  if (QueueingHook) QueueingHook(staging.Folder.Path());
  // Adds up the parts without the manifest: files of 1000 and 234 bytes put "-1234-" into the
  // folder name, where Trim reads it back.
  std::int64_t size = 0;
  for (const TKwLReportFile& file : Staged.FFiles) size += file.Size;
  staging.Folder.Commit(FFolder + NowStamp() + L"-" + vcl::IntToStr(size) + L"-" +
                        staging.Manifest.Guid);
  // Released before Trim, which passes over claimed reports. The new report can thus be dropped
  // too, if the limits are still exceeded when its turn comes.
  staging.Claim.Reset();
  result.Folder = staging.Folder.Path();
  result.Dropped = Trim(FFolder);
  return result;
}

std::vector<TQueuedReport> TReportQueue::Reports() const {
  ClearLeftovers(true);
  return ListReports(FFolder, true);
}

std::optional<TClaimedReport> TReportQueue::Claim(const String& Name) const {
  // The claim comes before the manifest is read, so that no other holder can change or remove the
  // report in between. On the early returns the handle's destructor gives it back.
  vcl::THandle claim = TryClaim(FFolder, GuidOf(Name));
  if (!claim) return std::nullopt;
  const String folder = FFolder + Name + L"\\";
  std::optional<TManifest> manifest = ReadManifest(folder);
  if (!manifest) return std::nullopt;
  return TClaimedReport{Name, folder, std::move(*manifest), std::move(claim)};
}

void TReportQueue::Remove(TClaimedReport& Report) const { RemoveReport(Report.Folder); }

std::vector<String> TReportQueue::Reject(TClaimedReport& Report, const std::string& Answer) const {
  const String rejected = FFolder + RejectedName + L"\\";
  if (!ForceFolders(rejected)) RaiseNotWritable(rejected, GetLastError());
  const String target = rejected + Report.Name;
  // Works on the path without its trailing backslash, and fails if the target exists, since no
  // flag allows replacing it.
  if (!MoveFileExW(Report.Folder.substr(0, Report.Folder.size() - 1).c_str(), target.c_str(), 0))
    vcl::RaiseFileError(target, true, GetLastError());
  // From here on the caller's report names the new place, also if saving the answer fails.
  Report.Folder = target + L"\\";
  vcl::SaveWholeFile(Report.Folder + L"answer.txt", Answer);
  // The rejected folder is held to the same limits, but counted separately from the queue.
  return Trim(rejected);
}

// The oldest reports that nobody holds go until both limits are kept.
std::vector<String> TReportQueue::Trim(const String& Folder) const {
  std::vector<TQueuedReport> reports = ListReports(Folder, false);
  std::int64_t bytes = 0;
  for (const TQueuedReport& r : reports) bytes += r.Size;
  std::vector<String> dropped;
  auto count = static_cast<std::int64_t>(reports.size());
  for (const TQueuedReport& r : reports) {
    // Both limits must hold. With MaxBytes 80 and sizes 50, 30 and 40 from the oldest on, dropping
    // the 50 leaves 70 and ends the loop.
    if (count <= FLimits.MaxReports && bytes <= FLimits.MaxBytes) break;
    vcl::THandle claim = TryClaim(Folder, GuidOf(r.Name));
    // A report in use stays and still counts, so newer ones may go in its place, or the limits may
    // stay exceeded.
    if (!claim) continue;
    RemoveReport(Folder + r.Name + L"\\");
    dropped.push_back(r.Name);
    --count;
    bytes -= r.Size;
  }
  return dropped;
}

}  // namespace upload

TKwLStagedReport::TKwLStagedReport(String QueueFolder,
                                   std::unique_ptr<upload::TStaging> Staging) noexcept
    : FQueueFolder(std::move(QueueFolder)), FStaging(std::move(Staging)) {}

// Destroys the TStaging, whose TReportFolder deletes the staged files unless Queue has committed
// them.
TKwLStagedReport::~TKwLStagedReport() = default;

void TKwLStagedReport::AddField(const String& Name, const String& Value) {
  // Reaches the disk only if called before Queue, which encodes the manifest once.
  FStaging->Manifest.Fields.emplace_back(Name, Value);
}

const String& TKwLStagedReport::Guid() const { return FStaging->Manifest.Guid; }

// The staging folder at first, and the final report folder once Queue has committed it.
const String& TKwLStagedReport::Folder() const { return FStaging->Folder.Path(); }

}  // namespace kwlog
