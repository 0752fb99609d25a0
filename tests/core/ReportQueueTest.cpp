// The queue folder on disk: staging, queueing by rename, counting identical reports,
// claims, leftovers of crashed writers, rejection and the limits of 50 reports and 200 MB.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "src/core/LogBase.h"
#include "src/core/ReportQueue.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog::upload {
namespace {

using vcl::String;

// Appends the wildcard straight to Folder, so Folder must end in a backslash. A folder that is
// missing gives an empty list, just like an empty one.
std::vector<String> Entries(const String& Folder) {
  std::vector<String> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((Folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const String name = found.cFileName;
    // Wildcard searches also return the folder itself and its parent; counting them would make an
    // empty queue look used.
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

bool IsFolder(const String& Path) {
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path
  // would pass as a folder without the comparison first.
  const DWORD a = GetFileAttributesW(Path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A file of Size bytes made without writing them (the copies in the queue are real).
void MakeFileOfSize(const String& Path, std::int64_t Size) {
  HANDLE file = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at{};
  at.QuadPart = Size;
  // Moving the pointer past the end writes nothing; SetEndOfFile then fixes the length at that
  // position.
  SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
}

class ReportQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kwtest::ScratchDir(L"queue");
    // The folder is not made here: the constructor of TReportQueue does that. The trailing
    // backslash lets tests append names directly.
    folder = dir + L"queue\\";
  }
  TReportContent Content(const String& Signature = L"", std::string Text = "report text") {
    TReportContent c;
    c.Fields = {{L"prod", L"MyApp"}, {L"ver", L"1.2.3"}};
    // A part holds the field name, the file name, the source path and the text. With an empty path
    // the content comes from the text, with a path it is copied from disk.
    c.Parts.push_back({L"report", L"report.txt", {}, std::move(Text)});
    c.Signature = Signature;
    return c;
  }
  TQueueResult Store(const TReportQueue& queue, const TReportContent& content) {
    // The staged report is destroyed on return. What was queued has to outlive it, which the tests
    // that look at the queue after Store depend on.
    std::unique_ptr<TKwLStagedReport> staged = queue.Stage(content);
    return queue.Queue(*staged);
  }
  String dir, folder;
};

TEST_F(ReportQueue, StagedFilesAreCopiesAndAFreedStagedReportLeavesNothing) {
  const TReportQueue queue(folder);
  kwtest::WriteFileBytes(dir + L"app.log", "log lines");
  TReportContent content = Content();
  content.Parts.push_back({L"log", L"app.log", dir + L"app.log", {}});
  content.Parts.push_back({L"attachment_1", L"gone.txt", dir + L"gone.txt", {}});
  {
    std::unique_ptr<TKwLStagedReport> staged = queue.Stage(content);
    // Three parts went in: the text, app.log and gone.txt. The last has no file behind it, so two
    // remain and the report is still staged.
    ASSERT_EQ(staged->Files().size(), 2u) << "the missing file is left out";
    EXPECT_EQ(staged->Files()[0].Path, staged->Folder() + L"report\\report.txt");
    EXPECT_EQ(staged->Files()[1].Size, 9);
    EXPECT_EQ(kwtest::ReadFileBytes(staged->Files()[1].Path), "log lines");
    // Overwriting the source after staging tells a copy from a reference to the original file.
    kwtest::WriteFileBytes(dir + L"app.log", "changed later");
    EXPECT_EQ(kwtest::ReadFileBytes(staged->Files()[1].Path), "log lines");
    EXPECT_TRUE(queue.Reports().empty()) << "a staged report is not queued";
  }
  // The inner block has ended, so the staging folder must be gone. Looping over the entries names
  // each leftover in the failure.
  for (const String& name : Entries(folder)) ADD_FAILURE() << vcl::ToUtf8(name) << " is left";
}

TEST_F(ReportQueue, QueueingRenamesTheWrittenReportIntoTheQueue) {
  const TReportQueue queue(folder);
  std::unique_ptr<TKwLStagedReport> staged = queue.Stage(Content());
  // Added after staging but before queueing, so the manifest must still pick it up, behind the two
  // fields from Content.
  staged->AddField(L"email", L"user@example.org");
  const TQueueResult result = queue.Queue(*staged);
  EXPECT_FALSE(result.Counted);
  EXPECT_TRUE(result.Dropped.empty());
  // Queue renames the folder, and the staged object has to follow to the new path.
  EXPECT_EQ(result.Folder, staged->Folder());
  const std::vector<TQueuedReport> reports = queue.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(folder + reports[0].Name + L"\\", result.Folder);
  // The name opens with date, time and milliseconds, as in 20250101-120000-000-, which is
  // 8+1+6+1+3+1 = 20 characters. Then come the size in bytes, 11 for "report text", and the guid.
  EXPECT_EQ(reports[0].Name.substr(20), L"11-" + staged->Guid()) << "size, then guid";
  EXPECT_EQ(reports[0].Size, 11);
  const TManifest& m = reports[0].Manifest;
  EXPECT_EQ(m.Guid, staged->Guid());
  EXPECT_EQ(m.Count, 1);
  EXPECT_EQ(m.Fields,
            (std::vector<std::pair<String, String>>{
                {L"prod", L"MyApp"}, {L"ver", L"1.2.3"}, {L"email", L"user@example.org"}}));
  EXPECT_EQ(m.Files, (std::vector<TManifestFile>{{L"report", L"report.txt"}}));
  EXPECT_EQ(kwtest::ReadFileBytes(result.Folder + L"report\\report.txt"), "report text");
  // Destroying a staged report removes its folder only while it is unqueued; after the rename the
  // folder belongs to the queue.
  staged.reset();
  EXPECT_TRUE(IsFolder(result.Folder)) << "a queued report stays when its staging object goes";
  std::vector<String> entries = Entries(folder);
  EXPECT_EQ(entries, std::vector<String>{reports[0].Name}) << "no temporary folder or claim left";
}

TEST_F(ReportQueue, IdenticalReportsAreCountedUnlessSomebodyHoldsTheQueuedOne) {
  const TReportQueue queue(folder);
  const TQueueResult first = Store(queue, Content(L"EAccessViolation|app.exe+10"));
  const TQueueResult second = Store(queue, Content(L"EAccessViolation|app.exe+10"));
  EXPECT_TRUE(second.Counted);
  EXPECT_EQ(second.Folder, first.Folder);
  // Another signature and two reports without one each get a folder of their own. With the counted
  // pair that makes four queued reports from five calls.
  Store(queue, Content(L"EAccessViolation|app.exe+20"));
  Store(queue, Content());
  Store(queue, Content());
  std::vector<TQueuedReport> reports = queue.Reports();
  ASSERT_EQ(reports.size(), 4u) << "other signatures and unsigned reports are never counted";
  EXPECT_EQ(reports[0].Manifest.Count, 2);
  {
    // The claim lives as long as this optional, so the inner block sets how long the report is
    // held.
    std::optional<TClaimedReport> held = queue.Claim(reports[0].Name);
    ASSERT_TRUE(held);
    EXPECT_FALSE(queue.Claim(reports[0].Name)) << "a claim is exclusive";
    // Nobody may change a manifest that is held, so the same signature is stored as a new report.
    // That is the fifth one below, while the held report's count stays at 2.
    EXPECT_FALSE(Store(queue, Content(L"EAccessViolation|app.exe+10")).Counted)
        << "a report being uploaded is not counted up";
  }
  // The claim is a temporary here and is released again at the end of the statement.
  EXPECT_TRUE(queue.Claim(reports[0].Name)) << "a released claim can be taken again";
  reports = queue.Reports();
  EXPECT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].Manifest.Count, 2);
}

TEST_F(ReportQueue, LeftoversOfCrashedWritersGoAndNothingElse) {
  const TReportQueue queue(folder);
  const String guid = L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  const String staging = folder + L".tmp-" + guid + L"\\";
  CreateDirectoryW(staging.c_str(), nullptr);
  kwtest::WriteFileBytes(staging + L"upload.txt", "half");
  // The name is complete, with time, size 5 and guid, but the folder has no manifest. That is how
  // a removal that was interrupted looks.
  const String removal = folder + L"20250101-120000-000-5-1f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\\";
  CreateDirectoryW(removal.c_str(), nullptr);
  // Near misses of the two name patterns: an unrelated name, a temporary folder without a guid, a
  // report name without a guid, one without a size and one whose size is not a number. Clearing up
  // must match the whole pattern, or it would delete folders that belong to others.
  const String foreign[] = {
      folder + L"settings\\", folder + L".tmp-mine\\", folder + L"20250101-120000-000-not-a-guid\\",
      folder + L"20250101-120000-000-1f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\\",
      folder + L"20250101-120000-000-x-1f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\\"};
  for (const String& f : foreign) CreateDirectoryW(f.c_str(), nullptr);
  // Kept alive across the call to Reports, so that clearing up meets a temporary folder still in
  // use beside the abandoned one.
  std::unique_ptr<TKwLStagedReport> live = queue.Stage(Content());
  EXPECT_TRUE(queue.Reports().empty());
  EXPECT_FALSE(IsFolder(staging)) << "a crashed writer's report goes";
  EXPECT_FALSE(IsFolder(removal)) << "a report whose removal was cut short goes";
  EXPECT_TRUE(IsFolder(live->Folder())) << "a report being written stays";
  for (const String& f : foreign) EXPECT_TRUE(IsFolder(f)) << vcl::ToUtf8(f);
}

TEST_F(ReportQueue, ARejectedReportKeepsTheAnswerBesideIt) {
  const TReportQueue queue(folder);
  Store(queue, Content());
  const String name = queue.Reports().at(0).Name;
  std::optional<TClaimedReport> claimed = queue.Claim(name);
  ASSERT_TRUE(claimed);
  // An empty string means success. Reject also updates Folder in the claimed report, which is why
  // the paths below can be read through it.
  EXPECT_TRUE(queue.Reject(*claimed, "HTTP 400\r\n\r\nbad report").empty());
  EXPECT_EQ(claimed->Folder, folder + L"rejected\\" + name + L"\\");
  EXPECT_EQ(kwtest::ReadFileBytes(claimed->Folder + L"answer.txt"), "HTTP 400\r\n\r\nbad report");
  EXPECT_EQ(kwtest::ReadFileBytes(claimed->Folder + L"report\\report.txt"), "report text");
  EXPECT_TRUE(queue.Reports().empty());
}

TEST_F(ReportQueue, AtMostFiftyReportsTheOldestGoFirst) {
  const TReportQueue queue(folder);
  std::vector<String> names;
  for (int i = 0; i < 50; ++i) {
    const TQueueResult r = Store(queue, Content());
    ASSERT_TRUE(r.Dropped.empty()) << i;
    // The trailing backslash is cut off first, because ExtractFileName returns what follows the
    // last one and would give an empty name.
    names.push_back(vcl::ExtractFileName(r.Folder.substr(0, r.Folder.size() - 1)));
  }
  const TQueueResult last = Store(queue, Content());
  // The 51st report is stored first-come and pushes out one, the oldest, so names[1] leads the
  // list afterwards.
  EXPECT_EQ(last.Dropped, std::vector<String>{names[0]});
  const std::vector<TQueuedReport> reports = queue.Reports();
  ASSERT_EQ(reports.size(), 50u);
  EXPECT_EQ(reports[0].Name, names[1]);
}

TEST_F(ReportQueue, AtMostTwoHundredMegabytesTheOldestGoFirst) {
  const TReportQueue queue(folder);
  const std::int64_t part = std::int64_t{45} * 1024 * 1024;
  MakeFileOfSize(dir + L"big.dmp", part);
  TReportContent content = Content();
  // Replaces the text part, so a report's size is exactly that of the big file and the total below
  // can be compared exactly.
  content.Parts = {{L"upload_file_minidump", L"big.dmp", dir + L"big.dmp", {}}};
  std::vector<TQueueResult> results;
  for (int i = 0; i < 5; ++i) results.push_back(Store(queue, content));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(results[i].Dropped.empty()) << i;
  // Four reports are 180 MB and fit; the fifth makes 225 MB. Dropping the oldest brings the total
  // back to 180 MB, so one is enough.
  ASSERT_EQ(results[4].Dropped.size(), 1u) << "225 MB are more than 200";
  EXPECT_EQ(folder + results[4].Dropped[0] + L"\\", results[0].Folder);
  const std::vector<TQueuedReport> reports = queue.Reports();
  ASSERT_EQ(reports.size(), 4u);
  std::int64_t total = 0;
  for (const TQueuedReport& r : reports) total += r.Size;
  EXPECT_EQ(total, 4 * part);
  for (const TQueuedReport& r : reports) {
    // Remove takes a claimed report, so each is claimed first. This frees the 180 MB of real
    // copies on disk.
    std::optional<TClaimedReport> c = queue.Claim(r.Name);
    if (c) queue.Remove(*c);
  }
  DeleteFileW((dir + L"big.dmp").c_str());
}

TEST(QueueFolder, EmptyMeansAFolderNamedAfterTheProgramUnderLocalApplicationData) {
  kwlog::TKwLSendTo settings;
  wchar_t local[MAX_PATH] = L"";
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  // The last part is the name of the test executable, so renaming that program means changing this
  // line too.
  EXPECT_EQ(settings.QueueFolderPath(), String(local) + L"\\test_core_upload");
  settings.SetQueueFolder(L"reports");
  EXPECT_EQ(settings.QueueFolderPath(), vcl::ExpandFileName(L"reports"));
}

TEST_F(ReportQueue, AFolderThatCannotBeMadeIsNamed) {
  kwtest::WriteFileBytes(dir + L"plain-file", "x");
  // A folder cannot be made below a plain file, which makes the failure certain without touching
  // access rights.
  const String bad = dir + L"plain-file\\queue";
  try {
    TReportQueue queue(bad);
    ADD_FAILURE() << "no error";
  } catch (const vcl::EFCreateError& e) {
    // The message quotes the folder with the trailing backslash that the queue adds, although bad
    // was passed without one.
    EXPECT_NE(e.Message().find(L"\"" + bad + L"\\\""), String::npos) << vcl::ToUtf8(e.Message());
  }
}

}  // namespace
}  // namespace kwlog::upload
