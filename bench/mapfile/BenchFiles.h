// Scratch files and timing shared by the text-loading benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

namespace kwbench {

/// Writes bytes to a new file in the temporary folder and returns its path.
std::wstring WriteTempFile(const std::string& bytes);
/// The whole file read with one ReadFile into a string: the baseline the loaders are held to.
std::string ReadBytes(const std::wstring& path);

/// The best of runs timings of f, in seconds.
template <class F>
double BestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace kwbench
