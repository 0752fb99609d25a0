// Cost of log appends through WriteAsString, each figure a ratio of two contenders timed
// side by side in rounds, in turns (a first in even rounds, b first in odd ones), the
// median of the rounds' ratios. Which way each figure points:
//   text_vs_baseline      appends/s of WriteAsString (text) / appends/s of the same Win32
//                         calls made inline (BaselineAppend: open or create sharing reading
//                         and deletion, size, write at the end, close). 1 is parity; above
//                         0.90 is the target.
//   xml_vs_baseline       the same for XML, the baseline also reading the tail back for the
//                         closing tag; logs reset to 1 KB before every round.
//   xml_64MB_vs_1KB       seconds per append to a 64 MB XML log / to a 1 KB one (reset to
//                         1 KB before every round); 1 means the size does not matter.
//   threads8_vs_threads1  appends/s of 8 threads writing 2,000 entries each into one text
//                         log / appends/s of one thread writing 2,000; above 1 is the gain
//                         of writing together.
//   processes2_vs_process1  appends/s of two processes writing 1,000 entries each into one
//                         text log / appends/s of one process writing 1,000 alone (timed from
//                         their release to the last one's end); 0.90 or more is the target.
//   rollover_vs_plain     appends/s with MaxLogSize 1 MB (MaxLogFiles 5, all five there) /
//                         appends/s without a limit, text. The logs are set just short of
//                         1 MB before each round of 400, so every round rolls over once (a
//                         full rotation): 100-byte entries roll over every 10,000 in use, so
//                         this is the worse case. 0.95 or more is the target.
//   vs_spdlog_flush_each  appends/s of one thread through WriteAsString (text) / appends/s
//                         of spdlog's basic file sink flushing after every entry, same
//                         entries; below 1 means spdlog is faster.
//   keepopen_vs_spdlog_flush_each  the same with KeepLogOpen; 0.5 or more is the target.
//   keepopen_vs_plain     appends/s with KeepLogOpen / appends/s opening and closing per
//                         entry, text.
// spdlog and this suite write to files of the same temporary folder.
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <cstdio>

#include "bench/common/TempFiles.h"
#include "bench/logwrite/Contenders.h"
#include "bench/logwrite/WriterProcesses.h"

