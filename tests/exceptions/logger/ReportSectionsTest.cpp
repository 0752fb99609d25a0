/*
 * Compares the text that report sections are built from with literal strings, using hand-made
 * input so that no live system state decides a result. The cases run from the text of a single
 * section, through its wrapping as a plain line or an escaped XML element, to the assembly of a
 * whole report in the order of the section table. Frame and module lines are also parsed back,
 * which ties writer and parser to one format: a change of spacing, digit count or label has to be
 * made on both sides. The last cases cover the names of the files that belong to one report.
 */
#include "src/exceptions/ReportSections.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/DateTime.h"
#include "src/exceptions/ReportFiles.h"
#include "src/exceptions/LogErrorReport.h"

namespace kwlog {
namespace {

using vcl::String;

// Platform 1 goes by ranges of the minor version: 0 to 9 is 95, 10 to 89 is 98, 90 has its own
// name and 91 has none. The letter is compared after trimming and with case, so " B \r\n" selects
// OSR 2 while "b" does not. An unknown version of platform 1 or 2 keeps the build part alone, and
// any other platform gives an empty text. On platform 1 the high bits of the build are dropped
// (0x04000000 | 950 prints 950); on platform 2 the number prints as signed, so 0xFFFFFFFF becomes
// -1.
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
  // Several rows expect the same text, so the version is added to the message to tell which row
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(OSText(c.v), c.text) << c.v.PlatformId << "." << c.v.Major << "." << c.v.Minor;
  }
}

// Levels 3 to 6 have names. Everything outside them, on both sides, falls back to the decimal
// number, so a level of 0 still yields a text.
TEST(ProcessorFamily, NamedLevelsAndOthersAsNumbers) {
  const struct {
    std::uint32_t level;
    const wchar_t* text;
  } cases[] = {{3, L"80386"}, {4, L"80486"}, {5, L"Pentium"}, {6, L"Pentium Pro"},
               {0, L"0"},     {15, L"15"},   {25, L"25"},     {65535, L"65535"}};
  for (const auto& c : cases) EXPECT_EQ(ProcessorFamily(c.level), c.text) << c.level;
}

// The rate is the tick count divided by 500000: 1500000000 / 500000 = 3000.
TEST(ClockRateText, MegahertzFromLow32BitsOfTheTickDifference) {
  EXPECT_EQ(ClockRateText(1500000000ull), L"3000");
  // The upper half of the 64-bit difference is cut off first; what remains is 500000 ticks, hence
  // 1 and not 8590.
  EXPECT_EQ(ClockRateText((1ull << 32) + 500000ull), L"1");
  // The quotient is not rounded to whole megahertz: 1234567890 / 500000 = 2469.13578.
  EXPECT_EQ(ClockRateText(1234567890ull), L"2469.13578");
}

// The flag alone decides whether there is any text: when it is false, a filled-in unit and line
// are ignored. When it is true the text opens with a line break even if nothing was found. Unit
// and procedure lines each bring their own trailing break, the line number has none, and a number
// of 0 or -3 is left out.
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

// The parameters heading appears only when there are parameters. One that contains a blank stays
// whole on its line, without quotes, so "a b" cannot be mistaken for two.
TEST(ApplicationText, ParametersEachOnTheirOwnLine) {
  EXPECT_EQ(ApplicationText(L"C:\\app\\x.exe", L"X", {}),
            L"EXE file name: C:\\app\\x.exe\r\nApplication Title:X");
  EXPECT_EQ(ApplicationText(L"C:\\x.exe", L"My App", {L"-v", L"a b"}),
            L"EXE file name: C:\\x.exe\r\nApplication Title:My App\r\nParameters: \r\n-v\r\na b");
}

