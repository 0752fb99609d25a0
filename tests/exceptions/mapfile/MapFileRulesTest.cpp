// The reading rules of the analysis, pinned on one hand-written map whose lines each carry
// one rule: unreadable fields, lines without a unit, blank and odd lines in the publics,
// unsorted line entries and a unit name that occurs in an earlier block header.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/classes/StringList.h"
#include "src/exceptions/KwMapFile.h"
#include "tests/exceptions/mapfile/MapFileTestSupport.h"

namespace {

using kwlog::TKwMapFile;

const std::string kRulesMap = kwtest::MapText({
    "",
    " Start         Length     Name                   Class",
    " 0001:00000000 00003000H .text                   CODE",
    "",
    "Detailed map of segments",
    "",
    " 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=System   ACBP=A9",
    " 0001:00000100 0000XY00 C=CODE     S=.text    G=(none)   M=Broken   ACBP=A9",
    "",
    " 0001:00000200 00000100 C=CODE     S=.text    G=(none)   M=Forms    ACBP=A9",
    " 0001:00000300 00000100 C=CODE     S=.text    G=(none)   ACBP=A9",
    " 0001:00000400 00000100 C=CODE     S=.text    G=(none)   M=FormsExt ACBP=A9",
    " 0001:00000a00 00000100 C=CODE     S=.text    G=(none)   M=Lower    ACBP=A9",
    " 0001:00000B00 00000100 C=CODE     S=.text    G=(none)   M=Tight1ACBP=A9",
    "",
    "",
    "  Address         Publics by Name",
    "",
    " 0001:00000010       First",
    "",
    "",
    "  Address         Publics by Value",
    "",
    " 0001:00000000       NotInTable",
    " 0001:00000010       First",
    " 0001:00000080       Second",
    "",
    " 0001:00000100       AfterBlank",
    " 0001:0000zz00       Unreadable",
    " 0001:00000200       FormsProc",
    " 0001:00000400       ExtProc",
    " 0001:00000a00       LowerProc",
    "",
    "",
    "Line numbers for FormsExt(FormsExt.pas) segment .text",
    "",
    "    77 0001:00000200    10 0001:00000400    11 0001:00000410",
    "",
    "Line numbers for Forms(Forms.pas) segment .text",
    "",
    "    20 0001:00000200    21 0001:00000208",
    "",
    "Line numbers for System(System.pas) segment .text",
    "",
    "     1 0001:00000000     2 0001:00000010     3 0001:00000020     4 0001:00000030",
    "     5 0001:00000040     6 0001:00000050",
    "",
    "Line numbers for Lower(Lower.pas) segment .text",
    "",
    "   100 0001:00000a00   101 0001:00000a10",
    "   199 0001:00000a04   102 0001:00000a20",
    "",
    "Bound resource files",
});

// One offset to look up and the answer expected for it, shared by the single, batch and
// recorded-build tests below.
struct TCase {
  const char* What;
  // Relative to the start of segment 0001, as in the map's own columns; the tests add their base
  // to it.
  std::uint32_t Offset;
  const wchar_t* Unit;
  // Empty when no procedure is expected, as for an address beyond the last symbol.
  const wchar_t* Procedure;
  // Zero stands for no line found.
  int Line;
};

// The procedure comes from the text line just before the first symbol above the address, not from
// the nearest readable symbol. For 0xF0 the walk stops at AfterBlank (0x100) and the line before
// it is blank, so the name is empty although Second lies at 0x80. For 0x05 it stops at once at
// First (0x10), which is then the answer. Line entries are taken in file order: for 0xA12 the
// entry 199 at 0xA04 comes after 101 at 0xA10 and wins, though it is farther away.
const TCase kCases[] = {
    {"address equal to a symbol and a line entry", 0x10, L"System", L"First", 2},
    {"between symbols and between entries: the lower ones", 0x25, L"System", L"First", 3},
    {"between the last entry of a data line and the next line's first", 0x35, L"System", L"First",
     4},
    {"below the first symbol of the table, a second line follows", 0x05, L"System", L"First", 1},
    {"beyond the last line entry of the unit's block", 0x60, L"System", L"First", 0},
    {"the line before the stopping symbol is empty", 0xF0, L"System", L"", 0},
    {"unreadable segment length and symbol address: passed over, yet the unreadable line is "
     "the one before the stopping symbol",
     0x150, L"System", L"Unreadable", 0},
    {"unit found in an earlier block header that contains its name", 0x210, L"Forms", L"FormsProc",
     77},
    {"segment line without M= keeps the unit before it", 0x350, L"Forms", L"FormsProc", 77},
    {"block of a unit whose name is contained in another's", 0x408, L"FormsExt", L"ExtProc", 10},
    {"lower-case hex digits; the line walk goes on past the address; beyond the last symbol", 0xA12,
     L"Lower", L"", 199},
    {"the character before ACBP= is dropped from the unit name", 0xB50, L"Tight", L"", 0},
};

class MapFileRules : public ::testing::Test {
 protected:
  // Runs before each test with a newly constructed reader, so a base set in one test does not
  // carry over to the next.
  void SetUp() override { Map.SetMapFileName(kwtest::WriteMap(L"maprules", kRulesMap)); }
  TKwMapFile Map;
};

TEST_F(MapFileRules, AnalysisFollowsTheColumnRules) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    // The same reader serves the whole table, so a result left over from the case before would
    // show: 0x60 gives First, and 0xF0 right after it must give an empty procedure.
    kwtest::AnalyseOffset(Map, c.Offset);
    EXPECT_TRUE(Map.ExceptionAnalyzed());
    EXPECT_EQ(Map.ExceptAddress(), c.Offset);
    EXPECT_EQ(Map.ExceptUnitName(), c.Unit);
    EXPECT_EQ(Map.ExceptMethodName(), c.Procedure);
    EXPECT_EQ(Map.ExceptLineNumber(), c.Line);
  }
}

