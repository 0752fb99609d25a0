// When the reader loads, reloads and keeps its tables; missing and unreadable files; the
// null address that stands for the exception being handled; the build a map records.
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

// Builds the smallest useful map: one code segment of 0x100 bytes that belongs to the unit, and
// one public, Proc, at offset 0. Tests tell maps apart by the unit name found there.
std::string OneUnitMap(const char* unit) {
  std::string segment = std::string(" 0001:00000000 00000100 C=CODE M=") + unit + " ACBP=A9";
  return kwtest::MapText({"Detailed map of segments", "", segment.c_str(),
                          "  Address         Publics by Name", "  Address         Publics by Value",
                          "", "", " 0001:00000000       Proc"});
}

// Analyses afresh on each call, so the answer comes from the tables the reader holds now and not
// from an earlier result. It also triggers the load if none has happened yet.
kwlog::vcl::String UnitAt0(TKwMapFile& map) {
  kwtest::AnalyseOffset(map, 0);
  return map.ExceptUnitName();
}

// Holds a file open without sharing, so that nobody else can open it.
class TExclusiveFile {
 public:
  // The share mode is 0, so any further attempt to open the file fails for as long as this handle
  // lives.
  explicit TExclusiveFile(const std::wstring& path)
      : FHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~TExclusiveFile() { Close(); }
  bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
  void Close() {
    if (IsOpen()) CloseHandle(FHandle);
    // Resetting the handle makes a second call harmless, which matters because the destructor
    // calls this again after an explicit close.
    FHandle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE FHandle;
};

// Nothing has been loaded at this point: the base has its default before any map is named.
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
  // The file changes on disk while its tables are in memory, so the unit name shows whether the
  // reader went back to the file.
  kwtest::WriteFileBytes(path, OneUnitMap("After"));
  map.SetMapFileName(path);
  EXPECT_EQ(UnitAt0(map), L"Before") << "the same name keeps the loaded tables";
  std::wstring other = kwtest::WriteMap(L"mapreload", OneUnitMap("Other"));
  // Naming the other map is enough to drop the tables; nothing is analysed against it before the
  // first name returns.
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
  // This call performs the load that finds no file, and the empty outcome is kept like any other.
  EXPECT_EQ(UnitAt0(map), L"");
  kwtest::WriteFileBytes(path, OneUnitMap("Late"));
  EXPECT_EQ(UnitAt0(map), L"") << "a file created after the load is not seen";
}

// The segment header and both publics headers are needed; dropping the segment header or the one
// by value is enough to fail. Blanks within the headers may vary, as the second case has single
// ones. The last case passes its length explicitly because the bytes contain zeros, where a plain
// literal would end.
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
    // The start of the content identifies the case, cut short to keep the message readable.
    SCOPED_TRACE(c.Bytes.substr(0, 40));
    TKwMapFile map;
    map.SetMapFileName(kwtest::WriteMap(L"mapdetailed", c.Bytes));
    EXPECT_EQ(map.IsDetailedMap(), c.Detailed);
  }
  TKwMapFile missing;
  missing.SetMapFileName(kwtest::ScratchDir(L"mapdetailed") + L"absent.map");
  EXPECT_FALSE(missing.IsDetailedMap());
}