// Presence is told by the flags and not by empty strings. A form without a caption therefore still
// prints its comma and blank, and the line break between the two parts appears only when both are
// there.
TEST(ActiveControlText, FormAndControlWhenPresent) {
  EXPECT_EQ(ActiveControlText({}), L"");
  EXPECT_EQ(ActiveControlText({true, L"Form1", L"Main window", false, L""}),
            L"Active Form: Form1, Main window");
  EXPECT_EQ(ActiveControlText({false, L"", L"", true, L"Button1"}), L"Active Control: Button1");
  EXPECT_EQ(ActiveControlText({true, L"Form1", L"", true, L"Edit1"}),
            L"Active Form: Form1, \r\nActive Control: Edit1");
}

// The line break belongs to the computer line, so it stays when the user name is missing.
TEST(ComputerText, UserLineOnlyWithAUserName) {
  EXPECT_EQ(ComputerText(L"PC1", String(L"ann")), L"Computer: PC1\r\nUser Name: ann");
  EXPECT_EQ(ComputerText(L"", std::nullopt), L"Computer: \r\n");
}

TEST(MemoryText, SevenLinesInKilobytesAndTheLoad) {
  // Figures are bytes in the order of the output lines, and the last is a percentage. Division by
  // 1024 rounds down: 1025 gives 1, 1023 gives 0 and 5000 gives 4. The third figure comes to 2^32
  // Kb, which would be lost in 32-bit arithmetic.
  TKwMemoryFigures f{2048, 1025, 4096ull * 1024 * 1024 * 1024, 1023, 8192, 5000, 37};
  EXPECT_EQ(MemoryText(f),
            L"Total pagefile: 2 Kb\r\nAvailable pagefile: 1 Kb\r\n"
            L"Total virtual memory: 4294967296 Kb\r\nAvailable virtual memory: 0 Kb\r\n"
            L"Total memory: 8 Kb\r\nAvailable memory: 4 Kb\r\nMemory in use: 37%");
}

// Line breaks stand between adapters only, never after the last. An empty name keeps its label and
// the blank behind it.
TEST(VideoText, OneLinePerAdapter) {
  EXPECT_EQ(VideoText({}), L"");
  EXPECT_EQ(VideoText({{L"\\\\.\\DISPLAY1", L"Wine Adapter"}}),
            L"Device: \\\\.\\DISPLAY1  Name: Wine Adapter");
  EXPECT_EQ(VideoText({{L"D1", L"A"}, {L"D2", L""}}), L"Device: D1  Name: A\r\nDevice: D2  Name: ");
}

// An empty section gets no separator even when one is asked for; otherwise a section with nothing
// to say would leave a bare rule in the report.
TEST(Separated, SeparatorOnlyForNonEmptyTextSections) {
  EXPECT_EQ(Separated(L"x", true), L"======\r\nx");
  EXPECT_EQ(Separated(L"x", false), L"x");
  EXPECT_EQ(Separated(L"", true), L"");
}

// As plain text the tag is unused and the line starts with a break and ends with a blank. As XML
// the characters &, < and > are escaped, while line breaks inside a section pass through
// unchanged.
TEST(FormatSection, TextLineOrEscapedElement) {
  EXPECT_EQ(FormatSection(L"MESSAGE", L"Message: a < b & c > d", false),
            L"\r\nMessage: a < b & c > d ");
  EXPECT_EQ(FormatSection(L"MESSAGE", L"Message: a < b & c > d", true),
            L"\r\n    <MESSAGE>Message: a &lt; b &amp; c &gt; d</MESSAGE>");
  EXPECT_EQ(FormatSection(L"MACHINE", L"Computer: X\r\nUser Name: y", true),
            L"\r\n    <MACHINE>Computer: X\r\nUser Name: y</MACHINE>");
}

