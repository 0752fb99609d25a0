/*
 * Builds the text of a linker map line by line, from the segment header down to the line-number
 * blocks. One writer object holds the growing text and a count of its lines, and its lines go
 * through the same append step, so the count stays exact. The sections must be written in order,
 * with the line-number blocks last, because their size can depend on how many lines came before
 * them.
 */
#include "bench/common/SyntheticMap.h"

#include <cstdio>

namespace kwbench {

namespace {

constexpr int kEntriesPerLine = 4;
/// Header, blank line after it and blank line after the data of each line-number block.
constexpr int kBlockOverhead = 3;

class TMapWriter {
 public:
  explicit TMapWriter(const TMapShape& Shape) : FShape(Shape) {}

  TSyntheticMap Write() {
    Add(" Start         Length     Name                   Class");
    Add(" 0001:00000000 " + Hex8(FShape.Units * FShape.UnitSize) + "H .text CODE");
    Add("");
    Add("Detailed map of segments");
    Add("");
    for (int u = 0; u < FShape.Units; ++u)
      Add(Format(" 0001:%08X %08X C=CODE     S=.text    G=(none)   M=Unit%04d ACBP=A9",
                 u * FShape.UnitSize, FShape.UnitSize, u));
    Add("");
    Add("  Address         Publics by Name");
    Add("");
    if (FShape.PublicsByName) {
      Publics();
      Add("");
    }
    Add("  Address         Publics by Value");
    Add("");
    Publics();
    Add("");
    LineBlocks();
    // FMap is a member, so a plain return would copy the whole text; the move hands it over and
    // leaves the writer spent.
    return std::move(FMap);
  }

 private:
  template <class... A>
  static std::string Format(const char* Pattern, A... Args) {
    char line[160];
    std::snprintf(line, sizeof line, Pattern, Args...);
    return line;
  }
  static std::string Hex8(std::uint32_t V) { return Format("%08X", V); }
  void Add(const std::string& Line) {
    FMap.Text += Line;
    FMap.Text += "\r\n";
    ++FMap.Lines;
  }

  void Publics() {
    // Whole-number spacing keeps the publics inside their unit: 0x1000 / 50 gives 81, so the last
    // one sits at 49 * 81 = 3969, below 4096. PublicsPerUnit is the divisor and must not be 0.
    const std::uint32_t step = FShape.UnitSize / static_cast<std::uint32_t>(FShape.PublicsPerUnit);
    for (int u = 0; u < FShape.Units; ++u)
      for (int p = 0; p < FShape.PublicsPerUnit; ++p)
        Add(Format(" 0001:%08X       Unit%04d.TForm%d.Method%03d", u * FShape.UnitSize + p * step,
                   u, u % 7, p));
    Add(" 0001:FFFFFFF0       EndOfCode");
  }

  void LineBlocks() {
    // With TotalLines set, the lines left are shared out and the rounding remainder goes to the
    // last block. For 100 lines, 41 written and 3 units, 59 / 3 - 3 gives 16 data lines; two
    // blocks bring the count to 79, and the last gets 100 - 79 - 3 = 18.
    int perUnit = FShape.LineDataPerUnit;
    if (FShape.TotalLines > 0)
      perUnit = (FShape.TotalLines - FMap.Lines) / FShape.Units - kBlockOverhead;
    for (int u = 0; u < FShape.Units; ++u) {
      const bool last = u == FShape.Units - 1;
      int lines = perUnit;
      if (last && FShape.TotalLines > 0) lines = FShape.TotalLines - FMap.Lines - kBlockOverhead;
      LineBlock(u, lines);
    }
  }
  void LineBlock(int Unit, int DataLines) {
    Add(Format("Line numbers for Unit%04d(Unit%04d.pas) segment .text", Unit, Unit));
    Add("");
    std::uint32_t address = Unit * FShape.UnitSize;
    for (int l = 0; l < DataLines; ++l) {
      std::string data;
      for (int k = 0; k < kEntriesPerLine; ++k, address += FShape.EntrySpacing)
        data += Format("%6d 0001:%08X", 10 + l * kEntriesPerLine + k, address);
      Add(data);
    }
    Add("");
  }

  const TMapShape& FShape;
  TSyntheticMap FMap;
};

}  // namespace

TSyntheticMap GenerateMap(const TMapShape& Shape) { return TMapWriter(Shape).Write(); }

}  // namespace kwbench
