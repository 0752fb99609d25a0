// Minidumps beside the reports of crashapp.exe, and the stored reports of the crashes that
// end the process. The dumps' contents are read back on Linux by check_minidumps.py (a
// real dump reader), from the list this test leaves in minidumps.txt.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tests/exceptions/crash/CrashTestSupport.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using test::TCrashRun;
using vcl::String;

// The stamp of a file named crash-<stamp>.dmp.
String StampOf(const String& Dump) {
  const String name = vcl::ExtractFileName(Dump);
  // Drops the 6 characters of "crash-" and the 4 of ".dmp": crash-A1.dmp has 12, so substr(6, 2)
  // gives "A1". A name shorter than 10 would wrap the count, so pass only names that matched
  // crash-*.dmp.
  return name.substr(6, name.size() - 6 - 4);
}

TEST(MiniDump, BesideEveryReportWithTheStoredReportOfACrash) {
  struct TCase {
    const char* Kind;
    const char* Place;
    const wchar_t* Options;
    // Whether crash-reports must hold a copy of the report; the run that reports in the message
    // loop must leave that folder empty.
    bool Stored;
  };
  const TCase cases[] = {
      {"nullwrite", "stdthread", L"--dump normal", true},
      {"systemfault", "createthread", L"--dump normal", true},
      {"runtime", "loop", L"--dump normal", false},
      {"apperror", "main", L"--dump data", true},
  };
  std::vector<std::unique_ptr<TCrashRun>> runs;
  // The constructor starts the process, so all the runs go side by side before the first Finish
  // waits.
  for (const TCase& c : cases)
    runs.push_back(std::make_unique<TCrashRun>(c.Kind, c.Place, c.Options));
  for (auto& run : runs) run->Finish();
  // Binary mode keeps each line end a bare '\n' for the reader on Linux.
  std::ofstream manifest("minidumps.txt", std::ios::binary);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCrashRun& run = *runs[i];
    SCOPED_TRACE(run.Name());
    const String log = run.Log();
    // A failed ASSERT leaves the whole test, so this run and those after it get no line in the
    // manifest.
    ASSERT_EQ(test::Reports(log), 1u) << vcl::ToUtf8(log);
    EXPECT_FALSE(test::Has(log, L"Minidump not written"));
    const std::vector<String> dumps = run.Files(L"crash-*.dmp");
    ASSERT_EQ(dumps.size(), 1u);
    const std::string dump = kwtest::ReadFileBytes(dumps[0]);
    // Minidump files begin with this signature; an empty file fails the comparison without
    // throwing.
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    const std::vector<String> stored = run.Files(L"crash-reports\\*");
    if (cases[i].Stored) {
      // The stored folder is named by the dump's stamp, which ties the two together.
      const String folder = run.Folder() + L"crash-reports\\" + StampOf(dumps[0]) + L"\\";
      EXPECT_EQ(test::ReadText(folder + L"report.txt"), log);
      // With a single report in the log, report.txt and the copied log must both equal it.
      EXPECT_EQ(test::ReadText(folder + L"crash.log"), log);
      EXPECT_EQ(kwtest::ReadFileBytes(folder + vcl::ExtractFileName(dumps[0])), dump);
      EXPECT_TRUE(run.Files(L"crash-reports\\*.tmp").empty());
    } else {
      EXPECT_TRUE(stored.empty());
    }
    manifest << vcl::ToUtf8(dumps[0]) << '\t' << vcl::ToUtf8(run.LogFile()) << '\n';
  }
}

TEST(MiniDump, OneThatCannotBeWrittenLeavesTheReportWholeAndSaysWhy) {
  TCrashRun run("nullwrite", "stdthread", L"--dump normal --no-dbghelp");
  run.Finish();
  const String log = run.Log();
  EXPECT_EQ(test::Reports(log), 1u);
  EXPECT_TRUE(
      test::Has(log, test::SourceLines(L"(anonymous namespace)::NullWrite()", "nullwrite")));
  // The note follows the report's closing rule and a blank line, outside the report itself.
  EXPECT_TRUE(test::Has(
      log, L"======\r\n\r\nMinidump not written: kwnodbghelp.dll could not be loaded\r\n"))
      << vcl::ToUtf8(log);
  EXPECT_TRUE(run.Files(L"crash-*.dmp").empty());
}

}  // namespace
}  // namespace kwlog