// All cases at once, in reverse order and each twice, give what each gives alone, and the
// results of the last analysis stay as they were.
TEST_F(MapFileRules, ManyAddressesAtOnceFollowTheSameRules) {
  // Leaves a known single result behind, which the checks at the end compare after the batch.
  kwtest::AnalyseOffset(Map, 0x10);
  std::vector<std::uintptr_t> addresses;
  // Inserting two copies at the front both doubles and reverses the table, so the addresses do not
  // arrive in ascending order.
  for (const TCase& c : kCases) addresses.insert(addresses.begin(), 2, 0x1000 + c.Offset);
  // Has to follow AnalyseOffset, which sets a base of its own, and must equal the 0x1000 added to
  // the addresses above.
  Map.SetMapFileBase(0x1000);
  std::vector<kwlog::TKwMapLocation> found = Map.ResolveAddresses(addresses);
  // Fatal, because the loop indexes kCases by a position that is valid only for this length.
  ASSERT_EQ(found.size(), addresses.size());
  for (size_t i = 0; i < found.size(); ++i) {
    // Undoes the reversed doubling: of the 24 results for 12 cases, 0 and 1 belong to kCases[11],
    // 2 and 3 to kCases[10], and 22 and 23 to kCases[0].
    const TCase& c = kCases[std::size(kCases) - 1 - i / 2];
    SCOPED_TRACE(c.What);
    EXPECT_EQ(found[i].Address, c.Offset);
    EXPECT_EQ(found[i].UnitName, c.Unit);
    EXPECT_EQ(found[i].MethodName, c.Procedure);
    EXPECT_EQ(found[i].LineNumber, c.Line);
  }
  EXPECT_EQ(Map.ExceptAddress(), 0x10u);
  EXPECT_EQ(Map.ExceptMethodName(), L"First");
}

TEST_F(MapFileRules, AddressBelowTheBaseWrapsAround) {
  Map.SetMapFileBase(0x1000);
  Map.LoadExceptionData(reinterpret_cast<const void*>(0x800));
  // 0x800 - 0x1000, kept to 32 bits, on 32-bit and 64-bit builds alike.
  EXPECT_EQ(Map.ExceptAddress(), 0xFFFFF800u);
  // The last segment line starts at 0xB00 and ends at 0xC00, yet it still names the unit: an
  // address past a segment's end belongs to the last segment that starts below it.
  EXPECT_EQ(Map.ExceptUnitName(), L"Tight");
  EXPECT_EQ(Map.ExceptMethodName(), L"");
}

