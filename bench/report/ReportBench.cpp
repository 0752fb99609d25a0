// Time from an exception reaching the logger's handler to its written "ERROR" entry (no
// dialog): with the default sections, and with the source line resolved from a generated
// map file of more than 100,000 lines in which the exception lies in the last unit, for the
// first report (which loads the map) and later ones; then with the call stack of an exception
// 20 frames deep resolved from that map as well; then with a call stack of 20 frames running
// back and forth between this program and two libraries, each with a map of that size, for
// later reports (maps warm) and for the first report of a new logger (maps cold).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/common/SyntheticMap.h"
#include "bench/common/Timing.h"
#include "platform/classes/StringList.h"
#include "platform/forms/Application.h"
#include "platform/rtl/Modules.h"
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

// The call stack over three modules: Step runs down from Depth, every third level in this
// program, the others through one of the two libraries, and raises at the end.
using TThrough = void(int, void (*)(int));
TThrough* gThrough[2] = {};
// With a logger here, the stack text of the next report is kept for the check.
TKwExceptionLog* gStackLog = nullptr;
std::vector<const void*> gStack;
String gStackText;
double gReportMs = 0;

[[gnu::noinline, gnu::noclone]] void RaiseAndReport() {
  try {
    throw vcl::EConvertError(L"'forty-two' is not a valid integer value");
  } catch (vcl::Exception& e) {
    gStack.assign(e.StackTrace().begin(), e.StackTrace().end());
    const double start = kwbench::Seconds();
    vcl::Application->OnException()(vcl::Application, &e);
    gReportMs = (kwbench::Seconds() - start) * 1000.0;
    if (gStackLog) gStackText = gStackLog->GetFormattedStack(e);
  }
}

[[gnu::noinline, gnu::noclone]] void Step(int Depth) {
  if (Depth <= 1) {
    RaiseAndReport();
  } else if (Depth % 3 == 0) {
    Step(Depth - 1);
  } else {
    gThrough[Depth % 3 - 1](Depth - 1, &Step);
  }
  asm volatile("");
}

// The depth of Step whose stack is StackFrames deep (or the least above it).
int DepthForFrames() {
  int depth = 1;
  for (; depth < 64; ++depth) {
    Step(depth);
    if (gStack.size() >= StackFrames) break;
  }
  return depth;
}

// The map offsets of the deepest frame of each module on the stack.
std::map<const void*, std::uint32_t> DeepestOffsets() {
  std::map<const void*, std::uint32_t> deepest;
  for (const void* ret : gStack) {
    const void* at = static_cast<const char*>(ret) - 1;
    const void* module = vcl::ModuleOfAddress(at);
    const auto offset =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) - CodeBaseOfModule(module));
    deepest[module] = std::max(deepest[module], offset);
  }
  return deepest;
}

TKwExceptionLog* NewStackLogger(const String& Dir) {
  auto* log = vcl::TComponent::New<TKwExceptionLog>(nullptr);
  log->SetLogFile(Dir + L"modules.log");
  log->SetErrorDialog(edNone);
  log->SetFormats(log->Formats() + TKwLFormats{lfSourceLine, lfCallStack});
  log->MapFile()->SetMapFileName(Dir + L"bench_report.map");
  log->SetMapFileSearchPath(Dir + L"maps");
  log->SetActive(true);
  return log;
}

// Every frame of the three modules is named by its map.
bool AllNamed(const String& Stack) {
  for (std::wstring_view line : vcl::SplitTextLines(Stack)) {
    const bool mapped =
        line.find(L" benchframes_") != line.npos || line.find(L" bench_report.exe+") != line.npos;
    if (mapped && line.find(L" Unit: Unit") == line.npos) return false;
  }
  return true;
}

// Writes a map of the benchmark's size for each of the three modules, reaching beyond its
// deepest frame; returns the number of maps written and the fewest lines of one.
std::pair<int, int> WriteModuleMaps(const String& Dir, int Depth) {
  CreateDirectoryW((Dir + L"maps").c_str(), nullptr);
  Step(Depth);
  int maps = 0, fewest = 0;
  for (const auto& [module, offset] : DeepestOffsets()) {
    const String name = vcl::ModuleFileName(const_cast<void*>(module));
    String file;
    if (vcl::SameText(name, L"bench_report.exe")) file = Dir + L"bench_report.map";
    if (name.starts_with(L"benchframes_"))
      file = Dir + L"maps\\" + vcl::ChangeFileExt(name, L".map");
    if (file.empty()) continue;
    const kwbench::TSyntheticMap map = GenerateMap(offset);
    WriteText(file, map.Text);
    fewest = maps++ == 0 ? map.Lines : std::min(fewest, map.Lines);
  }
  return {maps, fewest};
}

// Median report times over the three modules: of a new logger's first report (its maps
// cold) and of later ones (warm); the last report's stack text is kept for the check.
std::pair<double, double> MeasureStackModules(const String& Dir, int Depth) {
  std::vector<double> cold, warm;
  for (int i = 0; i < ColdRuns; ++i) {
    vcl::TOwned<TKwExceptionLog> log(NewStackLogger(Dir));
    Step(Depth);
    cold.push_back(gReportMs);
  }
  vcl::TOwned<TKwExceptionLog> log(NewStackLogger(Dir));
  for (int i = 0; i <= Runs; ++i) {
    Step(Depth);
    if (i > 0) warm.push_back(gReportMs);
  }
  gStackLog = log.get();
  Step(Depth);
  gStackLog = nullptr;
  return {kwbench::Median(warm), kwbench::Median(cold)};
}

void RemoveModuleFiles(const String& Dir) {
  for (const wchar_t* file : {L"modules.log", L"bench_report.map", L"maps\\benchframes_a.map",
                              L"maps\\benchframes_b.map"})
    DeleteFileW((Dir + file).c_str());
  RemoveDirectoryW((Dir + L"maps").c_str());
}

// report_ms_call_stack_modules and its cold figure; false when a frame was not named.
bool CallStackModules(const String& Dir) {
  vcl::TModule a(L"benchframes_a.dll"), b(L"benchframes_b.dll");
  gThrough[0] = a.Proc<TThrough>("BenchFramesThrough");
  gThrough[1] = b.Proc<TThrough>("BenchFramesThrough");
  if (!gThrough[0] || !gThrough[1]) return false;
  const int depth = DepthForFrames();
  const auto [maps, lines] = WriteModuleMaps(Dir, depth);
  const auto [warm, cold] = MeasureStackModules(Dir, depth);
  std::printf("report_modules_map_lines: %d\n", lines);
  std::printf("report_stack_modules_frames: %d\n", static_cast<int>(gStack.size()));
  std::printf("report_ms_call_stack_modules: %.3f\n", warm);
  std::printf("report_ms_call_stack_modules_cold: %.3f\n", cold);
  RemoveModuleFiles(Dir);
  return maps == 3 && AllNamed(gStackText);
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
  if (!CallStackModules(dir)) {
    std::fprintf(stderr,
                 "bench_report: the call stack over three modules was not named from their three "
                 "maps:\n%s\n",
                 vcl::ToUtf8(gStackText).c_str());
    return 1;
  }
  DeleteFileW((dir + L"bench.log").c_str());
  DeleteFileW((dir + L"bench.map").c_str());
  RemoveDirectoryW(dir.c_str());
  return 0;
}