// The section table whole: one row per member, in the order the report takes them.
TEST(ReportSections, OneRowPerSectionInReportOrder) {
  const struct {
    TKwLFormat Section;
    const wchar_t* Tag;
  } rows[] = {{lfDate, L"DATE"},
              {lfTime, L"TIME"},
              {lfPhysAddress, L"ADDRESS"},
              {lfExceptionClassName, L"CLASSNAME"},
              {lfMessage, L"MESSAGE"},
              {lfSourceLine, L"LINE"},
              {lfCallStack, L"STACK"},
              {lfModules, L"MODULES"},
              {lfApplication, L"APPLICATION"},
              {lfActiveControl, L"CONTROL"},
              {lfComputerInfo, L"MACHINE"},
              {lfOSInfo, L"OS"},
              {lfCPUInfo, L"CPU"},
              {lfMemoryInfo, L"MEMORY"},
              {lfVideoCard, L"VIDEO"},
              {lfSeparator, L""}};
  const std::span<const TKwReportSection> table = ReportSections();
  // Fatal on a mismatch, because the loop below indexes rows by the size of the table.
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].Section, rows[i].Section) << i;
    EXPECT_EQ(String(table[i].Tag), rows[i].Tag) << i;
    // The lookup by section has to agree with the table, the separator's empty tag included.
    EXPECT_EQ(String(SectionTag(rows[i].Section)), rows[i].Tag) << i;
  }
  // These two have high numbers yet stand right after the source line in the report, so numeric
  // order and report order differ. Sorting the table by number would move them to the wrong place.
  EXPECT_EQ(lfCallStack, 14);
  EXPECT_EQ(lfModules, 15);
  // Both sections have to be asked for; the default mask leaves them out.
  EXPECT_FALSE(TKwLFormats::FromMask(KwDefaultFormatsMask).Contains(lfCallStack));
  EXPECT_FALSE(TKwLFormats::FromMask(KwDefaultFormatsMask).Contains(lfModules));
}

// A valid builder to put into the separator row, which has to be refused there.
String SomeText(const TKwReportContext&) { return L"x"; }

// What the compile-time check of a section table refuses.
TEST(ReportSections, TheTableCheckRefusesMissingDoubledOrMalformedRows) {
  const std::vector<TKwReportSection> real(ReportSections().begin(), ReportSections().end());
  // The unchanged table must pass, or the refusals below would prove nothing.
  EXPECT_TRUE(HoldsEachSectionOnce(real));
  // Each change is made to a fresh copy of the real rows, so a refusal comes from that one change.
  auto changed = [&](auto change) {
    std::vector<TKwReportSection> rows = real;
    change(rows);
    return HoldsEachSectionOnce(rows);
  };
  EXPECT_FALSE(changed([](auto& rows) { rows.pop_back(); }));
  // The row count is still right here, but the separator is missing and the first section stands
  // twice; counting rows would not notice.
  EXPECT_FALSE(changed([](auto& rows) { rows.back() = rows.front(); }));
  // Here every section is present and only the duplicate is wrong, so looking for missing sections
  // would not be enough.
  EXPECT_FALSE(changed([](auto& rows) { rows.push_back(rows.front()); }));
  // The separator is the last row. It must not have a text builder of this kind, whereas an
  // ordinary row must have both a tag and a builder, as the next two cases show.
  EXPECT_FALSE(changed([](auto& rows) { rows.back().Text = &SomeText; }));
  EXPECT_FALSE(changed([](auto& rows) { rows.front().Tag = L""; }));
  EXPECT_FALSE(changed([](auto& rows) { rows.front().Text = nullptr; }));
}

