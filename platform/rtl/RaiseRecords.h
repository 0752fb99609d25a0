// Per-thread records of how exceptions came about: the throw site and call stack of every
// object thrown (whatever its type), and the processor state of the last hardware fault
// translated on the thread. The throw wrapper and the fault handler fill them without
// allocating (a fixed table of slots, one per thread that threw); an exception's report and
// its minidump read them.
#pragma once

#include <cstddef>
#include <span>

#include "platform/rtl/StackTrace.h"

namespace kwlog::vcl {

/// Threads that can hold records at the same time; a thread beyond them keeps none.
inline constexpr int MaxRecordedThreads = 64;

/// Where one object was thrown: the throw site (the call of the throw) and the thread's
/// return addresses from there outward, innermost first.
struct TThrowSite {
  void* Address = nullptr;
  int Depth = 0;
  void* Stack[MaxStackFrames] = {};
  std::span<void* const> Frames() const { return {Stack, static_cast<size_t>(Depth)}; }
};

/// Records a throw of Object by the code that FirstReturn returns into (the throw's caller).
/// Keeps the last two throws of each thread, so that an exception thrown and caught while
/// another one travels does not hide the outer one.
void RecordThrow(const void* Object, const void* FirstReturn);
/// The newest record of a throw of Object, on any thread; false when none is kept.
bool FindThrowSite(const void* Object, TThrowSite& Site);

/// Sizes of the system's EXCEPTION_RECORD and CONTEXT on this target, so that their copies
/// can be held here without the system's headers.
inline constexpr size_t ExceptionRecordSize = sizeof(void*) == 8 ? 152 : 80;
inline constexpr size_t ContextSize = sizeof(void*) == 8 ? 1232 : 716;

/// A hardware fault as the system reported it: copies of its EXCEPTION_RECORD and CONTEXT.
struct TFaultState {
  alignas(16) unsigned char Record[ExceptionRecordSize] = {};
  alignas(16) unsigned char Context[ContextSize] = {};
};

/// Records the fault that ExceptionPointers (EXCEPTION_POINTERS) describes for this thread.
void RecordFault(const void* ExceptionPointers);
/// The last fault recorded on this thread, when it happened at Address.
bool FindFault(const void* Address, TFaultState& State);

/// Gives the calling thread's slot back (at thread exit); its throw records stay readable
/// until the slot's next owner throws.
void ReleaseThreadRecords();

}  // namespace kwlog::vcl
