// A generated linker map in the layout the map reader knows, shared by the benchmarks that
// load or resolve one.
#pragma once

#include <cstdint>
#include <string>

namespace kwbench {

/// The shape of a generated map: Units units "Unit0000".. of UnitSize bytes each, in one
/// code segment, with PublicsPerUnit publics spread over each unit and a line-number block
/// per unit whose entries are EntrySpacing bytes apart, four to a line.
struct TMapShape {
  int Units = 1000;
  std::uint32_t UnitSize = 0x1000;
  int PublicsPerUnit = 50;
  /// Data lines per line-number block; with TotalLines set, the blocks are sized instead so
  /// that the map has that many lines in all.
  int LineDataPerUnit = 48;
  int TotalLines = 0;
  std::uint32_t EntrySpacing = 2;
  /// Lists the publics under "Publics by Name" too, as linkers do (the reader skips them).
  bool PublicsByName = true;
};

struct TSyntheticMap {
  std::string Text;  ///< CR LF line ends
  int Lines = 0;
};

/// The map of Shape. The publics by value end with a public at FFFFFFF0, so that an address
/// in the last unit has a public above it.
TSyntheticMap GenerateMap(const TMapShape& Shape);

}  // namespace kwbench
