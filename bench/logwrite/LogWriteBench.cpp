// Cost of one log append through WriteAsString against a baseline that makes the same
// Win32 calls inline (open or create sharing for reading, size, the backward read, the
// positioned write, close), measured side by side in rounds; and the cost of an XML
// append at 64 MB against 1 KB.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/Timing.h"
#include "src/core/LogBase.h"

namespace {

using kwlog::TKwLogBase;

OVERLAPPED At(LONGLONG offset) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// The append of one entry with nothing around the Win32 calls.
void BaselineAppend(const std::wstring& path, const std::string& entry, bool xml) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  LONGLONG at = size.QuadPart;
  if (xml) {
    char tail[512];
    const LONGLONG start = std::max<LONGLONG>(1, at - static_cast<LONGLONG>(sizeof tail));
    OVERLAPPED ov = At(start);
    DWORD got = 0;
    ReadFile(h, tail, static_cast<DWORD>(at - start), &got, &ov);
    for (DWORD i = got; i > 0; --i)
      if (tail[i - 1] == '<') {
        at = start + i - 1;
        break;
      }
  }
  OVERLAPPED ov = At(at);
  DWORD written = 0;
  WriteFile(h, entry.data(), static_cast<DWORD>(entry.size()), &written, &ov);
  CloseHandle(h);
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"kwlog-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
}

constexpr int kRounds = 15;
constexpr int kPerRound = 400;

double TimeRound(const std::function<void()>& append) {
  const double start = kwbench::Seconds();
  for (int i = 0; i < kPerRound; ++i) append();
  return kwbench::Seconds() - start;
}

// Ratio of time per append b / a, from alternating rounds (a first, then b, ...).
double SideBySide(const std::function<void()>& a, const std::function<void()>& b) {
  std::vector<double> ratios;
  for (int r = 0; r < kRounds; ++r) {
    const double ta = TimeRound(a);
    const double tb = TimeRound(b);
    ratios.push_back(tb / ta);
  }
  return kwbench::Median(ratios);
}

TKwLogBase* Logger(const std::wstring& path, kwlog::TKwLogFormatting format) {
  TKwLogBase* log = kwlog::vcl::TComponent::New<TKwLogBase>(nullptr);
  log->SetFormatting(format);
  log->SetLogFile(path);
  return log;
}

std::string XmlLogOfSize(size_t bytes) {
  std::string log(kwlog::KwLXmlHeader);
  const std::string entry = "  <BENCH>a value of the kind a logger writes\r\n  </BENCH>\r\n";
  while (log.size() + entry.size() + 7 < bytes) log += entry;
  return log + "</DATA>";
}

}  // namespace

int main() {
  const std::wstring dir = TempFolder();
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring name = L"BENCH", value = L"a value of the kind a logger writes";
  const std::string xmlEntry =
      "  <BENCH>a value of the kind a logger writes\r\n  </BENCH>\r\n</DATA>";
  const std::string textEntry = "a value of the kind a logger writes";

  TKwLogBase* text = Logger(dir + L"ours.log", kwlog::kwlfText);
  const double textRatio = SideBySide([&] { text->WriteAsString(name, value); },
                                      [&] { BaselineAppend(dir + L"base.log", textEntry, false); });

  WriteFileBytes(dir + L"ours.xml", XmlLogOfSize(1024));
  WriteFileBytes(dir + L"base.xml", XmlLogOfSize(1024));
  TKwLogBase* xml = Logger(dir + L"ours.xml", kwlog::kwlfXML);
  const double xmlRatio = SideBySide([&] { xml->WriteAsString(name, value); },
                                     [&] { BaselineAppend(dir + L"base.xml", xmlEntry, true); });

  WriteFileBytes(dir + L"small.xml", XmlLogOfSize(1024));
  WriteFileBytes(dir + L"large.xml", XmlLogOfSize(64u << 20));
  TKwLogBase* small = Logger(dir + L"small.xml", kwlog::kwlfXML);
  TKwLogBase* large = Logger(dir + L"large.xml", kwlog::kwlfXML);
  const double sizeRatio = SideBySide([&] { small->WriteAsString(name, value); },
                                      [&] { large->WriteAsString(name, value); });

  std::printf("text_vs_baseline: %.3f\n", textRatio);
  std::printf("xml_vs_baseline: %.3f\n", xmlRatio);
  std::printf("xml_64MB_vs_1KB: %.3f\n", sizeRatio);

  for (TKwLogBase* log : {text, xml, small, large}) log->Free();
  for (const wchar_t* file :
       {L"ours.log", L"base.log", L"ours.xml", L"base.xml", L"small.xml", L"large.xml"})
    DeleteFileW((dir + file).c_str());
  RemoveDirectoryW(dir.c_str());
  return 0;
}
