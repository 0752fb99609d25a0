// Text file loading of the string lists on a generated ANSI file of 1,000,000 lines: each step
// (decoding, splitting, the whole load) against the time to read the file's bytes.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/common/TempFiles.h"
#include "platform/classes/StringList.h"
#include "platform/classes/TextDecoding.h"

namespace {

using kwbench::BestSeconds;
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

}  // namespace

int main() {
  std::wstring path = kwbench::WriteTempFile(GenerateText());
  const std::string bytes = kwbench::ReadBytes(path);
  TTextEncoding found;
  const String text = kwlog::vcl::DecodeTextBytes(bytes, found);
  double read = BestSeconds(3, [&] { kwbench::ReadBytes(path); });
  double decode = BestSeconds(3, [&] { kwlog::vcl::DecodeTextBytes(bytes, found); });
  double ansi = BestSeconds(3, [&] { kwlog::vcl::FromAnsi(bytes); });
  double split = BestSeconds(3, [&] { kwlog::vcl::SplitTextLines(text); });
  double loadText = BestSeconds(3, [&] { kwlog::vcl::LoadTextFile(path, found); });
  double loadList = BestSeconds(3, [&] {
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