TEST_F(MapFileRules, UnitNamesInFileOrderFromLinesWithBothMarkers) {
  kwlog::vcl::TStringList names;
  // Must be gone afterwards: loading replaces the list's contents instead of adding to them.
  names.Add(L"left over");
  Map.LoadUnitNames(&names);
  // Broken is listed although its length cannot be read, since a name needs only the M= and ACBP=
  // markers. The line at 0x300 has no M= and adds nothing.
  EXPECT_EQ(names.Text(), L"System\r\nBroken\r\nForms\r\nFormsExt\r\nLower\r\nTight\r\n");
}

// What the suite's generator records of a module's build, above the segment table, changes
// nothing that the tables give.
TEST(MapFileRulesRecorded, RecordedBuildChangesNoAnalysis) {
  TKwMapFile map;
  map.SetMapFileName(kwtest::WriteMap(
      L"maprulesrecorded", kwtest::MapText({"", " Timestamp is 6B298AD4 (2026-12-21 20:23:48 UTC)",
                                            " Image size is 00739000", " Checksum is 008119AB",
                                            " Code section at 00401000"}) +
                               kRulesMap));
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    kwtest::AnalyseOffset(map, c.Offset);
    EXPECT_EQ(map.ExceptUnitName(), c.Unit);
    EXPECT_EQ(map.ExceptMethodName(), c.Procedure);
    EXPECT_EQ(map.ExceptLineNumber(), c.Line);
  }
  // Read from the Timestamp line, so the added lines are known to be parsed and not merely
  // skipped.
  EXPECT_EQ(map.Recorded().TimeStamp, 0x6B298AD4u);
}

TEST(MapFileRulesCopy, SameFromAnsiBytesAsFromUtf8Copy) {
  // The map yields fewer than 60 distinct offsets, well under the limit of 1000, so none of them
  // is left out.
  kwtest::ExpectSameAsUtf8Copy(L"mapruleswide", kRulesMap, 1000);
}

TEST(MapFileTables, SingleSymbolAboveTheAddressGivesNoProcedure) {
  TKwMapFile map;
  map.SetMapFileName(kwtest::WriteMap(
      L"mapsingle",
      kwtest::MapText({"Detailed map of segments", "",
                       " 0001:00000000 00000100 C=CODE M=Only ACBP=A9",
                       "  Address         Publics by Name", "  Address         Publics by Value",
                       "", "", " 0001:00000040       OnlyProc"})));
  // Unlike offset 0x05 in the rules map, no second symbol follows here, so the symbol above the
  // address is not taken.
  kwtest::AnalyseOffset(map, 0x10);
  EXPECT_EQ(map.ExceptUnitName(), L"Only");
  EXPECT_EQ(map.ExceptMethodName(), L"");
  // An exact match needs no symbol after it.
  kwtest::AnalyseOffset(map, 0x40);
  EXPECT_EQ(map.ExceptMethodName(), L"OnlyProc");
}

// Each spelling of the publics headers separates the tables.
TEST(MapFileTables, AllHeaderSpellingsAreMarkers) {
  // The spellings differ in the blanks between the words, and the last one has other characters
  // directly before and after the marker.
  const char* byName[] = {"  Address         Publics by Name",
                          "Address             Publics by Name", "xAddress Publics by Namex"};
  const char* byValue[] = {"  Address         Publics by Value",
                           "Address             Publics by Value", "xAddress Publics by Valuex"};
  for (int n = 0; n < 3; ++n)
    for (int v = 0; v < 3; ++v) {
      SCOPED_TRACE(testing::Message() << byName[n] << " / " << byValue[v]);
      TKwMapFile map;
      map.SetMapFileName(kwtest::WriteMap(
          L"mapheaders",
          kwtest::MapText({"Detailed map of segments", "",
                           " 0001:00000000 00000100 C=CODE M=Unit1 ACBP=A9", byName[n],
                           " 0001:00000000       ByName", byValue[v], "", "",
                           " 0001:00000000       Proc", "Line numbers for Unit1(u.pas)", "",
                           "    42 0001:00000000"})));
      // Offset 0 is the address of both ByName and Proc, so taking the wrong table, or failing to
      // see where one ends, would give ByName.
      kwtest::AnalyseOffset(map, 0);
      EXPECT_EQ(map.ExceptUnitName(), L"Unit1");
      EXPECT_EQ(map.ExceptMethodName(), L"Proc");
      EXPECT_EQ(map.ExceptLineNumber(), 42);
    }
}

