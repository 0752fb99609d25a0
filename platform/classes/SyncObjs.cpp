/*
 * Wraps Win32 locks and events. Critical sections and reader/writer locks live in opaque member
 * storage that is cast back to the system type at each call, while an event holds a kernel handle.
 * Critical sections are initialised and deleted with their object and counted in one shared
 * atomic.
 */
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/classes/SyncObjs.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog::vcl {

// Six pointers make 24 bytes on win32 and 48 on win64, where 40 are needed; with less room the
// system would write past FSection.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(unsigned char[6 * sizeof(void*)]));

static CRITICAL_SECTION* Section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

namespace {

// Atomic because sections can be made and destroyed on several threads at once.
std::atomic<int> gLiveSections{0};

}  // namespace

TCriticalSection::TCriticalSection() {
  InitializeCriticalSection(Section(FSection));
  ++gLiveSections;
}

TCriticalSection::~TCriticalSection() {
  DeleteCriticalSection(Section(FSection));
  --gLiveSections;
}

int TCriticalSection::LiveCount() { return gLiveSections; }

void TCriticalSection::Enter() { EnterCriticalSection(Section(FSection)); }

void TCriticalSection::Leave() { LeaveCriticalSection(Section(FSection)); }

bool TCriticalSection::TryEnter() { return TryEnterCriticalSection(Section(FSection)) != 0; }

// The section's owner field holds the owning thread's identifier.
bool TCriticalSection::OwnedByCallingThread() const {
  auto* section = reinterpret_cast<const CRITICAL_SECTION*>(FSection);
  // Only the owner can store its own identifier here, so the answer holds for the calling thread
  // without entering the section.
  return section->RecursionCount > 0 &&
         reinterpret_cast<std::uintptr_t>(section->OwningThread) == GetCurrentThreadId();
}

// A zeroed SRWLOCK is a free one, so FLock starting as null needs no initialising call.
static_assert(sizeof(SRWLOCK) == sizeof(void*));

void TReadWriteLock::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)); }

void TReadWriteLock::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&FLock)); }

void TReadWriteLock::lock_shared() { AcquireSRWLockShared(reinterpret_cast<PSRWLOCK>(&FLock)); }

bool TReadWriteLock::try_lock_shared() {
  return TryAcquireSRWLockShared(reinterpret_cast<PSRWLOCK>(&FLock)) != 0;
}

void TReadWriteLock::unlock_shared() { ReleaseSRWLockShared(reinterpret_cast<PSRWLOCK>(&FLock)); }

TSimpleEvent::TSimpleEvent(bool ManualReset, bool InitialState)
    : FHandle(CreateEventW(nullptr, ManualReset, InitialState, nullptr)) {
  if (!FHandle) throw EOutOfResources(L"Cannot create an event object");
}

void TSimpleEvent::SetEvent() { ::SetEvent(FHandle.Get()); }

void TSimpleEvent::ResetEvent() { ::ResetEvent(FHandle.Get()); }

TWaitResult TSimpleEvent::WaitFor(std::uint32_t Timeout) {
  switch (WaitForSingleObject(FHandle.Get(), Timeout)) {
    case WAIT_OBJECT_0:
      return wrSignaled;
    case WAIT_TIMEOUT:
      return wrTimeout;
    case WAIT_ABANDONED:
      return wrAbandoned;
    default:
      return wrError;
  }
}

}  // namespace kwlog::vcl