// The lines above the segment table where the suite's generator records the module's build,
// each read alone; anywhere else, malformed, or in a file that is no detailed map they record
// nothing.
TEST(MapFileLoad, TheBuildRecordedAboveTheSegmentTable) {
  // Put after the recorded lines in most cases, so that what is tested stands above the segment
  // table of a map that is otherwise valid.
  const std::string tables = OneUnitMap("Unit");
  using O32 = std::optional<std::uint32_t>;
  using O64 = std::optional<std::uint64_t>;
  const struct {
    const char* What;
    std::string Bytes;
    // An absent value is distinct from a recorded zero. Numbers are hex of either case and need no
    // leading zeros: "1000" is read as 0x1000. A value beyond 32 bits, such as 100000000, is
    // dropped and not truncated.
    O32 TimeStamp, Size, CheckSum;
    // Wider than the others because a code section can lie above 4 GiB, as 0x140001000 does. In
    // the malformed case it is the one value that survives: text after a blank is ignored, whereas
    // an X attached to the digits spoils the number.
    O64 CodeBase;
  } cases[] = {
      {"all four, as the generator writes them",
       kwtest::MapText({"", " Timestamp is 6B298AD4 (2026-12-21 20:23:48 UTC)",
                        " Image size is 00739000", " Checksum is 008119ab",
                        " Code section at 0000000140001000", ""}) +
           tables,
       0x6B298AD4, 0x739000, 0x8119AB, 0x140001000},
      {"one alone", kwtest::MapText({"Image size is 1000"}) + tables, {}, 0x1000, {}, {}},
      {"none in a map of another linker", tables, {}, {}, {}, {}},
      {"malformed or too wide",
       kwtest::MapText({" Timestamp is 6B298AD4X", " Image size is 100000000", " Checksum is",
                        " Code section at 00401000 extra", "x Timestamp is 00000001"}) +
           tables,
       {},
       {},
       {},
       0x401000},
      {"below the segment table's header",
       tables + kwtest::MapText({" Timestamp is 6B298AD4", " Image size is 00739000"}),
       {},
       {},
       {},
       {}},
      {"in a file that is no detailed map",
       kwtest::MapText({" Timestamp is 6B298AD4", "Detailed map of segments"}),
       {},
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TKwMapFile map;
    map.SetMapFileName(kwtest::WriteMap(L"maprecord", c.Bytes));
    const kwlog::TKwMapRecord record = map.Recorded();
    EXPECT_EQ(record.TimeStamp, c.TimeStamp);
    EXPECT_EQ(record.Size, c.Size);
    EXPECT_EQ(record.CheckSum, c.CheckSum);
    EXPECT_EQ(record.CodeBase, c.CodeBase);
  }
}

// A value the map records and the module's header has otherwise tells another build; a
// checksum counts only where both have one.
TEST(MapFileLoad, AMapOfAnotherBuildDiffersInARecordedValue) {
  // The module that all records below are compared with: size 0x1000, time stamp 0x6B298AD4,
  // checksum 0x1234 and code at 0x401000.
  const kwlog::TKwModuleImage image{nullptr, 0x1000, 0x6B298AD4, 0x1234, 0x401000};
  const struct {
    kwlog::TKwMapRecord Record;
    // An empty record matches any module, since nothing contradicts it. A recorded checksum of 0
    // still counts as a value and differs from 0x1234. The code base is not part of the
    // comparison, so 0x402000 against 0x401000 is the same build.
    bool Same;
  } cases[] = {
      {{}, true},
      {{0x6B298AD4, 0x1000, 0x1234, 0x401000}, true},
      {{0x6B298AD4, 0x1000, 0, {}}, false},
      {{0x6B298AD5, {}, {}, {}}, false},
      {{{}, 0x2000, {}, {}}, false},
      {{{}, {}, 0x1235, {}}, false},
      {{{}, {}, {}, 0x402000}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(kwlog::IsMapOfBuild(c.Record, image), c.Same);
  // Here the zero is on the module's side and means that its header has no checksum, so the
  // recorded 0x1235 is not held against it.
  EXPECT_TRUE(kwlog::IsMapOfBuild({{}, {}, 0x1235, {}}, {nullptr, 0x1000, 0x6B298AD4, 0, 0}))
      << "a module without a checksum";
}

TEST(MapFileLoad, UnreadableFileRaisesAndIsTriedAgain) {
  std::wstring good = kwtest::WriteMap(L"maplocked", OneUnitMap("Good"));
  std::wstring locked = kwtest::WriteMap(L"maplocked", OneUnitMap("Locked"));
  TKwMapFile map;
  map.SetMapFileName(good);
  // Leaves a successful result in the reader, so that the checks after the failure can show it was
  // cleared.
  ASSERT_EQ(UnitAt0(map), L"Good");
  TExclusiveFile holder(locked);
  // Without the lock the load would succeed and the expectations below would fail for the wrong
  // reason.
  ASSERT_TRUE(holder.IsOpen());
  // Setting the name does not open the file; the error comes with the first call that needs the
  // tables.
  map.SetMapFileName(locked);
  EXPECT_THROW(kwtest::AnalyseOffset(map, 0), kwlog::vcl::EFOpenError);
  EXPECT_FALSE(map.ExceptionAnalyzed());
  EXPECT_EQ(map.ExceptUnitName(), L"") << "results stay reset";
  kwlog::vcl::TStringList names;
  // Raises again because a failed load is not remembered as done, unlike that of a missing file.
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
    // The inner block closes the stream before the reader opens the same file.
    kwlog::vcl::TFileStream file(path, kwlog::vcl::fmOpenReadWrite);
    file.SetSize((std::int64_t{1} << 32) + 16);
  }
  TKwMapFile map;
  map.SetMapFileName(path);
  // Caught by hand instead of with a macro because the message is examined too: it must name the
  // file and give the reason.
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
  // Also reached when no exception came, since the failure recorded above does not end the test.
  DeleteFileW(path.c_str());
}

// Names follow the order of the segment lines, across blank lines and both segment numbers, and B
// appears twice because it has two lines. The line for C lacks the ACBP field and is not listed.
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
  // With the base equal to the address passed next, the analysed offset is 0, which lies in Unit1.
  map.SetMapFileBase(0x10000);
  map.LoadExceptionData(reinterpret_cast<const void*>(0x10000));
  ASSERT_TRUE(map.ExceptionAnalyzed());
  // Outside a handler there is no address to take, so the call clears the previous result instead
  // of keeping it.
  map.LoadExceptionData(nullptr);
  EXPECT_FALSE(map.ExceptionAnalyzed()) << "no exception is being handled";
  EXPECT_EQ(map.ExceptUnitName(), L"");
  try {
    // A real throw is needed, because the reader looks for the exception in flight and is not
    // handed the object.
    throw kwlog::vcl::Exception(L"raised here");
  } catch (const kwlog::vcl::Exception& e) {
    // With the base at the raise address, the analysed offset is 0 (Proc) exactly when the
    // reader takes that address.
    map.SetMapFileBase(reinterpret_cast<std::uintptr_t>(e.RaiseAddress()));
    map.LoadExceptionData(nullptr);
  }
  // The results are read after the handler has ended; they are held by the reader and do not
  // depend on the exception still existing.
  EXPECT_TRUE(map.ExceptionAnalyzed());
  EXPECT_EQ(map.ExceptAddress(), 0u);
  EXPECT_EQ(map.ExceptUnitName(), L"Unit1");
  EXPECT_EQ(map.ExceptMethodName(), L"Proc");
}

}  // namespace
