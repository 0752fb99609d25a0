#include "tests/exceptions/mapfile/MapFileTestSupport.h"

#include "tests/support/common/TestPaths.h"

namespace kwtest {

namespace {
constexpr std::uintptr_t kTestBase = 0x10000;
}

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

}  // namespace kwtest
