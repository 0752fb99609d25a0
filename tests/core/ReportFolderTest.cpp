// The one writer of report folders: nothing under the final name until the rename, what a
// folder that never got there leaves behind, and the refusals that keep other folders whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/Exceptions.h"
#include "src/core/ReportFolder.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using kwtest::ReadFileBytes;
using vcl::String;

// True for a file and for a folder alike.
bool Exists(const String& Path) {
  return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns the message of the EFCreateError that Step raises; an exception of another type passes
// through to the test. The text for no exception contains none of the names the callers search
// for, so a missing refusal fails their checks too.
String FailureOf(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const vcl::EFCreateError& e) {
    return e.Message();
  }
  return L"(nothing raised)";
}

class ReportFolder : public ::testing::Test {
 protected:
  void SetUp() override { dir = kwtest::ScratchDir(L"reportfolder"); }
  String dir;
};

// Write and Copy fill the .tmp folder, Commit renames it, and the checks behind the inner block
// run after the destructor, which must leave a committed folder alone.
TEST_F(ReportFolder, AppearsUnderItsFinalNameOnlyWholeAndStays) {
  kwtest::WriteFileBytes(dir + L"app.log", "the log");
  // The test makes neither "new" nor "parents", so TReportFolder has to create them.
  const String final = dir + L"new\\parents\\report";
  {
    TReportFolder folder(final + L".tmp");
    EXPECT_EQ(folder.Path(), final + L".tmp\\");
    EXPECT_EQ(folder.Write(L"report.txt", "text"), final + L".tmp\\report.txt");
    // The length is given because the bytes start with a zero, at which a plain C string would end
    // empty. The subfolder "part" comes into being with this write.
    folder.Write(L"part\\first.bin", std::string("\0\1", 2));
    folder.Copy(dir + L"app.log", L"part\\app.log");
    EXPECT_FALSE(Exists(final)) << "nothing under the final name before the rename";
    folder.Commit(final);
    EXPECT_TRUE(folder.Committed());
    // Path follows the rename, so a path taken before Commit no longer leads to the file.
    EXPECT_EQ(folder.Path(), final + L"\\");
  }
  EXPECT_FALSE(Exists(final + L".tmp"));
  EXPECT_EQ(ReadFileBytes(final + L"\\report.txt"), "text");
  EXPECT_EQ(ReadFileBytes(final + L"\\part\\first.bin"), std::string("\0\1", 2));
  EXPECT_EQ(ReadFileBytes(final + L"\\part\\app.log"), "the log");
}

TEST_F(ReportFolder, OneNeverCommittedGoesWithAllItHolds) {
  {
    TReportFolder folder(dir + L"report.tmp");
    const String kept = folder.Write(L"part\\readonly.txt", "x");
    // Windows refuses to delete a read-only file, so the destructor has to lift the attribute
    // before the folder can go.
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY);
    folder.Write(L"report.txt", "text");
  }
  EXPECT_FALSE(Exists(dir + L"report.tmp"));
}

// A refusal names what could not be made and leaves every folder that was there as it was.
TEST_F(ReportFolder, RefusesToWriteOverAnything) {
  CreateDirectoryW((dir + L"taken").c_str(), nullptr);
  kwtest::WriteFileBytes(dir + L"taken\\report.txt", "earlier");
  // The constructor raises, so no object exists whose destructor could remove the folder that was
  // already there.
  EXPECT_NE(FailureOf([&] { TReportFolder folder(dir + L"taken"); }).find(dir + L"taken"),
            String::npos);
  EXPECT_EQ(ReadFileBytes(dir + L"taken\\report.txt"), "earlier");
  {
    TReportFolder folder(dir + L"second.tmp");
    folder.Write(L"report.txt", "second");
    // The second write under the same name must fail without touching the first; the content is
    // read back below.
    EXPECT_NE(FailureOf([&] { folder.Write(L"report.txt", "again"); }).find(L"report.txt"),
              String::npos);
    // After a refused Commit the folder stays uncommitted under its .tmp name with its files
    // intact, and the end of the block removes it.
    EXPECT_NE(FailureOf([&] { folder.Commit(dir + L"taken"); }).find(dir + L"taken"), String::npos);
    EXPECT_FALSE(folder.Committed());
    EXPECT_EQ(ReadFileBytes(folder.Path() + L"report.txt"), "second");
  }
  EXPECT_FALSE(Exists(dir + L"second.tmp"));
  EXPECT_EQ(ReadFileBytes(dir + L"taken\\report.txt"), "earlier");
}

}  // namespace
}  // namespace kwlog
