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
kwtest::TRunResult RunTool(const std::wstring& Args,
                           kwtest::TCapture Capture = kwtest::TCapture::StdErr) {
  // The program path is quoted because it may hold spaces. Args goes onto the command line as it
  // stands, so the tests quote their own paths with Q.
  kwtest::TRunResult run =
      kwtest::RunProcess(L"\"" + kwtest::WinPath(KW_FORMCONV_EXE) + L"\" " + Args, Capture);
  // A tool that did not start fails the test here without ending it: the caller still gets run,
  // and its own checks go on.
  EXPECT_TRUE(run.Started);
  return run;
}

// Adds the quotes and escapes nothing, so s must hold no quote and must not end in a backslash,
// which would turn the closing quote into a literal one.
std::wstring Q(const std::wstring& s) { return L"\"" + s + L"\""; }

struct FormConvTool : ::testing::Test {
  // The tests append file names straight to Dir, as in Dir + L"a.bin", so it has to end in a
  // separator for the files to land inside it.
  void SetUp() override { Dir = kwtest::ScratchDir(L"formconv"); }
  std::wstring Dir;
};

TEST_F(FormConvTool, ConvertsEitherWayWhateverTheInput) {
  std::wstring in = kwtest::SourcePath("tests/platform/filer/data/TestForm.dfm");
  std::string text = kwtest::ReadFileBytes(in);
  kwtest::TRunResult toBinary = RunTool(L"--to-binary " + Q(in) + L" " + Q(Dir + L"a.bin"));
  EXPECT_EQ(toBinary.ExitCode, 0U) << toBinary.Output;
  std::string binary = kwtest::ReadFileBytes(Dir + L"a.bin");
  // The library is the reference in both directions. The text that comes back is not compared with
  // TestForm.dfm itself, so that file need not be laid out as the writer would do it.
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
  // A refused input must leave no output file behind, not even an empty one.
  EXPECT_EQ(GetFileAttributesW((Dir + L"out.bin").c_str()), INVALID_FILE_ATTRIBUTES);

  std::wstring corrupt = Dir + L"corrupt.bin";
  // The data stops two bytes into the four-byte length of a 0x0C value. The literal is split
  // before the A because "\x01A" would be read as the single character 0x1A.
  kwtest::WriteFileBytes(corrupt, std::string("TPF0\x02TB\x01"
                                              "A\x01X\x0C\xFF\xFF",
                                              14));
  run = RunTool(L"--to-text " + Q(corrupt) + L" " + Q(Dir + L"out.txt"));
  EXPECT_EQ(run.ExitCode, 1U);
  EXPECT_EQ(run.Output.rfind(kwlog::vcl::ToUtf8(corrupt) + ":0: ", 0), 0U) << run.Output;
  // An input file that cannot be found counts as a failed conversion (1), not as wrong arguments
  // (2).
  EXPECT_EQ(RunTool(L"--to-text " + Q(Dir + L"missing.dfm") + L" " + Q(Dir + L"o")).ExitCode, 1U);
}

