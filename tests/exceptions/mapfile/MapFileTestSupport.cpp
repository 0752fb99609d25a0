/*
 * Builds map files from literal lines, writes them to scratch folders and drives a TKwMapFile over
 * them for the tests. AnalyseOffset turns a map offset into an address above a fixed base, so
 * results can be checked as plain offsets. ExpectSameAsUtf8Copy combines the other helpers: it
 * writes one text in two encodings, then compares two readers at offsets gathered from the text
 * itself.
 */
#include "tests/exceptions/mapfile/MapFileTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/classes/StringList.h"
#include "tests/support/common/TestPaths.h"

namespace kwtest {

namespace {
// Not zero, so that offset 0 becomes address 0x10000 rather than null.
constexpr std::uintptr_t kTestBase = 0x10000;

std::vector<std::uint32_t> OffsetsIn(const std::string& bytes, size_t maxOffsets) {
  std::set<std::uint32_t> all;
  const std::regex address("0001:([0-9A-Fa-f]{8})");
  for (std::sregex_iterator m(bytes.begin(), bytes.end(), address), end; m != end; ++m) {
    const auto offset = static_cast<std::uint32_t>(std::stoul((*m)[1].str(), nullptr, 16));
    // The neighbours test both sides of each boundary. Below offset 0 the subtraction wraps to
    // 0xFFFFFFFF, which is a valid lookup too.
    all.insert({offset - 1, offset, offset + 1});
  }
  std::vector<std::uint32_t> offsets;
  // Spreads the sample over the whole range: 250 offsets with a limit of 100 give step 3 and 84
  // offsets.
  const size_t step = all.size() / maxOffsets + 1;
  size_t i = 0;
  for (std::uint32_t offset : all)
    if (i++ % step == 0) offsets.push_back(offset);
  return offsets;
}

std::vector<std::wstring> UnitNames(kwlog::TKwMapFile& map) {
  kwlog::vcl::TStringList list;
  map.LoadUnitNames(&list);
  std::vector<std::wstring> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}
}  // namespace

std::string MapText(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

std::wstring WriteMap(const std::wstring& tag, const std::string& bytes) {
  std::wstring path = ScratchDir(tag) + L"test.map";
  WriteFileBytes(path, bytes);
  return path;
}

void AnalyseOffset(kwlog::TKwMapFile& map, std::uint32_t Offset) {
  map.SetMapFileBase(kTestBase);
  map.LoadExceptionData(reinterpret_cast<const void*>(kTestBase + Offset));
}

void ExpectSameAsUtf8Copy(const std::wstring& tag, const std::string& bytes, size_t MaxOffsets) {
  kwlog::TKwMapFile ansi, utf8;
  // The tags must differ, since WriteMap uses the same file name each time.
  ansi.SetMapFileName(WriteMap(tag + L"-ansi", bytes));
  utf8.SetMapFileName(
      WriteMap(tag + L"-utf8", "\xEF\xBB\xBF" + kwlog::vcl::ToUtf8(kwlog::vcl::FromAnsi(bytes))));
  EXPECT_EQ(UnitNames(ansi), UnitNames(utf8));
  for (std::uint32_t offset : OffsetsIn(bytes, MaxOffsets)) {
    AnalyseOffset(ansi, offset);
    AnalyseOffset(utf8, offset);
    ASSERT_EQ(ansi.ExceptUnitName(), utf8.ExceptUnitName()) << std::hex << offset;
    ASSERT_EQ(ansi.ExceptMethodName(), utf8.ExceptMethodName()) << std::hex << offset;
    ASSERT_EQ(ansi.ExceptLineNumber(), utf8.ExceptLineNumber()) << std::hex << offset;
  }
}

}  // namespace kwtest