namespace {

using namespace kwbench;

constexpr int kRounds = 15;
constexpr int kPerRound = 400;
constexpr int kKeptPerRound = 4000;
constexpr int kThreadRounds = 7;
constexpr int kPerThread = 2000;
constexpr int kProcessRounds = 7;
constexpr int kPerProcess = 1000;
constexpr std::int64_t kRollSize = 1 << 20;

const std::wstring kValue(100, L'v');
const std::string kBytes(100, 'v');

// One round of appends of a logger writing kValue.
std::function<void()> Appends(kwlog::TKwLogBase* log, int times) {
  return Repeat(times, [log] { log->WriteAsString(L"BENCH", kValue); });
}

double TextVsBaseline() {
  TScratchLog ours(""), base("");
  auto text = Logger(kwlog::kwlfText);
  return RateRatio({Appends(text.get(), kPerRound), kPerRound,
                    [&] {
                      ours.Reset();
                      text->SetLogFile(ours.Path());
                    }},
                   {Repeat(kPerRound, [&] { BaselineAppend(base.Path(), kBytes, false); }),
                    kPerRound, [&] { base.Reset(); }},
                   kRounds);
}

double XmlVsBaseline(const std::string& element) {
  TScratchLog ours(XmlLogOfSize(1024, element)), base(XmlLogOfSize(1024, element));
  auto xml = Logger(kwlog::kwlfXML);
  return RateRatio(
      {Appends(xml.get(), kPerRound), kPerRound,
       [&] {
         ours.Reset();
         xml->SetLogFile(ours.Path());
       }},
      {Repeat(kPerRound, [&] { BaselineAppend(base.Path(), element + "</DATA>", true); }),
       kPerRound, [&] { base.Reset(); }},
      kRounds);
}

// Per-append time large / small: the rate ratio of small over large.
double Xml64MBvs1KB(const std::string& element) {
  TScratchLog smallXml(XmlLogOfSize(1024, element)), largeXml(XmlLogOfSize(64u << 20, element));
  auto small = Logger(kwlog::kwlfXML), large = Logger(kwlog::kwlfXML);
  large->SetLogFile(largeXml.Path());
  return RateRatio({Appends(small.get(), kPerRound), kPerRound,
                    [&] {
                      smallXml.Reset();
                      small->SetLogFile(smallXml.Path());
                    }},
                   {Appends(large.get(), kPerRound), kPerRound, nullptr}, kRounds);
}

double Threads8vs1() {
  TScratchLog shared("");
  auto together = Logger(kwlog::kwlfText);
  together->SetLogFile(shared.Path());
  return RateRatio({Together(8, kPerThread, together.get(), kValue), 8 * kPerThread, nullptr},
                   {Together(1, kPerThread, together.get(), kValue), kPerThread, nullptr},
                   kThreadRounds);
}

double Processes2vs1() {
  TScratchLog shared("");
  TWriterProcesses two(2, shared.Path(), kPerProcess), one(1, shared.Path(), kPerProcess);
  return RateRatio({[&] { two.Run(); }, 2 * kPerProcess, [&] { two.Start(); }},
                   {[&] { one.Run(); }, kPerProcess, [&] { one.Start(); }}, kProcessRounds);
}

double RolloverVsPlain() {
  const std::wstring folder = MakeTempFolder(L"rollover") + L"\\";
  const std::string prefill(kRollSize - kPerRound / 2 * kBytes.size(), 'p');
  auto roll = Logger(kwlog::kwlfText), plain = Logger(kwlog::kwlfText);
  roll->SetLogFile(folder + L"roll.log");
  roll->SetMaxLogSize(kRollSize);
  plain->SetLogFile(folder + L"plain.log");
  for (int n = 1; n <= roll->MaxLogFiles(); ++n)
    ResetFile(folder + L"roll." + std::to_wstring(n) + L".log", "old");
  return RateRatio(
      {Appends(roll.get(), kPerRound), kPerRound, [&] { ResetFile(roll->LogFile(), prefill); }},
      {Appends(plain.get(), kPerRound), kPerRound, [&] { ResetFile(plain->LogFile(), prefill); }},
      kRounds);
}

// A logger against spdlog's file sink flushing every entry, both to the temporary folder.
double VsSpdlogFlushEach(bool keepOpen, int perRound) {
  TScratchLog ours(""), theirs("");
  auto sink =
      std::make_shared<spdlog::sinks::basic_file_sink_st>(kwlog::vcl::ToUtf8(theirs.Path()), true);
  spdlog::logger spd("bench", sink);
  spd.set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, ""));
  spd.flush_on(spdlog::level::trace);
  auto mine = Logger(kwlog::kwlfText);
  mine->SetLogFile(ours.Path());
  mine->SetKeepLogOpen(keepOpen);
  return RateRatio({Appends(mine.get(), perRound), perRound, nullptr},
                   {Repeat(perRound, [&] { spd.info(kBytes); }), perRound, nullptr}, kRounds);
}

double KeepOpenVsPlain() {
  TScratchLog kept(""), each("");
  auto keep = Logger(kwlog::kwlfText), plain = Logger(kwlog::kwlfText);
  keep->SetLogFile(kept.Path());
  keep->SetKeepLogOpen(true);
  plain->SetLogFile(each.Path());
  return RateRatio({Appends(keep.get(), kKeptPerRound), kKeptPerRound, nullptr},
                   {Appends(plain.get(), kPerRound), kPerRound, nullptr}, kRounds);
}

}  // namespace

int main() {
  int childExit = 0;
  if (RunWriterChild(childExit)) return childExit;
  const std::string element = "  <BENCH>" + kBytes + "\r\n  </BENCH>\r\n";
  std::printf("text_vs_baseline: %.3f\n", TextVsBaseline());
  std::printf("xml_vs_baseline: %.3f\n", XmlVsBaseline(element));
  std::printf("xml_64MB_vs_1KB: %.3f\n", Xml64MBvs1KB(element));
  std::printf("threads8_vs_threads1: %.3f\n", Threads8vs1());
  std::printf("processes2_vs_process1: %.3f\n", Processes2vs1());
  std::printf("rollover_vs_plain: %.3f\n", RolloverVsPlain());
  std::printf("vs_spdlog_flush_each: %.3f\n", VsSpdlogFlushEach(false, kPerRound));
  std::printf("keepopen_vs_spdlog_flush_each: %.3f\n", VsSpdlogFlushEach(true, kKeptPerRound));
  std::printf("keepopen_vs_plain: %.3f\n", KeepOpenVsPlain());
  return 0;
}
