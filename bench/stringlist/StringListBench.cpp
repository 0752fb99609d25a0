// Text file loading of the string lists on a generated ANSI file of 1,000,000 lines: each step
// (decoding, splitting, the whole load) against the time to read the file's bytes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/classes/StringList.h"

namespace {

using kwlog::vcl::String;
using kwlog::vcl::TTextEncoding;

constexpr int kLines = 1000000;

// Mostly ASCII like a map or a log, with a high byte in every tenth line.
std::string GenerateText() {
  std::string text;
  char line[128];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(line, sizeof line, "%6d 0001:%08X %6d 0001:%08X Unit%04d.Proc%s\r\n", i, i * 8,
                  i + 1, i * 8 + 4, i % 1000, i % 10 ? "" : "\xE9\x80");
    text += line;
  }
  return text;
}

std::wstring TempPath() {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"KWS", 0, path);
  return path;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

std::string ReadBytes(const std::wstring& path) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  return bytes;
}

template <class F>
double BestSeconds(F&& f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  std::wstring path = TempPath();
  WriteBytes(path, GenerateText());
  const std::string bytes = ReadBytes(path);
  TTextEncoding found;
  const String text = kwlog::vcl::DecodeTextBytes(bytes, found);
  double read = BestSeconds([&] { ReadBytes(path); });
  double decode = BestSeconds([&] { kwlog::vcl::DecodeTextBytes(bytes, found); });
  double ansi = BestSeconds([&] { kwlog::vcl::FromAnsi(bytes); });
  double split = BestSeconds([&] { kwlog::vcl::SplitTextLines(text); });
  double loadText = BestSeconds([&] { kwlog::vcl::LoadTextFile(path, found); });
  double loadList = BestSeconds([&] {
    kwlog::vcl::TStringList list;
    list.LoadFromFile(path);
  });
  DeleteFileW(path.c_str());
  std::printf("read_ms: %.2f\n", read * 1000.0);
  std::printf("decode_vs_read: %.2f\n", decode / read);
  std::printf("system_decode_vs_read: %.2f\n", ansi / read);
  std::printf("split_vs_read: %.2f\n", split / read);
  std::printf("load_text_vs_read: %.2f\n", loadText / read);
  std::printf("stringlist_load_vs_read: %.2f\n", loadList / read);
  return 0;
}
