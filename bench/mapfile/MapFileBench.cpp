// Map file reader on a generated map of 1,000,000 lines: load time against reading the
// bytes, the split into lines on its own, one analysis of an address in the last unit, and
// the memory the reader holds; each the median of runs that measure all of them pairwise.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/SyntheticMap.h"
#include "bench/common/TempFiles.h"
#include "platform/classes/TextDecoding.h"
#include "src/exceptions/KwMapFile.h"

namespace {

using kwbench::BestSeconds;
using kwbench::ReadBytes;

// Live heap bytes of operator new: each block counted as the heap keeps it, rounded up to
// the heap's granularity plus its header.
std::atomic<long long> gLiveBytes{0};
constexpr size_t kHeapGranularity = 2 * sizeof(void*);

long long BlockBytes(void* p) {
  size_t n = HeapSize(GetProcessHeap(), 0, p);
  return static_cast<long long>((n + kHeapGranularity - 1) / kHeapGranularity * kHeapGranularity +
                                kHeapGranularity);
}

constexpr int kUnits = 1000;
constexpr std::uint32_t kUnitSize = 0x1000;

std::string GenerateMap() {
  kwbench::TMapShape shape;
  shape.Units = kUnits;
  shape.UnitSize = kUnitSize;
  shape.PublicsPerUnit = 300;
  shape.TotalLines = 1000000;
  return kwbench::GenerateMap(shape).Text;
}

const void* LastUnitAddress(std::uintptr_t base) {
  return reinterpret_cast<const void*>(base + (kUnits - 1) * kUnitSize + 0x123);
}

// One run on a fresh reader: the first analysis loads the file, the second on the same
// reader only analyses, so their difference is the load. The baseline read runs beside it.
struct TRun {
  double LoadVsRead = 0, SplitVsRead = 0, AnalysisSeconds = 0, Memory = 0;
  bool Found = false;
};

TRun MeasureOnce(const std::wstring& path, std::uintptr_t base) {
  TRun run;
  const double read = BestSeconds(1, [&] { ReadBytes(path); });
  const long long before = gLiveBytes;
  auto* map = new kwlog::TKwMapFile();
  map->SetMapFileName(path);
  const double loadAndAnalyse =
      BestSeconds(1, [&] { map->LoadExceptionData(LastUnitAddress(base)); });
  run.Memory = static_cast<double>(gLiveBytes - before);
  run.AnalysisSeconds = BestSeconds(1, [&] { map->LoadExceptionData(LastUnitAddress(base)); });
  run.Found = map->ExceptUnitName() == L"Unit0999" && map->ExceptLineNumber() != 0;
  delete map;
  run.LoadVsRead = (loadAndAnalyse - run.AnalysisSeconds) / read;
  // The reader's own step beyond reading: splitting the bytes into lines (this code page
  // lets it search the bytes undecoded).
  const std::string bytes = ReadBytes(path);
  run.SplitVsRead = BestSeconds(1, [&] { kwlog::vcl::SplitTextLines(std::string_view(bytes)); }) /
                    BestSeconds(1, [&] { ReadBytes(path); });
  return run;
}

}  // namespace

void* operator new(size_t n) {
  void* p = HeapAlloc(GetProcessHeap(), 0, n ? n : 1);
  if (!p) throw std::bad_alloc();
  gLiveBytes += BlockBytes(p);
  return p;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= BlockBytes(p);
  HeapFree(GetProcessHeap(), 0, p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }

int main() {
  std::wstring path = kwbench::WriteTempFile(GenerateMap());
  const double fileSize = static_cast<double>(ReadBytes(path).size());
  const std::uintptr_t base = kwlog::TKwMapFile::DefaultMapFileBase;
  std::vector<double> load, split, analysis, memory;
  for (int i = 0; i < 5; ++i) {
    TRun run = MeasureOnce(path, base);
    if (!run.Found) {
      std::fprintf(stderr, "bench_map_file: the analysis found no line in the last unit\n");
      return 1;
    }
    load.push_back(run.LoadVsRead);
    split.push_back(run.SplitVsRead);
    analysis.push_back(run.AnalysisSeconds);
    memory.push_back(run.Memory);
  }
  DeleteFileW(path.c_str());
  std::printf("load_vs_read: %.2f\n", kwbench::Median(load));
  std::printf("split_vs_read: %.2f\n", kwbench::Median(split));
  std::printf("analysis_ms: %.2f\n", kwbench::Median(analysis) * 1000.0);
  std::printf("memory_vs_file: %.2f\n", kwbench::Median(memory) / fileSize);
  return 0;
}
