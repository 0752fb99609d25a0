// Map file reader on a generated map of 1,000,000 lines: load time against reading the
// bytes, one analysis of an address in the last unit, and the memory the reader holds.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/common/TempFiles.h"
#include "platform/classes/StringList.h"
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

constexpr int kTotalLines = 1000000;
constexpr int kUnits = 1000;
constexpr int kPublicsPerUnit = 300;
constexpr std::uint32_t kUnitSize = 0x1000;
constexpr int kEntriesPerLine = 4;
constexpr std::uint32_t kEntrySpacing = 2;

struct TGenerated {
  std::string Text;
  int Lines = 0;
  void Add(const char* line) {
    Text += line;
    Text += "\r\n";
    ++Lines;
  }
};

void AddPublics(TGenerated& map) {
  char line[128];
  for (int u = 0; u < kUnits; ++u)
    for (int p = 0; p < kPublicsPerUnit; ++p) {
      std::snprintf(line, sizeof line, " 0001:%08X       Unit%04d.TForm%d.Method%03d",
                    u * kUnitSize + p * 13, u, u % 7, p);
      map.Add(line);
    }
}

void AddLineBlock(TGenerated& map, int unit, int dataLines) {
  char line[128];
  std::snprintf(line, sizeof line, "Line numbers for Unit%04d(Unit%04d.pas) segment .text", unit,
                unit);
  map.Add(line);
  map.Add("");
  std::uint32_t address = unit * kUnitSize;
  for (int l = 0; l < dataLines; ++l) {
    std::string data;
    for (int k = 0; k < kEntriesPerLine; ++k, address += kEntrySpacing) {
      std::snprintf(line, sizeof line, "%6d 0001:%08X", 10 + l * kEntriesPerLine + k, address);
      data += line;
    }
    map.Add(data.c_str());
  }
  map.Add("");
}

std::string GenerateMap() {
  TGenerated map;
  char line[128];
  map.Add("");
  map.Add(" Start         Length     Name                   Class");
  map.Add(" 0001:00000000 003E8000H .text                   CODE");
  map.Add("");
  map.Add("Detailed map of segments");
  map.Add("");
  for (int u = 0; u < kUnits; ++u) {
    std::snprintf(line, sizeof line,
                  " 0001:%08X %08X C=CODE     S=.text    G=(none)   M=Unit%04d ACBP=A9",
                  u * kUnitSize, kUnitSize, u);
    map.Add(line);
  }
  map.Add("");
  map.Add("  Address         Publics by Name");
  map.Add("");
  AddPublics(map);
  map.Add("");
  map.Add("  Address         Publics by Value");
  map.Add("");
  AddPublics(map);
  map.Add("");
  const int blockOverhead = 3;
  int dataLines = (kTotalLines - map.Lines) / kUnits - blockOverhead;
  for (int u = 0; u < kUnits - 1; ++u) AddLineBlock(map, u, dataLines);
  AddLineBlock(map, kUnits - 1, kTotalLines - map.Lines - blockOverhead);
  return map.Text;
}

const void* LastUnitAddress(std::uintptr_t base) {
  return reinterpret_cast<const void*>(base + (kUnits - 1) * kUnitSize + 0x123);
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
  const int runs = 3;
  double read = BestSeconds(runs, [&] { ReadBytes(path); });
  const std::uintptr_t base = kwlog::TKwMapFile::DefaultMapFileBase;

  double loadAndAnalyse = 1e30, analysis = 1e30, memory = 0;
  for (int i = 0; i < runs; ++i) {
    long long before = gLiveBytes;
    auto* map = new kwlog::TKwMapFile();
    map->SetMapFileName(path);
    loadAndAnalyse = std::min(
        loadAndAnalyse, BestSeconds(1, [&] { map->LoadExceptionData(LastUnitAddress(base)); }));
    memory = static_cast<double>(gLiveBytes - before);
    analysis = std::min(analysis,
                        BestSeconds(runs, [&] { map->LoadExceptionData(LastUnitAddress(base)); }));
    if (map->ExceptUnitName() != L"Unit0999" || map->ExceptLineNumber() == 0) {
      std::fprintf(stderr, "bench_map_file: the analysis found no line in the last unit\n");
      return 1;
    }
    delete map;
  }
  // The platform's string-list loading alone, which the reader's load is built on.
  double listLoad = 1e30;
  for (int i = 0; i < runs; ++i) {
    kwlog::vcl::TStringList lines;
    listLoad = std::min(listLoad, BestSeconds(1, [&] { lines.LoadFromFile(path); }));
  }
  DeleteFileW(path.c_str());
  std::printf("load_vs_read: %.2f\n", (loadAndAnalyse - analysis) / read);
  std::printf("stringlist_load_vs_read: %.2f\n", listLoad / read);
  std::printf("analysis_ms: %.2f\n", analysis * 1000.0);
  std::printf("memory_vs_file: %.2f\n", memory / fileSize);
  return 0;
}
