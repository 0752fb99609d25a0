// kwformconv end to end: conversions, malformed input and wrong arguments.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/classes/Streams.h"
#include "platform/filer/FormTree.h"
#include "platform/rtl/Strings.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace filertest {
namespace {

using kwlog::vcl::String;

// Runs kwformconv with Args and collects what it writes to standard error.
kwtest::TRunResult RunTool(const std::wstring& Args) {
  kwtest::TRunResult run = kwtest::RunProcess(
      L"\"" + kwtest::WinPath(KW_FORMCONV_EXE) + L"\" " + Args, kwtest::TCapture::StdErr);
  EXPECT_TRUE(run.Started);
  return run;
}

std::wstring Q(const std::wstring& s) { return L"\"" + s + L"\""; }

struct FormConvTool : ::testing::Test {
  void SetUp() override { Dir = kwtest::ScratchDir(L"formconv"); }
  std::wstring Dir;
};

TEST_F(FormConvTool, ConvertsEitherWayWhateverTheInput) {
  std::wstring in = kwtest::SourcePath("tests/platform/filer/data/TestForm.dfm");
  std::string text = kwtest::ReadFileBytes(in);
  kwtest::TRunResult toBinary = RunTool(L"--to-binary " + Q(in) + L" " + Q(Dir + L"a.bin"));
  EXPECT_EQ(toBinary.ExitCode, 0U) << toBinary.Output;
  std::string binary = kwtest::ReadFileBytes(Dir + L"a.bin");
  EXPECT_EQ(binary, kwlog::vcl::ObjectTextToBinary(text));
  kwtest::TRunResult toText = RunTool(L"--to-text " + Q(Dir + L"a.bin") + L" " + Q(Dir + L"a.txt"));
  EXPECT_EQ(toText.ExitCode, 0U) << toText.Output;
  EXPECT_EQ(kwtest::ReadFileBytes(Dir + L"a.txt"), kwlog::vcl::ObjectBinaryToText(binary));
  // The format is recognised by its signature: binary in, binary out works too.
  EXPECT_EQ(RunTool(L"--to-binary " + Q(Dir + L"a.bin") + L" " + Q(Dir + L"b.bin")).ExitCode, 0U);
  EXPECT_EQ(kwtest::ReadFileBytes(Dir + L"b.bin"), binary);
}

TEST_F(FormConvTool, MalformedInputExitsWithOneAndTheLine) {
  std::wstring bad = Dir + L"bad.dfm";
  kwtest::WriteFileBytes(bad, "object A: TB\r\n  X = 1\r\n  Y = 'open\r\nend\r\n");
  kwtest::TRunResult run = RunTool(L"--to-binary " + Q(bad) + L" " + Q(Dir + L"out.bin"));
  EXPECT_EQ(run.ExitCode, 1U);
  EXPECT_EQ(run.Output,
            kwlog::vcl::ToUtf8(bad) + ":3: Unterminated string\r\n");  // a text-mode stream
  EXPECT_EQ(GetFileAttributesW((Dir + L"out.bin").c_str()), INVALID_FILE_ATTRIBUTES);

  std::wstring corrupt = Dir + L"corrupt.bin";
  kwtest::WriteFileBytes(corrupt, std::string("TPF0\x02TB\x01"
                                              "A\x01X\x0C\xFF\xFF",
                                              14));
  run = RunTool(L"--to-text " + Q(corrupt) + L" " + Q(Dir + L"out.txt"));
  EXPECT_EQ(run.ExitCode, 1U);
  EXPECT_EQ(run.Output.rfind(kwlog::vcl::ToUtf8(corrupt) + ":0: ", 0), 0U) << run.Output;
  EXPECT_EQ(RunTool(L"--to-text " + Q(Dir + L"missing.dfm") + L" " + Q(Dir + L"o")).ExitCode, 1U);
}

TEST_F(FormConvTool, RoundTripsComeBackUnchanged) {
  // A class name of 240 bytes or more used to give a binary the tool could not read.
  std::wstring text = Dir + L"long.dfm", binary = Dir + L"long.bin";
  kwtest::WriteFileBytes(text, "object A: " + std::string(250, 'T') + "\r\nend\r\n");
  ASSERT_EQ(RunTool(L"--to-binary " + Q(text) + L" " + Q(binary)).ExitCode, 0U);
  ASSERT_EQ(RunTool(L"--to-text " + Q(binary) + L" " + Q(Dir + L"back.dfm")).ExitCode, 0U);
  ASSERT_EQ(RunTool(L"--to-binary " + Q(Dir + L"back.dfm") + L" " + Q(Dir + L"back.bin")).ExitCode,
            0U);
  EXPECT_EQ(kwtest::ReadFileBytes(Dir + L"back.dfm"), kwtest::ReadFileBytes(text));
  EXPECT_EQ(kwtest::ReadFileBytes(Dir + L"back.bin"), kwtest::ReadFileBytes(binary));
}

TEST_F(FormConvTool, InputsTooLargeOrUnfitAreRefusedWithAShortMessage) {
  // A sparse file: over 2 GiB long, next to nothing on disk.
  std::wstring huge = Dir + L"huge.dfm";
  {
    kwlog::vcl::TFileStream file(huge, kwlog::vcl::fmCreate);
    file.SetSize(std::int64_t{5} << 29);
  }
  kwtest::TRunResult run = RunTool(L"--to-binary " + Q(huge) + L" " + Q(Dir + L"huge.bin"));
  EXPECT_EQ(run.ExitCode, 1U) << run.Output;
  EXPECT_NE(run.Output.find("huge.dfm"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("too large"), std::string::npos) << run.Output;
  EXPECT_EQ(GetFileAttributesW((Dir + L"huge.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(huge.c_str());

  // A property name the text format cannot carry, 255 bytes long: shown shortened.
  std::wstring unfit = Dir + L"unfit.bin";
  kwtest::WriteFileBytes(unfit, std::string("TPF0\x02TB\x01"
                                            "A\xFF",
                                            9) +
                                    std::string(255, '=') + std::string("\x08\x00\x00", 3));
  run = RunTool(L"--to-text " + Q(unfit) + L" " + Q(Dir + L"unfit.dfm"));
  EXPECT_EQ(run.ExitCode, 1U) << run.Output;
  EXPECT_NE(run.Output.find("Invalid property name '===="), std::string::npos) << run.Output;
  EXPECT_LT(run.Output.size(), 200U + kwlog::vcl::ToUtf8(unfit).size()) << run.Output;
  EXPECT_EQ(GetFileAttributesW((Dir + L"unfit.dfm").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FormConvTool, WrongArgumentsExitWithTwo) {
  std::wstring in = Q(kwtest::SourcePath("tests/platform/filer/data/TestForm.dfm"));
  const std::wstring cases[] = {L"", L"--to-binary", L"--to-binary " + in,
                                L"--to-xml " + in + L" " + Q(Dir + L"x"),
                                L"--to-text " + in + L" " + Q(Dir + L"x") + L" extra"};
  for (const std::wstring& args : cases) {
    kwtest::TRunResult run = RunTool(args);
    EXPECT_EQ(run.ExitCode, 2U) << kwlog::vcl::ToUtf8(args);
    EXPECT_NE(run.Output.find("usage: kwformconv"), std::string::npos);
  }
}

}  // namespace
}  // namespace filertest