TEST(MapFileTables, MissingMarkersLeaveTheLaterTablesEmpty) {
  struct {
    const char* What;
    std::string Text;
    const wchar_t* Unit;
  } cases[] = {
      {"no segment marker", kwtest::MapText({" 0001:00000000 00000100 M=Unit1 ACBP=A9"}), L""},
      {"no publics headers: the segment table runs to the end",
       kwtest::MapText({"Detailed map of segments", "", " 0001:00000000 00000100 M=Unit1 ACBP=A9",
                        " 0001:00000000       Proc", "Line numbers for Unit1(u.pas)", "",
                        "    42 0001:00000000"}),
       L"Unit1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TKwMapFile map;
    map.SetMapFileName(kwtest::WriteMap(L"mapmarkers", c.Text));
    kwtest::AnalyseOffset(map, 0);
    // An analysis counts as done even when it finds no unit at all.
    EXPECT_TRUE(map.ExceptionAnalyzed());
    EXPECT_EQ(map.ExceptUnitName(), c.Unit);
    // In the second case the symbol and line entry for offset 0 are in the text, but they lie
    // inside the segment table and are not read as such.
    EXPECT_EQ(map.ExceptMethodName(), L"");
    EXPECT_EQ(map.ExceptLineNumber(), 0);
  }
}

// Markers are found only whole and inside one line, whatever ends the lines: near misses of
// the headers and a block marker broken over two lines are passed over.
TEST(MapFileTables, MarkersAreWholeAndInsideOneLine) {
  // Each near miss would change the result if it counted. The first publics header is one blank
  // short, so Unit2 after it is still a segment line; the block marker broken in two does not end
  // the publics, so Proc2 is still a symbol.
  const std::string lines[] = {"Detailed map of segments",
                               "",
                               " 0001:00000000 00000100 C=CODE M=Unit1 ACBP=A9",
                               "  Address        Publics by Name",
                               " 0001:00000100 00000100 C=CODE M=Unit2 ACBP=A9",
                               "Address Publics by Nam",
                               "Address         Publics by Name",
                               "Address Publics by Value 1",
                               "",
                               "",
                               " 0001:00000000       Proc",
                               "Line numbers",
                               "for Unit2(u.pas)",
                               " 0001:00000100       Proc2",
                               "Line numbers for Unit2(u.pas)",
                               "",
                               "    42 0001:00000100"};
  for (const char* lineBreak : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(lineBreak)));
    std::string text;
    for (const std::string& line : lines) text += line + lineBreak;
    TKwMapFile map;
    map.SetMapFileName(kwtest::WriteMap(L"mapmarkerlines", text));
    kwlog::vcl::TStringList names;
    map.LoadUnitNames(&names);
    // The list joins its items with CR LF whatever break the file uses.
    EXPECT_EQ(names.Text(), L"Unit1\r\nUnit2\r\n");
    // Equals the address of the last symbol and of the last line entry, so both are found without
    // a later entry to stop at.
    kwtest::AnalyseOffset(map, 0x100);
    EXPECT_EQ(map.ExceptUnitName(), L"Unit2");
    EXPECT_EQ(map.ExceptMethodName(), L"Proc2");
    EXPECT_EQ(map.ExceptLineNumber(), 42);
  }
}

// A name the ANSI code page can carry: Latin in single-byte code pages; in code page 932
// one whose second character has the trail byte 0x5C, a backslash if read byte by byte.
std::wstring AnsiUnitName() {
  // Only a name that survives the way to ANSI and back is usable; a character the code page lacks
  // would come back as a substitute.
  for (const wchar_t* name : {L"Ansi\u00E9", L"Ansi\u65E5\u8868"})
    if (kwlog::vcl::FromAnsi(kwlog::vcl::ToAnsi(name)) == name) return name;
  return L"Ansi";
}

