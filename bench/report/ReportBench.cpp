// Time from an exception reaching the logger's handler to its written "ERROR" entry (no
// dialog): with the default sections, and with the source line resolved from a generated
// map file of more than 100,000 lines in which the exception lies in the last unit, for the
// first report (which loads the map) and later ones; then with the call stack of an exception
// 20 frames deep resolved from that map as well.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/SyntheticMap.h"
#include "bench/common/Timing.h"
#include "platform/forms/Application.h"
#include "src/exceptions/LogError.h"

namespace {

using namespace kwlog;
using vcl::String;

constexpr int Runs = 31;
constexpr int ColdRuns = 11;
constexpr int Units = 1000;
constexpr int PublicsPerUnit = 50;
constexpr int LineDataPerUnit = 48;
constexpr int EntriesPerLine = 4;

double HandleOnce(TKwExceptionLog*) {
  try {
    throw vcl::EConvertError(L"'forty-two' is not a valid integer value");
  } catch (vcl::Exception& e) {
    const double start = kwbench::Seconds();
    vcl::Application->OnException()(vcl::Application, &e);
    return (kwbench::Seconds() - start) * 1000.0;
  }
}

double MedianMs(TKwExceptionLog* log) {
  std::vector<double> times;
  for (int i = 0; i < Runs; ++i) times.push_back(HandleOnce(log));
  return kwbench::Median(times);
}

constexpr size_t StackFrames = 20;

// Raises at the end of a chain of Depth calls.
[[gnu::noinline, gnu::noclone]] void RaiseDeep(int Depth) {
  if (Depth <= 1) throw vcl::EConvertError(L"'forty-two' is not a valid integer value");
  RaiseDeep(Depth - 1);
  asm volatile("");
}

// Time of handling an exception raised Depth calls deep; Frames gets its stack's depth.
double HandleDeep(int Depth, size_t& Frames) {
  try {
    RaiseDeep(Depth);
  } catch (vcl::Exception& e) {
    Frames = e.StackTrace().size();
    const double start = kwbench::Seconds();
    vcl::Application->OnException()(vcl::Application, &e);
    return (kwbench::Seconds() - start) * 1000.0;
  }
  return 0;
}

// Median time of an exception whose stack is StackFrames deep; Frames gets the depth seen.
double CallStackMedianMs(size_t& Frames) {
  HandleDeep(1, Frames);
  const int depth = static_cast<int>(StackFrames - Frames) + 1;
  std::vector<double> times;
  for (int i = 0; i < Runs; ++i) times.push_back(HandleDeep(depth, Frames));
  return kwbench::Median(times);
}

// Units of equal size laid out so that Offset falls into the last one; its line entries
// reach beyond Offset, so the whole of every table is walked.
kwbench::TSyntheticMap GenerateMap(std::uint32_t Offset) {
  kwbench::TMapShape shape;
  shape.Units = Units;
  shape.UnitSize = std::max<std::uint32_t>(Offset / Units, EntriesPerLine);
  shape.PublicsPerUnit = PublicsPerUnit;
  shape.LineDataPerUnit = LineDataPerUnit;
  // The last unit reaches from its start to Offset, up to UnitSize + Units - 1 bytes.
  shape.EntrySpacing = (2 * shape.UnitSize + Units) / (LineDataPerUnit * EntriesPerLine) + 1;
  shape.PublicsByName = false;
  return kwbench::GenerateMap(shape);
}

String TempFolder() {
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, path);
  String dir = String(path) + L"kwlog-bench-report-" + vcl::IntToStr(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

void WriteText(const String& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

int main() {
  String dir = TempFolder();
  auto* log = vcl::TComponent::New<TKwExceptionLog>(nullptr);
  log->SetLogFile(dir + L"bench.log");
  log->SetErrorDialog(edNone);
  log->SetActive(true);
  std::printf("report_ms_default: %.3f\n", MedianMs(log));

  log->SetFormats(log->Formats() + TKwLFormats{lfSourceLine});
  log->MapFile()->SetMapFileName(dir + L"missing.map");
  HandleOnce(log);
  kwbench::TSyntheticMap map = GenerateMap(log->MapFile()->ExceptAddress());
  WriteText(dir + L"bench.map", map.Text);
  // Each first report after another file name loads the map anew.
  std::vector<double> cold;
  for (int i = 0; i < ColdRuns; ++i) {
    log->MapFile()->SetMapFileName(dir + L"missing.map");
    log->MapFile()->SetMapFileName(dir + L"bench.map");
    cold.push_back(HandleOnce(log));
  }
  double sourceLineCold = kwbench::Median(cold);
  double sourceLine = MedianMs(log);
  if (log->MapFile()->ExceptUnitName() != L"Unit0999" || log->MapFile()->ExceptLineNumber() <= 0) {
    std::fprintf(
        stderr, "bench_report: the generated map resolved offset %08X to unit '%s', line %d\n",
        log->MapFile()->ExceptAddress(), vcl::ToUtf8(log->MapFile()->ExceptUnitName()).c_str(),
        log->MapFile()->ExceptLineNumber());
    return 1;
  }
  std::printf("report_map_lines: %d\n", map.Lines);
  std::printf("report_ms_source_line: %.3f\n", sourceLine);
  std::printf("report_ms_source_line_cold: %.3f\n", sourceLineCold);
  log->SetFormats(log->Formats() + TKwLFormats{lfCallStack});
  size_t frames = 0;
  double callStack = CallStackMedianMs(frames);
  std::printf("report_stack_frames: %d\n", static_cast<int>(frames));
  std::printf("report_ms_call_stack: %.3f\n", callStack);
  log->Free();
  DeleteFileW((dir + L"bench.log").c_str());
  DeleteFileW((dir + L"bench.map").c_str());
  RemoveDirectoryW(dir.c_str());
  return 0;
}
