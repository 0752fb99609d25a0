// bench_formconv FILE: median time of converting FILE from text to binary and back.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/Timing.h"
#include "platform/filer/FormTree.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

namespace {

// An odd count, so the median is one measured run, the 16th of the sorted times.
constexpr int kRuns = 31;

// Reads the file in one go into a string of its size; an empty file gives an empty string without
// a read.
std::string ReadFile(const char* name) {
  kwlog::vcl::TFileStream in(kwlog::vcl::FromAnsi(name), kwlog::vcl::fmOpenRead);
  std::string data(static_cast<std::size_t>(in.Size()), '\0');
  if (!data.empty()) in.ReadBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  return data;
}

// Times both directions as one figure, in milliseconds. The result is looked at after the clock
// has stopped, so the check and its message cost no measured time.
double PairMs(const std::string& text) {
  const double start = kwbench::Seconds();
  std::string binary = kwlog::vcl::ObjectTextToBinary(text);
  std::string back = kwlog::vcl::ObjectBinaryToText(binary);
  const double stop = kwbench::Seconds();
  if (back.empty()) std::fputs("empty conversion\n", stderr);
  return (stop - start) * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 stands for wrong usage, 1 for a file that could not be read or converted.
  if (argc != 2) {
    std::fputs("usage: bench_formconv FILE\n", stderr);
    return 2;
  }
  try {
    std::string data = ReadFile(argv[1]);
    // Start from text whatever FILE holds, so that every run converts text to binary.
    std::string text = kwlog::vcl::ObjectBinaryToText(data);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) times.push_back(PairMs(text));
    std::printf("largest_form_ms: %.3f\n", kwbench::Median(times));
    // This is the size of FILE as read, not of the text the runs start from.
    std::printf("form_bytes: %zu\n", data.size());
  } catch (const kwlog::vcl::Exception& e) {
    std::fprintf(stderr, "bench_formconv: %s\n", e.what());
    return 1;
  }
  return 0;
}
