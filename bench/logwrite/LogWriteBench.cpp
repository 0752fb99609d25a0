// Cost of log appends through WriteAsString, each figure a ratio of two contenders timed
// side by side in rounds, in turns (a first in even rounds, b first in odd ones), the
// median of the rounds' ratios. Which way each figure points:
//   text_vs_baseline      appends/s of WriteAsString (text) / appends/s of the same Win32
//                         calls made inline: open or create sharing for reading, size,
//                         positioned write, close. 1 is parity; above 0.90 is the target.
//   xml_vs_baseline       the same for XML, the baseline also reading the tail back for the
//                         closing tag; logs reset to 1 KB before every round.
//   xml_64MB_vs_1KB       seconds per append to a 64 MB XML log / to a 1 KB one (reset to
//                         1 KB before every round); 1 means the size does not matter.
//   threads8_vs_threads1  appends/s of 8 threads writing 2,000 entries each into one text
//                         log / appends/s of one thread writing 2,000; above 1 is the gain
//                         of writing together.
//   vs_spdlog_flush_each  appends/s of one thread through WriteAsString (text) / appends/s
//                         of spdlog's basic file sink flushing after every entry, same
//                         entries; below 1 means spdlog is faster.
#include <windows.h>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/TempFiles.h"
#include "bench/common/Timing.h"
#include "src/core/LogBase.h"

namespace {

using kwlog::TKwLogBase;
using kwlog::vcl::TOwned;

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

// A log file that a contender writes and that can be put back to its first content.
class TScratchLog {
 public:
  explicit TScratchLog(std::string content) : FContent(std::move(content)) { Reset(); }
  ~TScratchLog() { DeleteFileW(FPath.c_str()); }
  TScratchLog(const TScratchLog&) = delete;
  TScratchLog& operator=(const TScratchLog&) = delete;
  void Reset() {
    if (!FPath.empty()) DeleteFileW(FPath.c_str());
    FPath = kwbench::WriteTempFile(FContent);
  }
  const std::wstring& Path() const { return FPath; }

 private:
  std::string FContent;
  std::wstring FPath;
};

struct TContender {
  std::function<void()> Round;  ///< the timed work of one round
  int Appends;                  ///< how many entries one round writes
  std::function<void()> Reset;  ///< untimed, before every round
};

// Median over rounds of appends/s of a divided by appends/s of b.
double RateRatio(const TContender& a, const TContender& b, int rounds) {
  auto time = [](const TContender& c) {
    if (c.Reset) c.Reset();
    const double start = kwbench::Seconds();
    c.Round();
    return (kwbench::Seconds() - start) / c.Appends;
  };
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
    ratios.push_back(tb / ta);
  }
  return kwbench::Median(ratios);
}

TOwned<TKwLogBase> Logger(kwlog::TKwLogFormatting format) {
  TOwned<TKwLogBase> log(kwlog::vcl::TComponent::New<TKwLogBase>(nullptr));
  log->SetFormatting(format);
  return log;
}

std::string XmlLogOfSize(size_t bytes, const std::string& entry) {
  std::string log(kwlog::KwLXmlHeader);
  while (log.size() + entry.size() + 7 < bytes) log += entry;
  return log + "</DATA>";
}

constexpr int kRounds = 15;
constexpr int kPerRound = 400;
constexpr int kThreadRounds = 7;
constexpr int kPerThread = 2000;

std::function<void()> Repeat(int times, std::function<void()> append) {
  return [times, append] {
    for (int i = 0; i < times; ++i) append();
  };
}

// Appends of `threads` threads writing `each` entries through one logger, started together.
std::function<void()> Together(int threads, int each, TKwLogBase* log, const std::wstring& value) {
  return [=] {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
      writers.emplace_back([=] {
        for (int i = 0; i < each; ++i) log->WriteAsString(L"BENCH", value);
      });
    for (auto& w : writers) w.join();
  };
}

}  // namespace

int main() {
  const std::wstring value(100, L'v');
  const std::string bytes(100, 'v');
  const std::string xmlElement = "  <BENCH>" + bytes + "\r\n  </BENCH>\r\n";

  TScratchLog oursText(""), baseText("");
  auto text = Logger(kwlog::kwlfText);
  const double textRatio =
      RateRatio({Repeat(kPerRound, [&] { text->WriteAsString(L"BENCH", value); }), kPerRound,
                 [&] {
                   oursText.Reset();
                   text->SetLogFile(oursText.Path());
                 }},
                {Repeat(kPerRound, [&] { BaselineAppend(baseText.Path(), bytes, false); }),
                 kPerRound, [&] { baseText.Reset(); }},
                kRounds);
  std::printf("text_vs_baseline: %.3f\n", textRatio);

  TScratchLog oursXml(XmlLogOfSize(1024, xmlElement)), baseXml(XmlLogOfSize(1024, xmlElement));
  auto xml = Logger(kwlog::kwlfXML);
  const double xmlRatio = RateRatio(
      {Repeat(kPerRound, [&] { xml->WriteAsString(L"BENCH", value); }), kPerRound,
       [&] {
         oursXml.Reset();
         xml->SetLogFile(oursXml.Path());
       }},
      {Repeat(kPerRound, [&] { BaselineAppend(baseXml.Path(), xmlElement + "</DATA>", true); }),
       kPerRound, [&] { baseXml.Reset(); }},
      kRounds);
  std::printf("xml_vs_baseline: %.3f\n", xmlRatio);

  TScratchLog smallXml(XmlLogOfSize(1024, xmlElement)),
      largeXml(XmlLogOfSize(64u << 20, xmlElement));
  auto small = Logger(kwlog::kwlfXML), large = Logger(kwlog::kwlfXML);
  large->SetLogFile(largeXml.Path());
  // Per-append time large / small: the rate ratio of small over large.
  const double sizeRatio = RateRatio(
      {Repeat(kPerRound, [&] { small->WriteAsString(L"BENCH", value); }), kPerRound,
       [&] {
         smallXml.Reset();
         small->SetLogFile(smallXml.Path());
       }},
      {Repeat(kPerRound, [&] { large->WriteAsString(L"BENCH", value); }), kPerRound, nullptr},
      kRounds);
  std::printf("xml_64MB_vs_1KB: %.3f\n", sizeRatio);

  TScratchLog shared("");
  auto together = Logger(kwlog::kwlfText);
  together->SetLogFile(shared.Path());
  const double threadRatio = RateRatio(
      {Together(8, kPerThread, together.get(), value), 8 * kPerThread, nullptr},
      {Together(1, kPerThread, together.get(), value), kPerThread, nullptr}, kThreadRounds);
  std::printf("threads8_vs_threads1: %.3f\n", threadRatio);

  TScratchLog oursSpd(""), spdFile("");
  auto sink =
      std::make_shared<spdlog::sinks::basic_file_sink_st>(kwlog::vcl::ToUtf8(spdFile.Path()), true);
  spdlog::logger spd("bench", sink);
  spd.set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, ""));
  spd.flush_on(spdlog::level::trace);
  auto mine = Logger(kwlog::kwlfText);
  mine->SetLogFile(oursSpd.Path());
  const double spdRatio = RateRatio(
      {Repeat(kPerRound, [&] { mine->WriteAsString(L"BENCH", value); }), kPerRound, nullptr},
      {Repeat(kPerRound, [&] { spd.info(bytes); }), kPerRound, nullptr}, kRounds);
  std::printf("vs_spdlog_flush_each: %.3f\n", spdRatio);
  return 0;
}
