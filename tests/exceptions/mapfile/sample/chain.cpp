/*
 * Raises an exception or a fault three calls down and exports the source lines of the raise and of
 * the calls above it.
 */
#include "tests/exceptions/mapfile/sample/chain.h"

#include "platform/rtl/Exceptions.h"

namespace {

volatile int gZero = 0;
int* volatile gNull = nullptr;
volatile int gSink = 0;

int Recurse(int Depth);
int (*volatile gRecurse)(int) = &Recurse;
int Recurse(int Depth) {
  // Read again after the call, so the recursion cannot become a loop that needs no stack.
  volatile char pad[256];
  pad[0] = static_cast<char>(Depth);
  return gRecurse(Depth + 1) + pad[0];
}

}  // namespace

// The constants below count back from their own line, so a line inserted in between, even a
// comment, makes them wrong.
[[gnu::noinline, gnu::noclone]] void ChainRaise(TChainRaise How) {
  switch (How) {
    case TChainRaise::Code:
      throw kwlog::vcl::EConvertError(L"raised by code");
    case TChainRaise::NullWrite:
      *gNull = 1;
      break;
    case TChainRaise::DivisionByZero:
      gSink = 7 / gZero;
      break;
    case TChainRaise::StackOverflow:
      gSink = gRecurse(0);
      break;
  }
}
const int kChainRaiseLine[3] = {__LINE__ - 12, __LINE__ - 10, __LINE__ - 7};

[[gnu::noinline, gnu::noclone]] void ChainMiddle(TChainRaise How) {
  ChainRaise(How);
  gSink = gSink + 1;
}
const int kChainMiddleCallLine = __LINE__ - 3;

[[gnu::noinline, gnu::noclone]] void ChainOuter(TChainRaise How) {
  ChainMiddle(How);
  gSink = gSink + 1;
}
const int kChainOuterCallLine = __LINE__ - 3;