TEST(CallStackText, OneLinePerFrameWithWhatTheMapFound) {
  // A frame with both a note and an export name: the note is printed first, then module, export
  // name and the distance from it in unpadded hex.
  TKwStackFrame noMap{reinterpret_cast<const void*>(0x7B00), L"user32.dll", 0x4A1C2};
  noMap.Note = TKwMapNote::NoMap;
  noMap.ExportName = L"DispatchMessageW";
  noMap.ExportOffset = 0x1A;
  // The note keeps its default value, so no remark is printed, and an export offset of zero is
  // still written as +0x0.
  TKwStackFrame later{reinterpret_cast<const void*>(0x7C00), L"user32.dll", 0x4A000};
  later.ExportName = L"CallWindowProcW";
  TKwStackFrame otherBuild{reinterpret_cast<const void*>(0x9000), L"lib.dll", 0x10};
  otherBuild.Note = TKwMapNote::OtherBuild;
  const TKwStackFrame frames[] = {
      {reinterpret_cast<const void*>(0x1234), L"app.exe", 0x234, L"Units", L"Convert", 42},
      {reinterpret_cast<const void*>(0x2000), L"app.exe", 0x1000, L"", L"Proc(int, int)", 0},
      {reinterpret_cast<const void*>(0x7F00), L"lib.dll", 0x70},
      {reinterpret_cast<const void*>(0x10)},
      noMap,
      later,
      otherBuild,
  };
  // Addresses are padded to the pointer width. The expected strings hold the last five digits, so
  // 11 zeros go before them in a 64-bit build and 3 in a 32-bit one.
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
                address + L"00010\r\nFrame 4: " + address +
                L"07B00 user32.dll+0004A1C2 (no map) user32.dll!DispatchMessageW+0x1A"
                L"\r\nFrame 5: " +
                address +
                L"07C00 user32.dll+0004A000 user32.dll!CallWindowProcW+0x0"
                L"\r\nFrame 6: " +
                address + L"09000 lib.dll+00000010 (map of another build)");
  EXPECT_EQ(CallStackText({}), L"");
}

// Compares field by field for the round trip below. A field added to the frame must be added here
// too, or its loss in the text would go unnoticed.
bool SameFrame(const TKwStackFrame& a, const TKwStackFrame& b) {
  return a.Address == b.Address && a.Module == b.Module && a.Offset == b.Offset &&
         a.UnitName == b.UnitName && a.MethodName == b.MethodName && a.LineNumber == b.LineNumber &&
         a.Note == b.Note && a.ExportName == b.ExportName && a.ExportOffset == b.ExportOffset;
}

// kwmapresolve reads reports back: every frame a report writes parses to what it was made of.
TEST(ParseStackFrameLine, ReadsBackWhatStackFrameTextWrites) {
  auto frame = [](const wchar_t* module, std::uint32_t offset) {
    return TKwStackFrame{reinterpret_cast<const void*>(0x401234), module, offset};
  };
  // Awkward module parts: none at all, a plus sign inside the name, which rules out splitting at
  // the first plus, and a blank in the name together with the largest 32-bit offset.
  std::vector<TKwStackFrame> frames = {frame(L"", 0), frame(L"app.exe", 0x234),
                                       frame(L"a+b.dll", 0x1), frame(L"my app.exe", 0xFFFFFFFF)};
  TKwStackFrame named = frame(L"app.exe", 0x10);
  named.UnitName = L"Main";
  // The method name holds blanks, commas, colons and brackets, so the parser cannot end it at the
  // first of these; it has to reach up to the line number.
  named.MethodName = L"std::map<int, int>::at(int const&) [clone .cold]";
  named.LineNumber = 42;
  frames.push_back(named);
  // Without a unit the procedure follows the offset directly, which is a separate path for the
  // parser.
  named.UnitName.clear();
  frames.push_back(named);
  TKwStackFrame exported = frame(L"user32.dll", 0x4A1C2);
  exported.ExportName = L"DispatchMessageW";
  exported.ExportOffset = 0x1A;
  frames.push_back(exported);
  exported.Note = TKwMapNote::NoMap;
  frames.push_back(exported);
  exported.Note = TKwMapNote::OtherBuild;
  exported.ExportName = L"_ZN5kwlog3vcl8StrToIntERKNSt7__cxx1112basic_stringIwEE";
  frames.push_back(exported);
  // One and two digit indexes shift everything that follows them.
  for (int index : {0, 7, 63}) {
    for (const TKwStackFrame& f : frames) {
      const String text = StackFrameText(index, f);
      // Leading blanks and a trailing carriage return must be tolerated, as remains when CRLF text
      // is split at the line feed.
      std::optional<TKwFrameLine> parsed = ParseStackFrameLine(L"  " + text + L" \r");
      ASSERT_TRUE(parsed) << vcl::ToUtf8(text);
      EXPECT_EQ(parsed->Index, index);
      EXPECT_TRUE(SameFrame(parsed->Frame, f)) << vcl::ToUtf8(text);
    }
  }
}