TEST_F(FormConvTool, RoundTripsComeBackUnchanged) {
  // A class name of 240 bytes or more used to give a binary the tool could not read.
  std::wstring text = Dir + L"long.dfm", binary = Dir + L"long.bin";
  // A length of 250 is 0xFA, and a byte with the high bits 0xF0 in front of a class name is also
  // how child flags are stored. The text is laid out as the writer does it, so it can be compared
  // byte for byte.
  kwtest::WriteFileBytes(text, "object A: " + std::string(250, 'T') + "\r\nend\r\n");
  // Each step reads the file the step before it wrote, so a failure has to stop the test here.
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
    // The block closes the file before the tool tries to open it.
    kwlog::vcl::TFileStream file(huge, kwlog::vcl::fmCreate);
    // 5 << 29 is 2,684,354,560 bytes, or 2.5 GiB. The shift is done in 64 bits because the result
    // does not fit a 32-bit int.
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
  // The message contains the input path, whose length depends on the scratch directory, so that
  // length is added to the limit.
  EXPECT_LT(run.Output.size(), 200U + kwlog::vcl::ToUtf8(unfit).size()) << run.Output;
  EXPECT_EQ(GetFileAttributesW((Dir + L"unfit.dfm").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FormConvTool, WrongArgumentsExitWithTwo) {
  std::wstring in = Q(kwtest::SourcePath("tests/platform/filer/data/TestForm.dfm"));
  // The order matters: cases[4], the mode of 20,000 letters, is used again after the loop. That
  // length still fits the 32,767 characters a Windows command line can hold.
  const std::wstring cases[] = {
      L"",
      L"--to-binary",
      L"--to-binary " + in,
      L"--to-xml " + in + L" " + Q(Dir + L"x"),
      L"--to-" + std::wstring(20000, L'q') + L" " + in + L" " + Q(Dir + L"x"),
      L"--to-text " + in + L" " + Q(Dir + L"x") + L" extra"};
  for (const std::wstring& args : cases) {
    kwtest::TRunResult run = RunTool(args);
    // The label is cut to 80 characters, or the long mode would flood the test log.
    EXPECT_EQ(run.ExitCode, 2U) << kwlog::vcl::ToUtf8(args.substr(0, 80));
    EXPECT_EQ(run.Output.rfind("kwformconv: ", 0), 0U) << run.Output.substr(0, 200);
    // This holds for the 20,000-letter mode too, so the tool has to shorten what it quotes. With
    // no line end at all, find returns npos and the check fails as well.
    EXPECT_LT(run.Output.find('\n'), 120U) << "the message is one short line";
    EXPECT_NE(run.Output.find("\nusage: kwformconv"), std::string::npos);
  }
  EXPECT_NE(RunTool(cases[4]).Output.find("unknown mode '--to-qqqq"), std::string::npos);
}

TEST_F(FormConvTool, HelpPrintsTheUsageOnStandardOutput) {
  // In the last case --help and x stand where IN and OUT belong, so the count of arguments is
  // right for a conversion; help still has to win.
  for (const wchar_t* args : {L"-h", L"--help", L"--to-text --help x"}) {
    kwtest::TRunResult run = RunTool(args, kwtest::TCapture::StdOut);
    EXPECT_EQ(run.ExitCode, 0U);
    EXPECT_EQ(run.Output.rfind("usage: kwformconv --to-binary IN OUT\r\n"
                               "       kwformconv --to-text IN OUT\r\n",
                               0),
              0U)
        << run.Output;
  }
}

// UTF-8 cannot carry a lone surrogate: such a string is stored as UTF-16 (vaWString) and
// comes back as it was; a surrogate pair stays UTF-8.
TEST_F(FormConvTool, LoneSurrogatesInStringsAreKeptAsUtf16) {
  // 55296 is 0xD800 and 56320 is 0xDC00, each half of a pair standing alone. 55357 and 56832 are
  // 0xD83D and 0xDE00, which together make U+1F600.
  const std::string text =
      "object A: TB\r\n  S = 'a'#55296'b'\r\n  T = #56320\r\n  U = #55357#56832\r\nend\r\n";
  kwtest::WriteFileBytes(Dir + L"s.dfm", text);
  kwtest::TRunResult run = RunTool(L"--to-binary " + Q(Dir + L"s.dfm") + L" " + Q(Dir + L"s.bin"));
  ASSERT_EQ(run.ExitCode, 0U) << run.Output;
  // S and T have type 0x12 and count UTF-16 units: 3 for a, 0xD800, b. U has type 0x14 and counts
  // bytes: 4 for F0 9F 98 80. The last two zeros end the properties and the children. The size 44
  // is given because the data holds zero bytes.
  const std::string binary(
      "TPF0\x02TB\x01"
      "A"
      "\x01S\x12\x03\0\0\0a\0\x00\xD8"
      "b\0"
      "\x01T\x12\x01\0\0\0\x00\xDC"
      "\x01U\x14\x04\0\0\0\xF0\x9F\x98\x80"
      "\0\0",
      44);
  EXPECT_EQ(kwtest::ReadFileBytes(Dir + L"s.bin"), binary);
  run = RunTool(L"--to-text " + Q(Dir + L"s.bin") + L" " + Q(Dir + L"back.dfm"));
  ASSERT_EQ(run.ExitCode, 0U) << run.Output;
  EXPECT_EQ(kwtest::ReadFileBytes(Dir + L"back.dfm"), text);
}

// What the binary format cannot carry is refused naming the line of text it stands on; what
// follows a binary form's root object is refused like text after the final "end".
TEST_F(FormConvTool, RefusedInputNamesItsPlace) {
  // Names are stored behind a one-byte length, so 300 characters cannot fit.
  const std::string name(300, 'P');
  std::string utf16 = "\xFF\xFE";
  // Writes UTF-16 with the low byte first, to match the FF FE mark: 'Y' becomes 59 00 and the lone
  // 0xD800 becomes 00 D8.
  for (wchar_t c : std::wstring(L"object A: TB\r\n  X = Y\xD800\r\nend\r\n"))
    utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  // A complete form of 11 bytes: signature 4, class name 3, name 2 and two end marks. An X
  // appended to it therefore stands at offset 11.
  const std::string form = kwlog::vcl::ObjectTextToBinary("object A: TB\r\nend\r\n");
  const struct {
    const char* Case;
    std::string Bytes;
    const wchar_t* Mode;
    std::string Says;
  } cases[] = {
      {"property name", "object A: TB\r\n  X = 1\r\n  " + name + " = 2\r\nend\r\n", L"--to-binary",
       ":3: Name too long for a form file: '" + name.substr(0, 60) + "...' (300 characters)\r\n"},
      {"class name", "object A: TB\r\n  X = 1\r\n  object C: T" + name + "\r\n  end\r\nend\r\n",
       L"--to-binary", ":3: Name too long for a form file: 'TPPP"},
      {"identifier", "object A: TB\r\n  X = 1\r\n\r\n  Y = " + name + "\r\nend\r\n", L"--to-binary",
       ":4: Name too long for a form file: 'PPP"},
      {"set element", "object A: TB\r\n  X = [a,\r\n    " + name + "]\r\nend\r\n", L"--to-binary",
       ":2: Name too long for a form file: 'PPP"},
      {"Null in a list", "object A: TB\r\n  L = (\r\n    1\r\n    Null)\r\nend\r\n", L"--to-binary",
       ":2: Null cannot be stored in a list\r\n"},
      {"lone surrogate in a name", utf16, L"--to-binary",
       ":2: Invalid identifier 'Y\xEF\xBF\xBD'\r\n"},
      {"bytes after the form", form + "X", L"--to-text",
       ":0: Data after the end of the form at offset " + std::to_string(form.size()) + "\r\n"},
      {"a form after the form", form + form, L"--to-binary",
       ":0: Data after the end of the form at offset " + std::to_string(form.size()) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The cases share both paths. An out.x left by one case would make the last check fail for the
    // cases after it too.
    const std::wstring in = Dir + L"in.dfm", out = Dir + L"out.x";
    kwtest::WriteFileBytes(in, c.Bytes);
    kwtest::TRunResult run = RunTool(std::wstring(c.Mode) + L" " + Q(in) + L" " + Q(out));
    EXPECT_EQ(run.ExitCode, 1U);
    EXPECT_EQ(run.Output.rfind(kwlog::vcl::ToUtf8(in) + c.Says, 0), 0U) << run.Output;
    EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // The counter-check: the same form with nothing after it converts.
  kwtest::WriteFileBytes(Dir + L"one.bin", form);
  EXPECT_EQ(RunTool(L"--to-text " + Q(Dir + L"one.bin") + L" " + Q(Dir + L"one.dfm")).ExitCode, 0U);
}

}  // namespace
}  // namespace filertest
