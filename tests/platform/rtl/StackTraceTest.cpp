// The call stack an exception records when it is raised by code or by a hardware fault.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Faults.h"

using namespace kwlog::vcl;

namespace {

volatile int gZero = 0;
int* volatile gNull = nullptr;
volatile bool gDeeper = true;

// Where each level of the chain returns to, as each level saw it.
void* gLeafReturn = nullptr;
void* gMiddleReturn = nullptr;

enum class TRaise { Code, NullWrite, DivisionByZero };

volatile int gSink = 0;

[[gnu::noinline, gnu::noclone]] void Leaf(TRaise how) {
  gLeafReturn = __builtin_return_address(0);
  switch (how) {
    case TRaise::Code:
      throw EConvertError(L"by code");
    case TRaise::NullWrite:
      *gNull = 1;
      break;
    case TRaise::DivisionByZero:
      gSink = 7 / gZero;
      break;
  }
}

[[gnu::noinline, gnu::noclone]] void Middle(TRaise how) {
  gMiddleReturn = __builtin_return_address(0);
  Leaf(how);
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::noclone]] void Outer(TRaise how) {
  Middle(how);
  gSink = gSink + 1;
}

int Recurse(int depth);
int (*volatile gRecurse)(int) = &Recurse;
int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return (gDeeper ? gRecurse(depth + 1) : 0) + pad[0];
}

}  // namespace

// Frame 0 returns into the raising function just past the raise; the callers follow in order,
// and nothing of the raise machinery comes first.
TEST(StackTrace, ChainInOrderFromTheRaiseForCodeAndFaults) {
  for (TRaise how : {TRaise::Code, TRaise::NullWrite, TRaise::DivisionByZero}) {
    SCOPED_TRACE(static_cast<int>(how));
    try {
      Outer(how);
      ADD_FAILURE() << "nothing raised";
    } catch (Exception& e) {
      std::span<void* const> stack = e.StackTrace();
      ASSERT_GE(stack.size(), 4u);
      EXPECT_EQ(static_cast<char*>(stack[0]) - 1, e.RaiseAddress());
      EXPECT_EQ(stack[1], gLeafReturn);
      EXPECT_EQ(stack[2], gMiddleReturn);
    }
  }
}

// A copy handed on with its raise address fixed keeps the stack of the first raise.
TEST(StackTrace, KeptWhenHandedOn) {
  EConvertError kept(L"");
  try {
    Outer(TRaise::Code);
  } catch (EConvertError& e) {
    kept = e;
  }
  ASSERT_GE(kept.StackTrace().size(), 3u);
  kept.FixRaiseAddress(kept.RaiseAddress());
  try {
    throw kept;
  } catch (EConvertError& e) {
    ASSERT_EQ(e.StackTrace().size(), kept.StackTrace().size());
    EXPECT_TRUE(
        std::equal(e.StackTrace().begin(), e.StackTrace().end(), kept.StackTrace().begin()));
  }
}

TEST(StackTrace, StackOverflowKeepsAtMost64FramesAndGoesOn) {
  for (int round = 0; round < 2; ++round) {
    try {
      gRecurse(0);
      ADD_FAILURE() << "no overflow";
    } catch (EStackOverflow& e) {
      EXPECT_EQ(e.StackTrace().size(), static_cast<size_t>(MaxStackFrames));
    }
  }
  try {
    Outer(TRaise::NullWrite);
  } catch (EAccessViolation& e) {
    EXPECT_EQ(e.StackTrace()[1], gLeafReturn);
  }
}