// A byte-order mark selects UTF-8; without one the bytes are read in the ANSI code page.
TEST(MapFileTables, TextEncodingFromByteOrderMarkElseAnsi) {
  // C3 9C is U+00DC in UTF-8. The blank after it also ends the hex escape, which would otherwise
  // swallow the A of ACBP.
  const std::string segment = " 0001:00000000 00000100 M=Unit\xC3\x9C ACBP=A9";
  const std::wstring ansiName = AnsiUnitName();
  struct {
    std::string Prefix, Line;
    std::wstring Expected;
  } cases[] = {{"\xEF\xBB\xBF", segment, L"Unit\u00DC"},
               {"", kwlog::vcl::ToAnsi(L"M=" + ansiName + L" ACBP="), ansiName}};
  for (const auto& c : cases) {
    TKwMapFile map;
    // The prefix has to be the very first bytes of the file to count as a byte-order mark. The
    // ANSI line carries no address, which is enough for listing names.
    map.SetMapFileName(kwtest::WriteMap(
        L"mapencoding",
        c.Prefix + kwtest::MapText({"Detailed map of segments", "", c.Line.c_str()})));
    kwlog::vcl::TStringList names;
    map.LoadUnitNames(&names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], c.Expected);
  }
}

// Names with bytes above 0x7F in the ANSI code page: two units that differ only there, each
// found in its own line-number block, and a trailing 0xA0 that is not a blank.
TEST(MapFileTables, NamesWithHighBytesDecodeInTheAnsiCodePage) {
  CPINFO codePage;
  // In a multi-byte code page a byte such as E9 may begin a two-byte character and take the next
  // byte with it.
  if (!GetCPInfo(CP_ACP, &codePage) || codePage.MaxCharSize != 1)
    GTEST_SKIP() << "the names are bytes of a single-byte ANSI code page";
  const std::string bytes = kwtest::MapText({
      "Detailed map of segments",
      "",
      " 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=Unit\xC9 ACBP=A9",
      " 0001:00000100 00000100 C=CODE     S=.text    G=(none)   M=Unit\xE9 ACBP=A9",
      " 0001:00000200 00000100 C=CODE     S=.text    G=(none)   M=Nbsp\xA0 ACBP=A9",
      "",
      "  Address         Publics by Name",
      "",
      "  Address         Publics by Value",
      "",
      " 0001:00000000       Start",
      " 0001:00000100       Caf\xE9.Gr\xF6\xDF\xA0",
      " 0001:00000200       Last",
      "",
      "Line numbers for Unit\xC9(Unit\xC9.pas) segment .text",
      "",
      "     5 0001:00000000     6 0001:00000110",
      "",
      "Line numbers for Unit\xE9(Unit\xE9.pas) segment .text",
      "",
      "    70 0001:00000100    71 0001:00000110",
  });
  TKwMapFile map;
  map.SetMapFileName(kwtest::WriteMap(L"maphighbytes", bytes));
  // Both line blocks have an entry at 0x110, so the line tells them apart: 6 would mean the block
  // of the other unit, 71 the right one. The symbol Last at 0x200 is needed as well, because
  // beyond the last symbol no procedure is given.
  kwtest::AnalyseOffset(map, 0x110);
  EXPECT_EQ(map.ExceptUnitName(), kwlog::vcl::FromAnsi("Unit\xE9"));
  EXPECT_EQ(map.ExceptMethodName(), kwlog::vcl::FromAnsi("Caf\xE9.Gr\xF6\xDF\xA0"));
  EXPECT_EQ(map.ExceptLineNumber(), 71);
  kwlog::vcl::TStringList names;
  map.LoadUnitNames(&names);
  ASSERT_EQ(names.Count(), 3);
  // Byte A0 is a no-break space in many Windows code pages; trimming it as a blank would shorten
  // the name.
  EXPECT_EQ(names[2], kwlog::vcl::FromAnsi("Nbsp\xA0"));
  kwtest::ExpectSameAsUtf8Copy(L"maphighbytes", bytes, 100);
}

}  // namespace
