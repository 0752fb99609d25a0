// Prints the run-time addresses of three functions, the source line of each and the
// module's code base, for the test that resolves them through the sample's map file.
#include <cstdint>
#include <cstdio>

#include "src/exceptions/KwMapFile.h"
#include "tests/exceptions/mapfile/sample/domain.h"

namespace {

const int kMainHelperLine = __LINE__ + 1;
[[gnu::noinline, gnu::noclone]] int MainHelper(int Value) { return Value * 7 + 1; }

void PrintFunction(const char* Name, const void* Address, int Line) {
  std::printf("%s %llX %d\n", Name,
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(Address)), Line);
}

}  // namespace

int main(int argc, char**) {
  PrintFunction("MainHelper", reinterpret_cast<const void*>(&MainHelper), kMainHelperLine);
  PrintFunction("DomainArea", reinterpret_cast<const void*>(&DomainArea), kDomainAreaLine);
  PrintFunction("Scale", reinterpret_cast<const void*>(&sample::Scale), kScaleLine);
  std::printf("base %llX\n", static_cast<unsigned long long>(kwlog::CodeBaseOfModule()));
  return MainHelper(argc) + DomainArea(argc, 2) + sample::Scale(argc) > 0 ? 0 : 1;
}
