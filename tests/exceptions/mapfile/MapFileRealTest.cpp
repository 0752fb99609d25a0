// Map files of three real executables (CRLF and LF line endings). Each address below was
// read off the file by hand: the unit's segment line, the publics around it and the unit's
// line-number block.
#include <gtest/gtest.h>

#include "platform/classes/StringList.h"
#include "src/exceptions/KwMapFile.h"
#include "tests/exceptions/mapfile/MapFileTestSupport.h"
#include "tests/support/common/Fixtures.h"
#include "tests/support/common/TestPaths.h"

namespace {

struct TRealCase {
  const char* File;
  std::uint32_t Offset;
  const wchar_t* Unit;
  const wchar_t* Procedure;
  int Line;
};

const TRealCase kRealCases[] = {
    {"bratpidd_Project1.map", 0x810A5, L"Unit4", L"TForm4.DrawGrid", 74},
    {"jansmits2024_Project1.map", 0xAEDA0, L"DosCommand", L"TProcessTimer.Beginning", 289},
    {"zweig1971_Project1.map", 0x49B00, L"UnitMil", L"IFKFound", 325},
    // Below the first symbol the table holds (the one right under the header is not in it);
    // System has no line-number block.
    {"zweig1971_Project1.map", 0x100, L"System", L"CloseHandle", 0},
};

struct MapFileReal : kwtest::TFixtureTest {};

std::wstring RealMap(const char* file) {
  return kwtest::FixturePath(std::string("real-world/maps/") + file);
}

TEST_F(MapFileReal, ResolvesAddressesOfRealExecutables) {
  for (const TRealCase& c : kRealCases) {
    SCOPED_TRACE(testing::Message() << c.File << " at " << std::hex << c.Offset);
    kwlog::TKwMapFile map;
    map.SetMapFileName(RealMap(c.File));
    kwtest::AnalyseOffset(map, c.Offset);
    EXPECT_TRUE(map.ExceptionAnalyzed());
    EXPECT_EQ(map.ExceptUnitName(), c.Unit);
    EXPECT_EQ(map.ExceptMethodName(), c.Procedure);
    EXPECT_EQ(map.ExceptLineNumber(), c.Line);
  }
}

TEST_F(MapFileReal, ListsTheUnitOfEverySegmentLine) {
  struct {
    const char* File;
    int Count;
    const wchar_t* Last;
  } cases[] = {{"bratpidd_Project1.map", 165, L"Unit1"},
               {"jansmits2024_Project1.map", 197, L"doscpro"},
               {"zweig1971_Project1.map", 122, L"Unit1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    kwlog::TKwMapFile map;
    map.SetMapFileName(RealMap(c.File));
    kwlog::vcl::TStringList names;
    map.LoadUnitNames(&names);
    ASSERT_EQ(names.Count(), c.Count);
    EXPECT_EQ(names[0], L"System");
    EXPECT_EQ(names[c.Count - 1], c.Last);
  }
}

TEST_F(MapFileReal, SameFromAnsiBytesAsFromUtf8Copy) {
  for (const char* file :
       {"bratpidd_Project1.map", "jansmits2024_Project1.map", "zweig1971_Project1.map"}) {
    SCOPED_TRACE(file);
    kwtest::ExpectSameAsUtf8Copy(L"maprealwide", kwtest::ReadFileBytes(RealMap(file)), 1500);
  }
}

}  // namespace
