// kwpackage as a program on the real package DLL: its description and palette, a palette
// picture written as a file, and the statuses for files that are no package and for bad
// arguments.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace {

// Quotes keep a path with spaces together as one argument. Text that holds a quote or ends in a
// backslash would not survive this, so pass file paths, not folders with their closing backslash.
std::wstring Q(const std::wstring& s) { return L"\"" + s + L"\""; }

// Output holds the stream that Capture names, so a test of error messages must ask for StdErr.
kwtest::TRunResult RunTool(const std::wstring& Args,
                           kwtest::TCapture Capture = kwtest::TCapture::StdOut) {
  kwtest::TRunResult run =
      kwtest::RunProcess(Q(kwtest::WinPath(KW_PACKAGE_TOOL)) + L" " + Args, Capture);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a tool that did not start is
  // recorded as a failure and the caller goes on.
  EXPECT_TRUE(run.Started);
  return run;
}

// Already quoted, ready to be joined with further arguments.
const std::wstring kPackage = Q(kwtest::WinPath(KW_PACKAGE_DLL));

TEST(PackageTool, ListsTheDescriptionAndTheSevenComponentsInOrder) {
  kwtest::TRunResult run = RunTool(kPackage);
  EXPECT_EQ(run.ExitCode, 0U);
  // The whole output is compared, so an extra line, another order or a changed depth fails.
  EXPECT_EQ(run.Output,
            "Description: DeDideze: log component suite.\r\n"
            "Palette page: DeDideze\r\n"
            "  TKwExceptionLog: 24x24, 4 bits per pixel\r\n"
            "  TKwAppLog: 24x24, 4 bits per pixel\r\n"
            "  TKwDatasetLog: 24x24, 4 bits per pixel\r\n"
            "  TKwFileLog: 24x24, 4 bits per pixel\r\n"
            "  TKwNTEventLog: 24x24, 4 bits per pixel\r\n"
            "  TKwRegistryLog: 24x24, 4 bits per pixel\r\n"
            "  TKwLCheckProcessor: 24x24, 8 bits per pixel\r\n");
}

TEST(PackageTool, WritesAPalettePictureAsTheCommittedFile) {
  const std::wstring dir = kwtest::ScratchDir(L"kwpackage");
  // The class is found whatever its case, as the design environment finds its picture.
  for (const char* name : {"TKwLCheckProcessor", "tkwapplog"}) {
    SCOPED_TRACE(name);
    const std::wstring out = dir + kwlog::vcl::FromUtf8(name) + L".bmp";
    kwtest::TRunResult run =
        RunTool(kPackage + L" --bitmap " + kwlog::vcl::FromUtf8(name) + L" " + Q(out));
    EXPECT_EQ(run.ExitCode, 0U);
    // Writing a picture does not replace the listing; both come from the same run.
    EXPECT_NE(run.Output.find("Palette page: DeDideze"), std::string::npos);
    const std::string committed = kwtest::ReadFileBytes(
        kwtest::SourcePath("src/package/palette/" + std::string(name) + ".bmp"));
    // Without this, a committed file that read as empty would match an output that is empty too.
    ASSERT_FALSE(committed.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary bytes of both
    // pictures.
    EXPECT_TRUE(kwtest::ReadFileBytes(out) == committed);
  }
}

// Status 1 is for a package or class that cannot be used, status 2 for arguments that are wrong in
// themselves.
TEST(PackageTool, FilesThatAreNoPackageAndBadArgumentsFailNamingTheFault) {
  const std::wstring dir = kwtest::ScratchDir(L"kwpackage");
  kwtest::WriteFileBytes(dir + L"notes.dll", "not a program\r\n");
  // The path of the DLL without quotes, as the tool prints it in its message.
  const std::string messages = kwlog::vcl::ToUtf8(kwtest::WinPath(KW_NOT_PACKAGE_DLL));
  // Message is only the start of what is expected. The load failures stop after the colon, as the
  // reason that follows is not fixed here. In the last case the option is 2 + 20000 = 20002
  // characters long, of which the tool shows the first 60, the two dashes and 58 letters, before
  // the dots.
  const struct {
    std::wstring Args;
    unsigned long Status;
    std::string Message;
  } cases[] = {
      {Q(kwtest::WinPath(KW_NOT_PACKAGE_DLL)), 1,
       "kwpackage: " + messages + " is not a package: it exports no Register\r\n"},
      {Q(dir + L"notes.dll"), 1,
       "kwpackage: cannot load " + kwlog::vcl::ToUtf8(dir) + "notes.dll: "},
      {Q(dir + L"missing.dll"), 1,
       "kwpackage: cannot load " + kwlog::vcl::ToUtf8(dir) + "missing.dll: "},
      {kPackage + L" --bitmap TKwNoSuch " + Q(dir + L"x.bmp"), 1,
       "kwpackage: class TKwNoSuch is not on the package's palette\r\n"},
      {L"", 2,
       "kwpackage: no package named\r\nusage: kwpackage PACKAGE.dll [--bitmap CLASS FILE]\r\n"},
      {kPackage + L" --list", 2, "kwpackage: unknown option: --list\r\nusage: "},
      {kPackage + L" --bitmap TKwAppLog", 2, "kwpackage: --bitmap needs a class and a file\r\n"},
      {kPackage + L" " + kPackage, 2, "kwpackage: more than one package: "},
      {kPackage + L" --bitmap --list x.bmp", 2,
       "kwpackage: --bitmap needs a class and a file, not the option --list\r\nusage: "},
      {kPackage + L" --bitmap TKwAppLog -x", 2,
       "kwpackage: --bitmap needs a class and a file, not the option -x\r\n"},
      {kPackage + L" --" + std::wstring(20000, L'x'), 2,
       "kwpackage: unknown option: --" + std::string(58, 'x') + "... (20002 characters)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(c.Args));
    kwtest::TRunResult run = RunTool(c.Args, kwtest::TCapture::StdErr);
    EXPECT_EQ(run.ExitCode, c.Status);
    // Cutting the output to the length of Message makes this a test of its beginning; the full
    // output is shown on failure.
    EXPECT_EQ(run.Output.substr(0, c.Message.size()), c.Message) << run.Output;
    EXPECT_EQ(run.Output.find("%1"), std::string::npos) << run.Output;  // the file is filled in
  }
  // Only the case with the unknown class names this path, so the tool must find the class before
  // it creates the file.
  EXPECT_EQ(GetFileAttributesW((dir + L"x.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Help wins over a package named before it: the last arguments would otherwise print the listing.
TEST(PackageTool, HelpPrintsTheUsageOnStandardOutputAndLoadsNothing) {
  for (const std::wstring& args :
       {std::wstring(L"-h"), std::wstring(L"--help"), kPackage + L" --help"}) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(args));
    kwtest::TRunResult run = RunTool(args);
    EXPECT_EQ(run.ExitCode, 0U);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before the usage.
    EXPECT_EQ(run.Output.rfind("usage: kwpackage PACKAGE.dll [--bitmap CLASS FILE]\r\n", 0), 0U)
        << run.Output;
    EXPECT_EQ(run.Output.find("Palette page"), std::string::npos);
  }
}

}  // namespace
