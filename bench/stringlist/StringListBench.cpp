// Loading large text files into a string list: the map-file reader loads whole linker
// map files this way. Times LoadFromFile for 100,000 and 1,000,000 map-like lines (best
// of three) and reports the per-line cost of each, which stays flat when loading is linear.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/classes/StringList.h"

namespace {

using kwlog::vcl::String;
using kwlog::vcl::TStringList;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

String MakeFile(int lines) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  String path = String(temp) + L"kwbench-stringlist-" + std::to_wstring(lines) + L".map";
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 64);
  char line[96];
  for (int i = 0; i < lines; ++i) {
    int n = std::snprintf(line, sizeof line, " 0001:%08X       Unit%d.Procedure%d\r\n",
                          static_cast<unsigned>(i * 16), i % 97, i);
    text.append(line, static_cast<size_t>(n));
  }
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return path;
}

double BestLoadSeconds(const String& path, int expected) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    TStringList list;
    double start = Now();
    list.LoadFromFile(path);
    best = std::min(best, Now() - start);
    if (list.Count() != expected) std::fprintf(stderr, "wrong line count %d\n", list.Count());
  }
  return best;
}

}  // namespace

int main() {
  double perLine[2] = {};
  const int sizes[2] = {100000, 1000000};
  for (int k = 0; k < 2; ++k) {
    String path = MakeFile(sizes[k]);
    double seconds = BestLoadSeconds(path, sizes[k]);
    perLine[k] = seconds * 1e9 / sizes[k];
    std::printf("stringlist_load_%d_lines_ms: %.1f\n", sizes[k], seconds * 1000);
    DeleteFileW(path.c_str());
  }
  std::printf("stringlist_load_ns_per_line_100k: %.1f\n", perLine[0]);
  std::printf("stringlist_load_ns_per_line_1m: %.1f\n", perLine[1]);
  std::printf("stringlist_load_scaling_1m_vs_100k: %.2f\n", perLine[1] / perLine[0]);
  return 0;
}
