#include "src/exceptions/ReportSections.h"

#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "src/exceptions/ReportFiles.h"

namespace kwlog {
namespace {

using vcl::String;

TEST(OSText, WholeNameTable) {
  const struct {
    TKwOSVersion v;
    const wchar_t* text;
  } cases[] = {
      {{1, 4, 0, 950, L"B"}, L"Microsoft Windows 95 OSR 2(build 950)"},
      {{1, 4, 9, 950, L" B \r\n"}, L"Microsoft Windows 95 OSR 2(build 950)"},
      {{1, 4, 0, 950, L"b"}, L"Microsoft Windows 95(build 950)"},
      {{1, 4, 0, 950, L"A"}, L"Microsoft Windows 95(build 950)"},
      {{1, 4, 10, 1998, L"A"}, L"Microsoft Windows 98 SE(build 1998)"},
      {{1, 4, 89, 1998, L" A"}, L"Microsoft Windows 98 SE(build 1998)"},
      {{1, 4, 10, 1998, L"B"}, L"Microsoft Windows 98(build 1998)"},
      {{1, 4, 90, 3000, L"A"}, L"Microsoft Winsows ME(build 3000)"},
      {{1, 4, 91, 3000, L""}, L"(build 3000)"},
      {{1, 4, 0, 0x04000000u | 950u, L""}, L"Microsoft Windows 95(build 950)"},
      {{2, 4, 0, 1381, L"Service Pack 6"}, L"Microsoft Windows NT 4.0(build 1381)"},
      {{2, 4, 7, 1381, L""}, L"Microsoft Windows NT 4.0(build 1381)"},
      {{2, 5, 0, 2195, L""}, L"Microsoft Windows 2000(build 2195)"},
      {{2, 5, 1, 2600, L""}, L"Microsoft Windows XP(build 2600)"},
      {{2, 5, 2, 3790, L""}, L"Microsoft Windows 2003(build 3790)"},
      {{2, 5, 3, 3790, L""}, L"(build 3790)"},
      {{2, 3, 51, 1057, L""}, L"(build 1057)"},
      {{2, 6, 1, 7601, L"Service Pack 1"}, L"(build 7601)"},
      {{2, 10, 0, 0xFFFFFFFFu, L""}, L"(build -1)"},
      {{0, 3, 1, 511, L""}, L""},
      {{3, 5, 1, 2600, L""}, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OSText(c.v), c.text) << c.v.PlatformId << "." << c.v.Major << "." << c.v.Minor;
  }
}

TEST(ProcessorFamily, NamedLevelsAndOthersAsNumbers) {
  const struct {
    std::uint32_t level;
    const wchar_t* text;
  } cases[] = {{3, L"80386"}, {4, L"80486"}, {5, L"Pentium"}, {6, L"Pentium Pro"},
               {0, L"0"},     {15, L"15"},   {25, L"25"},     {65535, L"65535"}};
  for (const auto& c : cases) EXPECT_EQ(ProcessorFamily(c.level), c.text) << c.level;
}

TEST(ClockRateText, MegahertzFromLow32BitsOfTheTickDifference) {
  EXPECT_EQ(ClockRateText(1500000000ull), L"3000");
  EXPECT_EQ(ClockRateText((1ull << 32) + 500000ull), L"1");
  EXPECT_EQ(ClockRateText(1234567890ull), L"2469.13578");
}

TEST(SourceLocationText, ShowsOnlyWhatTheAnalysisFound) {
  const struct {
    TKwSourceLocation loc;
    const wchar_t* text;
  } cases[] = {
      {{false, L"Main", L"Run", 42}, L""},
      {{true, L"", L"", 0}, L"\r\n"},
      {{true, L"Main", L"TForm1.Click", 42},
       L"\r\nUnit: Main\r\nProcedure: TForm1.Click\r\nLine No: 42"},
      {{true, L"Main", L"TForm1.Click", 0}, L"\r\nUnit: Main\r\nProcedure: TForm1.Click\r\n"},
      {{true, L"Main", L"", -3}, L"\r\nUnit: Main\r\n"},
      {{true, L"", L"", 7}, L"\r\nLine No: 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceLocationText(c.loc), c.text);
}

TEST(ApplicationText, ParametersEachOnTheirOwnLine) {
  EXPECT_EQ(ApplicationText(L"C:\\app\\x.exe", L"X", {}),
            L"EXE file name: C:\\app\\x.exe\r\nApplication Title:X");
  EXPECT_EQ(ApplicationText(L"C:\\x.exe", L"My App", {L"-v", L"a b"}),
            L"EXE file name: C:\\x.exe\r\nApplication Title:My App\r\nParameters: \r\n-v\r\na b");
}

TEST(ActiveControlText, FormAndControlWhenPresent) {
  EXPECT_EQ(ActiveControlText({}), L"");
  EXPECT_EQ(ActiveControlText({true, L"Form1", L"Main window", false, L""}),
            L"Active Form: Form1, Main window");
  EXPECT_EQ(ActiveControlText({false, L"", L"", true, L"Button1"}), L"Active Control: Button1");
  EXPECT_EQ(ActiveControlText({true, L"Form1", L"", true, L"Edit1"}),
            L"Active Form: Form1, \r\nActive Control: Edit1");
}

TEST(ComputerText, UserLineOnlyWithAUserName) {
  EXPECT_EQ(ComputerText(L"PC1", String(L"ann")), L"Computer: PC1\r\nUser Name: ann");
  EXPECT_EQ(ComputerText(L"", std::nullopt), L"Computer: \r\n");
}

TEST(MemoryText, SevenLinesInKilobytesAndTheLoad) {
  TKwMemoryFigures f{2048, 1025, 4096ull * 1024 * 1024 * 1024, 1023, 8192, 5000, 37};
  EXPECT_EQ(MemoryText(f),
            L"Total pagefile: 2 Kb\r\nAvailable pagefile: 1 Kb\r\n"
            L"Total virtual memory: 4294967296 Kb\r\nAvailable virtual memory: 0 Kb\r\n"
            L"Total memory: 8 Kb\r\nAvailable memory: 4 Kb\r\nMemory in use: 37%");
}

TEST(VideoText, OneLinePerAdapter) {
  EXPECT_EQ(VideoText({}), L"");
  EXPECT_EQ(VideoText({{L"\\\\.\\DISPLAY1", L"Wine Adapter"}}),
            L"Device: \\\\.\\DISPLAY1  Name: Wine Adapter");
  EXPECT_EQ(VideoText({{L"D1", L"A"}, {L"D2", L""}}), L"Device: D1  Name: A\r\nDevice: D2  Name: ");
}

TEST(Separated, SeparatorOnlyForNonEmptyTextSections) {
  EXPECT_EQ(Separated(L"x", true), L"======\r\nx");
  EXPECT_EQ(Separated(L"x", false), L"x");
  EXPECT_EQ(Separated(L"", true), L"");
}

TEST(FormatSection, TextLineOrEscapedElement) {
  EXPECT_EQ(FormatSection(lfMessage, L"Message: a < b & c > d", false),
            L"\r\nMessage: a < b & c > d ");
  EXPECT_EQ(FormatSection(lfMessage, L"Message: a < b & c > d", true),
            L"\r\n    <MESSAGE>Message: a &lt; b &amp; c &gt; d</MESSAGE>");
  EXPECT_EQ(FormatSection(lfComputerInfo, L"Computer: X\r\nUser Name: y", true),
            L"\r\n    <MACHINE>Computer: X\r\nUser Name: y</MACHINE>");
}

TEST(SectionTag, EveryReportSection) {
  const wchar_t* tags[] = {L"DATE", L"TIME", L"ADDRESS",     L"CLASSNAME", L"MESSAGE",
                           L"",     L"LINE", L"APPLICATION", L"CONTROL",   L"MACHINE",
                           L"OS",   L"CPU",  L"MEMORY",      L"VIDEO",     L"STACK"};
  for (unsigned i = 0; i <= lfCallStack; ++i) EXPECT_EQ(String(SectionTag(TKwLFormat(i))), tags[i]);
  EXPECT_EQ(lfCallStack, 14);
  EXPECT_FALSE(TKwLFormats::FromMask(KwDefaultFormatsMask).Contains(lfCallStack));
}

TEST(CallStackText, OneLinePerFrameWithWhatTheMapFound) {
  const TKwStackFrame frames[] = {
      {reinterpret_cast<const void*>(0x1234), L"app.exe", 0x234, L"Units", L"Convert", 42},
      {reinterpret_cast<const void*>(0x2000), L"app.exe", 0x1000, L"", L"Proc(int, int)", 0},
      {reinterpret_cast<const void*>(0x7F00), L"lib.dll", 0x70},
      {reinterpret_cast<const void*>(0x10)},
  };
  const String address = sizeof(void*) == 8 ? L"00000000000" : L"000";
  EXPECT_EQ(CallStackText({std::begin(frames), std::end(frames)}),
            L"Frame 0: " + address +
                L"01234 app.exe+00000234 Unit: Units Procedure: Convert Line No: 42"
                L"\r\nFrame 1: " +
                address +
                L"02000 app.exe+00001000 Procedure: Proc(int, int)"
                L"\r\nFrame 2: " +
                address +
                L"07F00 lib.dll+00000070"
                L"\r\nFrame 3: " +
                address + L"00010");
  EXPECT_EQ(CallStackText({}), L"");
}

String NameOf(TKwLFormat f) { return String(L"s") + vcl::IntToStr(f); }

TEST(AssembleReport, DefaultSectionsInTextFormatting) {
  EXPECT_EQ(AssembleReport(TKwLFormats::FromMask(KwDefaultFormatsMask), false, NameOf),
            L"\r\ns0 \r\ns1 \r\ns2 \r\ns4 \r\ns7 \r\ns8 \r\ns9 \r\n======\r\n\r\n");
}

TEST(AssembleReport, WithoutSeparatorEndsWithOneLineBreak) {
  EXPECT_EQ(AssembleReport({lfVideoCard, lfDate}, false, NameOf), L"\r\ns0 \r\ns13 \r\n");
  EXPECT_EQ(AssembleReport({}, false, NameOf), L"\r\n");
}

TEST(AssembleReport, CallStackFollowsTheSourceLine) {
  EXPECT_EQ(AssembleReport({lfCallStack, lfApplication, lfSourceLine, lfMessage}, false, NameOf),
            L"\r\ns4 \r\ns6 \r\ns14 \r\ns7 \r\n");
  EXPECT_EQ(AssembleReport({lfCallStack}, true, [](TKwLFormat) { return String(L"a<b>&c"); }),
            L"\r\n    <STACK>a&lt;b&gt;&amp;c</STACK>");
}

TEST(AssembleReport, XmlHasElementsOnlyAndIgnoresTheSeparator) {
  EXPECT_EQ(AssembleReport({lfSeparator, lfExceptionClassName, lfSourceLine}, true, NameOf),
            L"\r\n    <CLASSNAME>s3</CLASSNAME>\r\n    <LINE>s6</LINE>");
  EXPECT_EQ(AssembleReport({lfSeparator}, true, NameOf), L"");
}

TEST(ReportNote, ALineOfItsOwnOrAnElement) {
  EXPECT_EQ(ReportNote(L"Minidump not written: disk full", false),
            L"Minidump not written: disk full\r\n");
  EXPECT_EQ(ReportNote(L"a<b", true), L"\r\n    <NOTE>a&lt;b</NOTE>");
}

// Every file of one report is named after the log and the moment, beside the log.
TEST(ReportFiles, NamedAfterTheLogAndTheMoment) {
  const vcl::TDateTime when = vcl::EncodeDate(2024, 1, 2) + vcl::EncodeTime(3, 4, 5, 6);
  const TKwReportFiles files = ReportFilesFor(L"C:\\logs.d\\app.xml", when);
  EXPECT_EQ(files.Stamp, L"20240102-030405-006");
  EXPECT_EQ(files.MiniDump, L"C:\\logs.d\\app-20240102-030405-006.dmp");
  EXPECT_EQ(files.SideLog, L"C:\\logs.d\\app-20240102-030405-006.xml");
  EXPECT_EQ(files.StoredReport, L"C:\\logs.d\\app-reports\\20240102-030405-006");
  EXPECT_EQ(ReportFilesFor(L"kwevents", when + 0.5).MiniDump, L"kwevents-20240102-150405-006.dmp");
}

}  // namespace
}  // namespace kwlog