// Each line breaks one rule: the index must be a number, the address hex, a module needs an offset
// of eight digits, an offset needs a module, and an export name needs its own offset. A line is
// refused whole instead of yielding a partial frame.
TEST(ParseStackFrameLine, OtherLinesAreNoFrames) {
  for (const wchar_t* line :
       {L"", L"Frame", L"Frame x: 00401000", L"Frame 1: 0040100G", L"Frame 1: 00401000 app.exe",
        L"Frame 1: 00401000 app.exe+123", L"Frame 1: 00401000 +00000010", L"Phys.addr: 00401000",
        L"Frame 1: 00401000 a.dll+00000010 a.dll!Name"})
    EXPECT_FALSE(ParseStackFrameLine(line)) << vcl::ToUtf8(line);
}

TEST(ModuleListText, OneLinePerModuleReadBackWhole) {
  // The first module fills every field and has blanks and brackets in its path. The second has no
  // version, so that label is left out, while a zero time stamp and checksum are still written as
  // eight digits.
  const TKwLoadedModule modules[] = {
      {reinterpret_cast<const void*>(0x400000), 0x4F000, 0x65A1B2C3, 0x8119AB, L"1.2.3.4",
       L"C:\\Program Files (x86)\\My App\\app.exe"},
      {reinterpret_cast<const void*>(0x7B000000), 0x1000, 0, 0, L"",
       L"C:\\windows\\system32\\a.dll"},
  };
  // The bases below fit in eight digits; a 64-bit build writes eight zeros before them.
  const String base = sizeof(void*) == 8 ? L"00000000" : L"";
  EXPECT_EQ(ModuleListText({std::begin(modules), std::end(modules)}),
            L"Base: " + base +
                L"00400000 Size: 0004F000 Linked: 65A1B2C3 Checksum: 008119AB Version: 1.2.3.4 "
                L"Path: C:\\Program Files (x86)\\My App\\app.exe\r\nBase: " +
                base +
                L"7B000000 Size: 00001000 Linked: 00000000 Checksum: 00000000 Path: "
                L"C:\\windows\\system32\\a.dll");
  EXPECT_EQ(ModuleListText({}), L"");
  for (const TKwLoadedModule& m : modules) {
    // The path stands last on the line, so it can contain blanks without quoting and still be read
    // back whole.
    std::optional<TKwLoadedModule> parsed = ParseModuleLine(ModuleLineText(m));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Base, m.Base);
    EXPECT_EQ(parsed->Size, m.Size);
    EXPECT_EQ(parsed->TimeStamp, m.TimeStamp);
    EXPECT_EQ(parsed->CheckSum, m.CheckSum);
    EXPECT_EQ(parsed->Version, m.Version);
    EXPECT_EQ(parsed->Path, m.Path);
  }
  // A size of four digits, a missing checksum, a missing path label and an empty path are each
  // refused; only the version is optional.
  for (const wchar_t* line :
       {L"Base: 00400000 Size: 1000 Linked: 00000000 Checksum: 00000000 Path: a.dll",
        L"Base: 00400000 Size: 00001000 Linked: 00000000 Path: a.dll",
        L"Base: 00400000 Size: 00001000 Linked: 00000000 Checksum: 00000000",
        L"Base: 00400000 Size: 00001000 Linked: 00000000 Checksum: 00000000 Path: ",
        L"Computer: X"})
    EXPECT_FALSE(ParseModuleLine(line)) << vcl::ToUtf8(line);
}

// Gives each section a short mark made of its number, such as s13 for the video card, so that an
// assembled report shows which sections were taken and in what order.
String NameOf(const TKwReportSection& row) { return String(L"s") + vcl::IntToStr(row.Section); }

String Assemble(TKwLFormats formats, bool xml) {
  return AssembleReport(ReportSections(), formats, xml, NameOf);
}

