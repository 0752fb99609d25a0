// When the reader loads, reloads and keeps its tables; missing and unreadable files; the
// null address that stands for the exception being handled.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "src/exceptions/KwMapFile.h"
#include "tests/exceptions/mapfile/MapFileTestSupport.h"
#include "tests/support/common/TestPaths.h"

namespace {

using kwlog::TKwMapFile;

std::string OneUnitMap(const char* unit) {
  std::string segment = std::string(" 0001:00000000 00000100 C=CODE M=") + unit + " ACBP=A9";
  return kwtest::MapText({"Detailed map of segments", "", segment.c_str(),
                          "  Address         Publics by Name", "  Address         Publics by Value",
                          "", "", " 0001:00000000       Proc"});
}

kwlog::vcl::String UnitAt0(TKwMapFile& map) {
  kwtest::AnalyseOffset(map, 0);
  return map.ExceptUnitName();
}

// Holds a file open without sharing, so that nobody else can open it.
class TExclusiveFile {
 public:
  explicit TExclusiveFile(const std::wstring& path)
      : FHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~TExclusiveFile() { Close(); }
  bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
  void Close() {
    if (IsOpen()) CloseHandle(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE FHandle;
};

TEST(MapFileLoad, NewReaderDefaults) {
  TKwMapFile map;
  EXPECT_EQ(map.MapFileBase(), 0x00401000u);
  EXPECT_EQ(map.MapFileName(), L"");
  EXPECT_FALSE(map.ExceptionAnalyzed());
}

TEST(MapFileLoad, TablesAreKeptUntilTheNameChanges) {
  std::wstring path = kwtest::WriteMap(L"mapreload", OneUnitMap("Before"));
  TKwMapFile map;
  map.SetMapFileName(path);
  EXPECT_EQ(UnitAt0(map), L"Before");
  kwtest::WriteFileBytes(path, OneUnitMap("After"));
  map.SetMapFileName(path);
  EXPECT_EQ(UnitAt0(map), L"Before") << "the same name keeps the loaded tables";
  std::wstring other = kwtest::WriteMap(L"mapreload", OneUnitMap("Other"));
  map.SetMapFileName(other);
  map.SetMapFileName(path);
  EXPECT_EQ(UnitAt0(map), L"After") << "another name and back reloads";
}

TEST(MapFileLoad, MissingFileOrEmptyNameCountsAsLoadedAndEmpty) {
  std::wstring path = kwtest::ScratchDir(L"mapmissing") + L"absent.map";
  for (const std::wstring& name : {std::wstring(), path}) {
    TKwMapFile map;
    map.SetMapFileName(name);
    kwtest::AnalyseOffset(map, 0x1234);
    EXPECT_TRUE(map.ExceptionAnalyzed());
    EXPECT_EQ(map.ExceptAddress(), 0x1234u);
    EXPECT_EQ(map.ExceptUnitName(), L"");
    EXPECT_EQ(map.ExceptMethodName(), L"");
    EXPECT_EQ(map.ExceptLineNumber(), 0);
  }
  TKwMapFile map;
  map.SetMapFileName(path);
  EXPECT_EQ(UnitAt0(map), L"");
  kwtest::WriteFileBytes(path, OneUnitMap("Late"));
  EXPECT_EQ(UnitAt0(map), L"") << "a file created after the load is not seen";
}

TEST(MapFileLoad, ADetailedMapHasTheSegmentAndThePublicsHeaders) {
  const struct {
    std::string Bytes;
    bool Detailed;
  } cases[] = {
      {OneUnitMap("Unit"), true},
      {kwtest::MapText({"Detailed map of segments", "", "  Address Publics by Name",
                        "  Address Publics by Value"}),
       true},
      {kwtest::MapText({"Detailed map of segments", "  Address         Publics by Name"}), false},
      {kwtest::MapText({"  Address         Publics by Name", "  Address         Publics by Value",
                        "", "", " 0001:00000000       Proc"}),
       false},
      {kwtest::MapText({"  Address         Publics by Value", "Detailed map of segments"}), false},
      {"", false},
      {std::string("MZ\x90\0\x03\0\0\0", 8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes.substr(0, 40));
    TKwMapFile map;
    map.SetMapFileName(kwtest::WriteMap(L"mapdetailed", c.Bytes));
    EXPECT_EQ(map.IsDetailedMap(), c.Detailed);
  }
  TKwMapFile missing;
  missing.SetMapFileName(kwtest::ScratchDir(L"mapdetailed") + L"absent.map");
  EXPECT_FALSE(missing.IsDetailedMap());
}

TEST(MapFileLoad, UnreadableFileRaisesAndIsTriedAgain) {
  std::wstring good = kwtest::WriteMap(L"maplocked", OneUnitMap("Good"));
  std::wstring locked = kwtest::WriteMap(L"maplocked", OneUnitMap("Locked"));
  TKwMapFile map;
  map.SetMapFileName(good);
  ASSERT_EQ(UnitAt0(map), L"Good");
  TExclusiveFile holder(locked);
  ASSERT_TRUE(holder.IsOpen());
  map.SetMapFileName(locked);
  EXPECT_THROW(kwtest::AnalyseOffset(map, 0), kwlog::vcl::EFOpenError);
  EXPECT_FALSE(map.ExceptionAnalyzed());
  EXPECT_EQ(map.ExceptUnitName(), L"") << "results stay reset";
  kwlog::vcl::TStringList names;
  EXPECT_THROW(map.LoadUnitNames(&names), kwlog::vcl::EFOpenError);
  EXPECT_NO_THROW(map.LoadUnitNames(nullptr)) << "a null list does not load";
  holder.Close();
  EXPECT_EQ(UnitAt0(map), L"Locked") << "the next call loads again";
}

TEST(MapFileLoad, MapOf4GiBOrMoreIsRefusedNotReadInPart) {
  // A sparse file: a map of one unit, then zeros up to 4 GiB and 16 bytes, next to nothing
  // on disk. Its size modulo 4 GiB is that of a short map.
  std::wstring path = kwtest::WriteMap(L"maphuge", OneUnitMap("Short"));
  {
    kwlog::vcl::TFileStream file(path, kwlog::vcl::fmOpenReadWrite);
    file.SetSize((std::int64_t{1} << 32) + 16);
  }
  TKwMapFile map;
  map.SetMapFileName(path);
  try {
    kwtest::AnalyseOffset(map, 0);
    ADD_FAILURE() << "no exception";
  } catch (const kwlog::vcl::EReadError& e) {
    EXPECT_NE(e.Message().find(L"test.map"), std::wstring::npos) << kwlog::vcl::ToUtf8(e.Message());
    EXPECT_NE(e.Message().find(L"too large"), std::wstring::npos)
        << kwlog::vcl::ToUtf8(e.Message());
  }
  EXPECT_FALSE(map.ExceptionAnalyzed());
  EXPECT_EQ(map.ExceptUnitName(), L"");
  DeleteFileW(path.c_str());
}

TEST(MapFileLoad, UnitNamesClearTheListAndKeepDuplicates) {
  TKwMapFile map;
  map.SetMapFileName(kwtest::WriteMap(
      L"mapunits",
      kwtest::MapText({"Detailed map of segments", "", " 0001:00000000 00000010 M=B ACBP=A9", "",
                       " 0001:00000010 00000010 M=A ACBP=A9", " 0002:00000000 00000010 M=B ACBP=A9",
                       " 0002:00000010 00000010 M=C", "  Address Publics by Name"})));
  kwlog::vcl::TStringList names;
  names.Add(L"stale");
  map.LoadUnitNames(&names);
  EXPECT_EQ(names.Text(), L"B\r\nA\r\nB\r\n");
}

TEST(MapFileLoad, NullAddressStandsForTheExceptionBeingHandled) {
  TKwMapFile map;
  map.SetMapFileName(kwtest::WriteMap(L"mapnull", OneUnitMap("Unit1")));
  map.SetMapFileBase(0x10000);
  map.LoadExceptionData(reinterpret_cast<const void*>(0x10000));
  ASSERT_TRUE(map.ExceptionAnalyzed());
  map.LoadExceptionData(nullptr);
  EXPECT_FALSE(map.ExceptionAnalyzed()) << "no exception is being handled";
  EXPECT_EQ(map.ExceptUnitName(), L"");
  try {
    throw kwlog::vcl::Exception(L"raised here");
  } catch (const kwlog::vcl::Exception& e) {
    // With the base at the raise address, the analysed offset is 0 (Proc) exactly when the
    // reader takes that address.
    map.SetMapFileBase(reinterpret_cast<std::uintptr_t>(e.RaiseAddress()));
    map.LoadExceptionData(nullptr);
  }
  EXPECT_TRUE(map.ExceptionAnalyzed());
  EXPECT_EQ(map.ExceptAddress(), 0u);
  EXPECT_EQ(map.ExceptUnitName(), L"Unit1");
  EXPECT_EQ(map.ExceptMethodName(), L"Proc");
}

}  // namespace
