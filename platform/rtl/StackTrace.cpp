#include "platform/rtl/StackTrace.h"

#include <cstdint>

#include "platform/rtl/FrameUnwind.h"

namespace kwlog::vcl {

namespace {

// Frames below FirstReturn that a walk passes over: the raise machinery is a few deep.
constexpr int kMaxSkipped = 16;

struct TStackBounds {
  std::uintptr_t Low, High;
  bool Holds(std::uintptr_t p, std::uintptr_t size) const { return p >= Low && p + size <= High; }
};

// Everything a caller's frame holds lies between this frame and the top of the stack, which
// the thread information block holds as its second field (read directly: GCC 12 warns about
// the inlined NtCurrentTeb).
TStackBounds Bounds(const void* here) {
  std::uintptr_t top;
#ifdef _WIN64
  asm("movq %%gs:0x08, %0" : "=r"(top));
#else
  asm("movl %%fs:0x04, %0" : "=r"(top));
#endif
  return {reinterpret_cast<std::uintptr_t>(here), top};
}

// Collects return addresses from the one equal to FirstReturn on.
struct TCollector {
  const void* FirstReturn;
  void** Frames;
  int Max;
  int Count = 0;
  bool Found = false;
  int Skipped = 0;

  // False when the walk should stop.
  bool Add(void* ret) {
    if (!Found) {
      Found = ret == FirstReturn;
      if (!Found) return ++Skipped < kMaxSkipped;
    }
    Frames[Count++] = ret;
    return Count < Max;
  }
  int Result() {
    if (Found || Max <= 0) return Count;
    Frames[0] = const_cast<void*>(FirstReturn);
    return 1;
  }
};

}  // namespace

#ifdef _WIN64
void UnwindFrame(CONTEXT& c) {
  DWORD64 base = 0;
  PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(c.Rip, &base, nullptr);
  if (!fn) {
    c.Rip = *reinterpret_cast<DWORD64*>(c.Rsp);
    c.Rsp += 8;
    return;
  }
  PVOID handlerData = nullptr;
  DWORD64 frame = 0;
  RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, fn, &c, &handlerData, &frame, nullptr);
}

// Adds the return addresses of the callers of the frame that c is in.
void Unwind(CONTEXT c, TCollector& collector) {
  const TStackBounds stack = Bounds(reinterpret_cast<const void*>(c.Rsp));
  while (collector.Count < collector.Max) {
    const DWORD64 sp = c.Rsp;
    if (!stack.Holds(sp, 8)) break;
    UnwindFrame(c);
    if (c.Rip == 0 || c.Rsp <= sp) break;
    if (!collector.Add(reinterpret_cast<void*>(c.Rip))) break;
  }
}

int WalkStack(const void* FirstReturn, void** Frames, int Max) {
  TCollector collector{FirstReturn, Frames, Max};
  CONTEXT c;
  RtlCaptureContext(&c);
  Unwind(c, collector);
  return collector.Result();
}

int WalkContext(const void* Context, void** Frames, int Max) {
  const auto& c = *static_cast<const CONTEXT*>(Context);
  auto* first = reinterpret_cast<void*>(c.Rip + 1);
  TCollector collector{first, Frames, Max};
  if (Max <= 0 || !collector.Add(first)) return collector.Result();
  Unwind(c, collector);
  return collector.Result();
}
#else
// Each frame starts with the caller's frame pointer, then the return address.
void FollowFrames(std::uintptr_t* fp, const TStackBounds& stack, TCollector& collector) {
  while (collector.Count < collector.Max) {
    const auto f = reinterpret_cast<std::uintptr_t>(fp);
    if (!stack.Holds(f, 8) || f % 4 != 0) break;
    auto* ret = reinterpret_cast<void*>(fp[1]);
    if (!ret || !collector.Add(ret)) break;
    if (fp[0] <= f) break;
    fp = reinterpret_cast<std::uintptr_t*>(fp[0]);
  }
}

int WalkStack(const void* FirstReturn, void** Frames, int Max) {
  TCollector collector{FirstReturn, Frames, Max};
  auto* fp = static_cast<std::uintptr_t*>(__builtin_frame_address(0));
  FollowFrames(fp, Bounds(fp), collector);
  return collector.Result();
}

// The faulting function's own frame is the one Ebp points at when it keeps a frame pointer;
// code without one (system DLLs) leaves its caller's, whose frame then comes next.
int WalkContext(const void* Context, void** Frames, int Max) {
  const auto& c = *static_cast<const CONTEXT*>(Context);
  auto* first = reinterpret_cast<void*>(c.Eip + 1);
  TCollector collector{first, Frames, Max};
  if (Max <= 0 || !collector.Add(first)) return collector.Result();
  auto* fp = reinterpret_cast<std::uintptr_t*>(c.Ebp);
  FollowFrames(fp, Bounds(reinterpret_cast<const void*>(c.Esp)), collector);
  return collector.Result();
}
#endif

}  // namespace kwlog::vcl
