// Clock and statistics shared by the benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kwbench {

/// Seconds on a monotonic clock; only differences mean anything.
inline double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Median of the samples (the upper one of the middle two for an even count).
inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace kwbench
