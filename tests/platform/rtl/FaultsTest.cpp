/*
 * Provokes processor faults and checks that each arrives as a C++ exception of the matching class,
 * with destructors run on the way. Small functions cause one fault each, reading their operands
 * from volatile globals. The tests compare class, message and address, then go on running to show
 * that the process survives. Some globals choose what a function does, so a test that changes
 * gZero or gRecurse sets it back for those that follow.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <float.h>

#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Faults.h"
#include "platform/rtl/Format.h"

using namespace kwlog::vcl;

namespace {

// Kept out of the optimiser's sight so that the faulting instructions are really executed.
volatile int gZero = 0;
// Stays true, so the recursion ends only when the stack is used up, although the compiler must
// allow for it to stop.
volatile bool gDeeper = true;
// Called through a pointer, so the compiler cannot prove that the recursion never throws.
int Recurse(int depth);
// Every level calls the next one through this pointer, so setting it to another function changes
// the kind of frame for the whole recursion.
int (*volatile gRecurse)(int) = &Recurse;
int* volatile gNull = nullptr;

// Counts into a variable of the caller, which can still be read after the frame holding this
// object is gone.
struct TCounted {
  int& Count;
  ~TCounted() { ++Count; }
};

// The guard is alive when the read faults, so its count shows whether the frame was unwound
// properly.
__attribute__((noinline)) int ReadThroughNull(int& destroyed) {
  TCounted guard{destroyed};
  return *gNull;
}

__attribute__((noinline)) void WriteThroughNull() { *gNull = 1; }

__attribute__((noinline)) int Divide(int a) { return a / gZero; }

int gUnwound = 0;

struct TUnwindCount {
  ~TUnwindCount() { ++gUnwound; }
};

// The addition after the call keeps it from becoming a tail call, which could loop without using
// up any stack. Writing to the volatile array makes each frame really occupy its 512 bytes.
int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return (gDeeper ? gRecurse(depth + 1) : 0) + pad[0];
}

// Frames with destructors of their own, and frames big enough to need the stack probe.
int RecurseWithCleanup(int depth) {
  TUnwindCount counted;
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return (gDeeper ? gRecurse(depth + 1) : 0) + pad[0];
}

int RecurseWithBigFrames(int depth) {
  // Larger than several 4096-byte pages, so a single frame could step past a guard page if the
  // pages were not touched in order.
  volatile char pad[20000];
  pad[0] = static_cast<char>(depth);
  pad[19999] = pad[0];
  return (gDeeper ? gRecurse(depth + 1) : 0) + pad[19999];
}

// Formats a pointer with the library's own %p, so that expected addresses look like those in the
// messages.
String PointerText(const void* p) { return Format(L"%p", {p}); }

}  // namespace

TEST(Faults, InstalledWithoutAnyCall) { EXPECT_TRUE(FaultTranslationActive()); }

TEST(Faults, NullReadIsAccessViolationAtTheFaultWithDestructorsRun) {
  int destroyed = 0;
  void* address = nullptr;
  try {
    ReadThroughNull(destroyed);
    FAIL() << "no fault";
  } catch (EAccessViolation& e) {
    // Saved for the checks after the handler, since ExceptAddr refers to the exception being
    // handled.
    address = ExceptAddr();
    EXPECT_EQ(ExceptObject(), &e);
    EXPECT_NE(e.Message().find(L"Access violation at address " + PointerText(address) +
                               L" in module 'test_rtl_faults.exe'. Read of address " +
                               PointerText(nullptr)),
              String::npos)
        << ToUtf8(e.Message());
  }
  // Exactly one destructor run: the guard was neither skipped nor destroyed twice.
  EXPECT_EQ(destroyed, 1);
  auto fn = reinterpret_cast<std::uintptr_t>(&ReadThroughNull);
  auto at = reinterpret_cast<std::uintptr_t>(address);
  // The address must lie within the first 64 bytes of the function, so it names the faulting
  // instruction and not the code that raised the exception.
  EXPECT_GT(at, fn);
  EXPECT_LT(at, fn + 64);
}

TEST(Faults, WriteIsNamedInTheMessage) {
  try {
    WriteThroughNull();
    FAIL() << "no fault";
  } catch (EAccessViolation& e) {
    EXPECT_NE(e.Message().find(L". Write of address " + PointerText(nullptr)), String::npos)
        << ToUtf8(e.Message());
  }
}

TEST(Faults, IntegerDivisionByZeroAndTheProcessGoesOn) {
  // Repeated to show that handling one fault leaves the translation ready for the next.
  for (int i = 0; i < 3; ++i) {
    try {
      Divide(7);
      FAIL() << "no fault";
    } catch (EDivByZero& e) {
      EXPECT_EQ(e.Message(), L"Division by zero");
      EXPECT_STREQ(e.ClassName(), L"EDivByZero");
    }
  }
  // The same division works with a real divisor, 49 / 7 = 7. Zero has to be put back because other
  // tests rely on Divide failing.
  gZero = 7;
  EXPECT_EQ(Divide(49), 7);
  gZero = 0;
}

TEST(Faults, CaughtAsTheirBaseClasses) {
  try {
    Divide(1);
    FAIL() << "no fault";
  } catch (EIntError& e) {
    EXPECT_NE(dynamic_cast<EDivByZero*>(&e), nullptr);
  }
  int destroyed = 0;
  try {
    ReadThroughNull(destroyed);
    FAIL() << "no fault";
  } catch (EExternal& e) {
    EXPECT_STREQ(e.ClassName(), L"EAccessViolation");
  }
}

// No reset between the rounds: the guard comes back when the handled exception goes.
TEST(Faults, StackOverflowRepeatedlyAndInEveryKindOfFrame) {
  struct TKind {
    int (*Fn)(int);
    bool CountsFrames;
  };
  // Plain frames come first and again last, so an overflow is also tried after the other kinds
  // have had theirs.
  const TKind kinds[] = {{&Recurse, false},
                         {&RecurseWithCleanup, true},
                         {&RecurseWithBigFrames, false},
                         {&Recurse, false}};
  for (const TKind& k : kinds) {
    bool caught = false;
    gUnwound = 0;
    gRecurse = k.Fn;
    try {
      // Lives outside the recursion and is always unwound. Kinds without counting frames therefore
      // end at exactly 1, while the counting kind must exceed 100.
      TUnwindCount counted;
      gRecurse(0);
    } catch (EStackOverflow& e) {
      caught = true;
      EXPECT_EQ(e.Message(), L"Stack overflow");
    }
    EXPECT_TRUE(caught);
    // The overflowing frame itself is left without its destructors.
    if (k.CountsFrames)
      EXPECT_GT(gUnwound, 100);
    else
      EXPECT_EQ(gUnwound, 1);
  }
  // The thread test below recurses through this pointer as well and expects the plain frames.
  gRecurse = &Recurse;
}

namespace {

// 1 when both faults arrived as their classes on the thread, 0 otherwise.
DWORD WINAPI FaultOnAThread(LPVOID) {
  int hits = 0;
  try {
    gRecurse(0);
  } catch (EStackOverflow&) {
    // The overflow counts only if the reset reports success as well.
    hits += ResetStackOverflow() ? 1 : 0;
  }
  // A second fault on the same thread shows that it is still usable after its stack overflowed.
  try {
    WriteThroughNull();
  } catch (EAccessViolation&) {
    ++hits;
  }
  return hits == 2 ? 1 : 0;
}

}  // namespace

TEST(Faults, TranslatedOnOtherThreadsToo) {
  HANDLE thread = CreateThread(nullptr, 0, &FaultOnAThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The time limit turns a hanging thread into a failed test instead of blocking the whole run.
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  DWORD result = 0;
  GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  EXPECT_EQ(result, 1u);
}

namespace {

// Volatile, so the divisions are carried out at run time and not worked out by the compiler.
volatile double gDoubleZero = 0;
volatile double gDoubleResult = 0;

// hlt is reserved for the system and faults in an ordinary process; ud2 is defined to be an
// invalid instruction.
void Privileged() { asm volatile("hlt"); }
void Illegal() { asm volatile("ud2"); }
// x87 reports a fault at the next float instruction that waits; the fwait keeps it here.
__attribute__((always_inline)) inline void FloatWait() { asm volatile("fwait"); }
void FloatDivide() {
  gDoubleResult = 1.0 / gDoubleZero;
  FloatWait();
}
void FloatInvalid() {
  // Zero divided by zero counts as an invalid operation, not as a division by zero.
  gDoubleResult = gDoubleZero / gDoubleZero;
  FloatWait();
}
void FloatOverflow() {
  // 1e308 * 10 = 1e309, which is beyond the largest double of about 1.8e308.
  gDoubleResult = 1e308 * (gDoubleZero + 10);
  FloatWait();
}
#ifndef _WIN64
void IntegerOverflow() {
  // Adding 1 to the largest signed 32-bit value sets the overflow flag, and into traps when that
  // flag is set. The instruction does not exist in 64-bit mode, hence the condition around the
  // function.
  asm volatile("movl $0x7fffffff, %%eax\n\taddl $1, %%eax\n\tinto" ::: "eax", "cc");
}
#endif

// Unmasks float exceptions (masked by default) for the time of one test.
struct TUnmaskedFloats {
  // Calling _controlfp with a mask of 0 only reads the current setting. Old status flags are
  // cleared before unmasking, as a leftover one could fault at the next float instruction. A
  // cleared mask bit lets that exception through.
  explicit TUnmaskedFloats(unsigned exceptions) : FSaved(_controlfp(0, 0)) {
    _clearfp();
    _controlfp(FSaved & ~exceptions, _MCW_EM);
  }
  ~TUnmaskedFloats() {
    // The flags raised by the test are cleared while the old mask is being restored, so they
    // cannot affect later calculations.
    _clearfp();
    _controlfp(FSaved, _MCW_EM);
  }
  unsigned FSaved;
};

struct TFault {
  const char* Name;
  void (*Fn)();
  // The float exceptions to let through during the call; 0 for faults that do not depend on the
  // float settings.
  unsigned Unmask;
  const wchar_t* ClassName;
  const wchar_t* Message;
};

}  // namespace

TEST(Faults, EachFaultArrivesAsItsClass) {
  const TFault faults[] = {
      {"hlt", &Privileged, 0, L"EPrivilege", L"Privileged instruction"},
      {"ud2", &Illegal, 0, L"EExternalException", L"External exception C000001D"},
      {"1/0", &FloatDivide, _EM_ZERODIVIDE, L"EZeroDivide", L"Floating point division by zero"},
      {"0/0", &FloatInvalid, _EM_INVALID, L"EInvalidOp", L"Invalid floating point operation"},
      {"1e309", &FloatOverflow, _EM_OVERFLOW, L"EOverflow", L"Floating point overflow"},
#ifndef _WIN64
      {"into", &IntegerOverflow, 0, L"EIntOverflow", L"Integer overflow"},
#endif
  };
  for (const TFault& f : faults) {
    // Calling through a volatile pointer keeps the function from being inlined, so the fault stays
    // within the address range checked below.
    void (*volatile fn)() = f.Fn;
    bool caught = false;
    try {
      // Declared inside the try block, so unwinding restores the masks before the handler runs its
      // checks.
      TUnmaskedFloats unmasked(f.Unmask);
      fn();
    } catch (EExternal& e) {
      caught = true;
      EXPECT_STREQ(e.ClassName(), f.ClassName) << f.Name;
      EXPECT_EQ(e.Message(), f.Message) << f.Name;
      auto at = reinterpret_cast<std::uintptr_t>(e.RaiseAddress());
      auto start = reinterpret_cast<std::uintptr_t>(f.Fn);
      // The start itself is allowed, since the faulting instruction may be the first one of the
      // function.
      EXPECT_TRUE(at >= start && at < start + 64) << f.Name;
    }
    EXPECT_TRUE(caught) << f.Name;
  }
  // Masked again: the same division gives infinity.
  FloatDivide();
  EXPECT_TRUE(std::isinf(gDoubleResult));
}
