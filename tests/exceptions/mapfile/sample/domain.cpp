/*
 * Two small functions with their source lines; each __LINE__ + 1 constant must stay directly above
 * its function.
 */
#include "tests/exceptions/mapfile/sample/domain.h"

const int kDomainAreaLine = __LINE__ + 1;
[[gnu::noinline, gnu::noclone]] int DomainArea(int Width, int Height) { return Width * Height; }

namespace sample {
const int kScaleLineInNamespace = __LINE__ + 1;
[[gnu::noinline, gnu::noclone]] int Scale(int Value) { return Value * 5 - 2; }
}  // namespace sample

const int kScaleLine = sample::kScaleLineInNamespace;