// The separator contributes its rule and an empty line after the last section, and no mark from
// the text callback.
TEST(AssembleReport, DefaultSectionsInTextFormatting) {
  EXPECT_EQ(Assemble(TKwLFormats::FromMask(KwDefaultFormatsMask), false),
            L"\r\ns0 \r\ns1 \r\ns2 \r\ns4 \r\ns7 \r\ns8 \r\ns9 \r\n======\r\n\r\n");
}

TEST(AssembleReport, WithoutSeparatorEndsWithOneLineBreak) {
  // The date comes first although it is named last: a set of formats carries no order, the table
  // does.
  EXPECT_EQ(Assemble({lfVideoCard, lfDate}, false), L"\r\ns0 \r\ns13 \r\n");
  // Even an empty selection ends with the closing line break in plain text.
  EXPECT_EQ(Assemble({}, false), L"\r\n");
}

TEST(AssembleReport, CallStackAndModulesFollowTheSourceLine) {
  EXPECT_EQ(Assemble({lfModules, lfCallStack, lfApplication, lfSourceLine, lfMessage}, false),
            L"\r\ns4 \r\ns6 \r\ns14 \r\ns15 \r\ns7 \r\n");
  // The callback returns raw text; escaping happens during assembly, so a builder that escaped its
  // own text would have it done twice.
  EXPECT_EQ(AssembleReport(ReportSections(), {lfCallStack, lfModules}, true,
                           [](const TKwReportSection&) { return String(L"a<b>&c"); }),
            L"\r\n    <STACK>a&lt;b&gt;&amp;c</STACK>\r\n    <MODULES>a&lt;b&gt;&amp;c</MODULES>");
}

TEST(AssembleReport, XmlHasElementsOnlyAndIgnoresTheSeparator) {
  EXPECT_EQ(Assemble({lfSeparator, lfExceptionClassName, lfSourceLine}, true),
            L"\r\n    <CLASSNAME>s3</CLASSNAME>\r\n    <LINE>s6</LINE>");
  // In XML there is no closing line break either, so a lone separator leaves nothing.
  EXPECT_EQ(Assemble({lfSeparator}, true), L"");
}

// A plain note ends with its line break and has none in front, the reverse of a section. The XML
// form has the break in front like any other element and is escaped the same way.
TEST(ReportNote, ALineOfItsOwnOrAnElement) {
  EXPECT_EQ(ReportNote(L"Minidump not written: disk full", false),
            L"Minidump not written: disk full\r\n");
  EXPECT_EQ(ReportNote(L"a<b", true), L"\r\n    <NOTE>a&lt;b</NOTE>");
}

// Every file of one report is named after the log and the moment, beside the log.
TEST(ReportFiles, NamedAfterTheLogAndTheMoment) {
  const vcl::TDateTime when = vcl::EncodeDate(2024, 1, 2) + vcl::EncodeTime(3, 4, 5, 6);
  // The folder name contains a dot as well, so the extension must be looked for in the file name
  // only. The side log keeps the log's extension, while the stored report goes into a folder of
  // its own, without one.
  const TKwReportFiles files = ReportFilesFor(L"C:\\logs.d\\app.xml", when);
  EXPECT_EQ(files.Stamp, L"20240102-030405-006");
  EXPECT_EQ(files.MiniDump, L"C:\\logs.d\\app-20240102-030405-006.dmp");
  EXPECT_EQ(files.SideLog, L"C:\\logs.d\\app-20240102-030405-006.xml");
  EXPECT_EQ(files.StoredReport, L"C:\\logs.d\\app-reports\\20240102-030405-006");
  // Half a day is added, so 03 becomes 15 in the stamp. A log name with neither folder nor
  // extension simply gets the stamp appended.
  EXPECT_EQ(ReportFilesFor(L"kwevents", when + 0.5).MiniDump, L"kwevents-20240102-150405-006.dmp");
}

}  // namespace
}  // namespace kwlog
