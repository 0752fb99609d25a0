#include <windows.h>

#include "platform/rtl/RaiseRecords.h"

#include <atomic>
#include <cstring>

namespace kwlog::vcl {

static_assert(sizeof(EXCEPTION_RECORD) == ExceptionRecordSize);
static_assert(sizeof(CONTEXT) == ContextSize);

namespace {

constexpr int ThrowsPerThread = 2;
// A reader that meets a record being rewritten this often in a row gives up on it.
constexpr int ReadAttempts = 8;

struct TThrowRecord {
  const void* Object = nullptr;
  unsigned long long Order = 0;
  TThrowSite Site;
};

// One thread's records. Only the owner writes; other threads read the throws, checking the
// sequence number (odd while the owner writes) before and after their copy.
struct TThreadSlot {
  std::atomic<DWORD> Owner{0};
  std::atomic<unsigned> Sequence{0};
  int Next = 0;
  TThrowRecord Throws[ThrowsPerThread];
  bool HasFault = false;
  TFaultState Fault;
};

TThreadSlot gSlots[MaxRecordedThreads];
std::atomic<unsigned long long> gOrder{0};

TThreadSlot* OwnSlot(bool Claim) {
  const DWORD self = GetCurrentThreadId();
  for (TThreadSlot& slot : gSlots)
    if (slot.Owner.load(std::memory_order_relaxed) == self) return &slot;
  if (!Claim) return nullptr;
  for (TThreadSlot& slot : gSlots) {
    DWORD free = 0;
    if (slot.Owner.compare_exchange_strong(free, self)) {
      slot.HasFault = false;
      return &slot;
    }
  }
  return nullptr;
}

// A consistent copy of the throw record of Object in Slot, when it holds one.
bool ReadThrow(const TThreadSlot& Slot, const void* Object, TThrowRecord& Out) {
  for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
    const unsigned before = Slot.Sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) {
      Sleep(0);
      continue;
    }
    bool found = false;
    for (const TThrowRecord& r : Slot.Throws) {
      if (r.Object == Object && r.Order > (found ? Out.Order : 0)) {
        Out = r;
        found = true;
      }
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (Slot.Sequence.load(std::memory_order_relaxed) == before) return found;
  }
  return false;
}

}  // namespace

void RecordThrow(const void* Object, const void* FirstReturn) {
  TThreadSlot* slot = OwnSlot(true);
  if (!slot) return;
  TThrowRecord& r = slot->Throws[slot->Next];
  slot->Next = (slot->Next + 1) % ThrowsPerThread;
  slot->Sequence.fetch_add(1, std::memory_order_acq_rel);
  r.Object = Object;
  r.Order = ++gOrder;
  r.Site.Address = static_cast<char*>(const_cast<void*>(FirstReturn)) - 1;
  r.Site.Depth = WalkStack(FirstReturn, r.Site.Stack, MaxStackFrames);
  slot->Sequence.fetch_add(1, std::memory_order_release);
}

bool FindThrowSite(const void* Object, TThrowSite& Site) {
  if (!Object) return false;
  TThrowRecord best, candidate;
  bool found = false;
  for (const TThreadSlot& slot : gSlots) {
    if (ReadThrow(slot, Object, candidate) && (!found || candidate.Order > best.Order)) {
      best = candidate;
      found = true;
    }
  }
  if (found) Site = best.Site;
  return found;
}

void RecordFault(const void* ExceptionPointers) {
  TThreadSlot* slot = OwnSlot(true);
  if (!slot) return;
  auto* ep = static_cast<const EXCEPTION_POINTERS*>(ExceptionPointers);
  std::memcpy(slot->Fault.Record, ep->ExceptionRecord, sizeof(EXCEPTION_RECORD));
  std::memcpy(slot->Fault.Context, ep->ContextRecord, sizeof(CONTEXT));
  slot->HasFault = true;
}

bool FindFault(const void* Address, TFaultState& State) {
  TThreadSlot* slot = OwnSlot(false);
  if (!slot || !slot->HasFault) return false;
  auto* record = reinterpret_cast<const EXCEPTION_RECORD*>(slot->Fault.Record);
  if (record->ExceptionAddress != Address) return false;
  State = slot->Fault;
  return true;
}

// The throw records stay readable until the slot's next owner throws: an exception handed
// over to another thread (an exception_ptr, a future) may be reported after its thread ended.
void ReleaseThreadRecords() {
  TThreadSlot* slot = OwnSlot(false);
  if (!slot) return;
  slot->HasFault = false;
  slot->Owner.store(0, std::memory_order_release);
}

}  // namespace kwlog::vcl
