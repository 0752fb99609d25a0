/*
 * Times two ways of appending to a log against each other and supplies the pieces they are built
 * from. A contender's reset runs before the clock starts, then its round runs, and the time is
 * divided by its number of appends, so rounds of different length compare. Scratch logs supply the
 * starting files, and the closures for repeated or threaded appends supply the rounds.
 */
#include <windows.h>

#include "bench/logwrite/Contenders.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "bench/common/TempFiles.h"
#include "bench/common/Timing.h"

namespace kwbench {

double RateRatio(const TContender& a, const TContender& b, int rounds) {
  auto time = [](const TContender& c) {
    if (c.Reset) c.Reset();
    const double start = Seconds();
    c.Round();
    return (Seconds() - start) / c.Appends;
  };
  // A ratio is taken within each round, so a slow spell of the machine tends to hit both sides.
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    double ta, tb;
    if (r % 2 == 0) {
      ta = time(a);
      tb = time(b);
    } else {
      tb = time(b);
      ta = time(a);
    }
    // Times per append are the inverse of rates, so b goes on top: 2 us for a and 3 us for b give
    // 1.5, a being the faster.
    ratios.push_back(tb / ta);
  }
  return Median(ratios);
}

void BaselineAppend(const std::wstring& path, const std::string& entry, bool xml) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size, at;
  GetFileSizeEx(h, &size);
  at = size;
  if (xml) {
    char tail[512];
    LARGE_INTEGER start;
    // At most the last 512 bytes are read: a 1000-byte log is read from 488, a 300-byte one from
    // 1.
    start.QuadPart = std::max<LONGLONG>(1, size.QuadPart - static_cast<LONGLONG>(sizeof tail));
    SetFilePointerEx(h, start, nullptr, FILE_BEGIN);
    DWORD got = 0;
    ReadFile(h, tail, static_cast<DWORD>(size.QuadPart - start.QuadPart), &got, nullptr);
    // Searches backwards for the last '<', where the closing tag begins. In the 1000-byte log
    // "</DATA>" starts at index 505 of the tail, so the write goes to 488 + 505 = 993. The entry
    // overwrites the tag and must bring a new one; if no '<' turns up, it goes to the end.
    for (DWORD i = got; i > 0; --i)
      if (tail[i - 1] == '<') {
        at.QuadPart = start.QuadPart + i - 1;
        break;
      }
  }
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  DWORD written = 0;
  WriteFile(h, entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
  CloseHandle(h);
}

TScratchLog::TScratchLog(std::string content) : FContent(std::move(content)) { Reset(); }

TScratchLog::~TScratchLog() { DeleteFileW(FPath.c_str()); }

// The path changes with each reset, so users must ask for Path() again afterwards. It is empty
// only on the call from the constructor, when there is no old file to delete.
void TScratchLog::Reset() {
  if (!FPath.empty()) DeleteFileW(FPath.c_str());
  FPath = WriteTempFile(FContent);
}

void ResetFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

kwlog::vcl::TOwned<kwlog::TKwLogBase> Logger(kwlog::TKwLogFormatting format) {
  kwlog::vcl::TOwned<kwlog::TKwLogBase> log(
      kwlog::vcl::TComponent::New<kwlog::TKwLogBase>(nullptr));
  log->SetFormatting(format);
  return log;
}

std::string XmlLogOfSize(size_t bytes, const std::string& entry) {
  // The 7 in the loop is the length of "</DATA>", so copies are added only while the finished log
  // stays below the size asked for.
  std::string log(kwlog::KwLXmlHeader);
  while (log.size() + entry.size() + 7 < bytes) log += entry;
  return log + "</DATA>";
}

std::function<void()> Repeat(int times, std::function<void()> append) {
  // Both values are copied into the closure, so it can outlive the arguments.
  return [times, append] {
    for (int i = 0; i < times; ++i) append();
  };
}

std::function<void()> Together(int threads, int each, kwlog::TKwLogBase* log,
                               const std::wstring& value) {
  // The logger is captured as a pointer and must live as long as the closure is called.
  return [=] {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
      writers.emplace_back([=] {
        for (int i = 0; i < each; ++i) log->WriteAsString(L"BENCH", value);
      });
    // Waiting here makes the round last until the slowest thread is done; starting the threads is
    // timed as well.
    for (auto& w : writers) w.join();
  };
}

}  // namespace kwbench
