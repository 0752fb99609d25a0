// Scratch files and best-of timing shared by the text-loading benchmarks.
#pragma once

#include <algorithm>
#include <string>

#include "bench/common/Timing.h"

namespace kwbench {

/// Writes bytes to a new file in the temporary folder and returns its path.
std::wstring WriteTempFile(const std::string& bytes);
/// A new empty folder in the temporary folder, named after Tag, without a trailing backslash.
std::wstring MakeTempFolder(const std::wstring& Tag);
/// The whole file read with one ReadFile into a string: the baseline the loaders are held to.
std::string ReadBytes(const std::wstring& path);

/// The best of runs timings of f, in seconds.
template <class F>
double BestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = Seconds();
    f();
    best = std::min(best, Seconds() - start);
  }
  return best;
}

}  // namespace kwbench
