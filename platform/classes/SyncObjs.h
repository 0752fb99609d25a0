// Synchronisation objects on Win32 primitives: critical sections, reader/writer locks and
// events.
#pragma once

#include <cstdint>

#include "platform/classes/Object.h"
#include "platform/rtl/Handles.h"

namespace kwlog::vcl {

/// A Win32 critical section: recursive for the owning thread.
class TCriticalSection : public TObject {
  KW_CLASS(TCriticalSection)
 public:
  TCriticalSection();
  ~TCriticalSection() override;
  void Enter();
  void Leave();
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  /// Enters when free; true when this thread now holds the section.
  bool TryEnter();
  /// Whether the calling thread holds the section (for code that must not wait for it, such
  /// as a crash report on a thread that may have crashed while holding it).
  bool OwnedByCallingThread() const;
  /// Critical sections of this class alive in the process: a lock that a module made and
  /// did not delete shows here after the module is gone.
  static int LiveCount();

 private:
  // Storage for CRITICAL_SECTION (24 bytes on win32, 40 on win64) without windows.h.
  alignas(void*) unsigned char FSection[6 * sizeof(void*)];
};

/// Holds a critical section for the lifetime of the guard.
class TCriticalSectionGuard {
 public:
  explicit TCriticalSectionGuard(TCriticalSection& Section) : FSection(Section) {
    FSection.Enter();
  }
  ~TCriticalSectionGuard() { FSection.Leave(); }
  TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
  TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

 private:
  TCriticalSection& FSection;
};

/// A Win32 slim reader/writer lock, not recursive, for std::unique_lock and std::shared_lock.
/// libstdc++'s std::shared_mutex sits on winpthreads' rwlock, which was seen to hang for good
/// while one thread kept taking it exclusively and others shared.
class TReadWriteLock {
 public:
  TReadWriteLock() = default;
  TReadWriteLock(const TReadWriteLock&) = delete;
  TReadWriteLock& operator=(const TReadWriteLock&) = delete;
  void lock();
  void unlock();
  void lock_shared();
  /// Takes the lock shared when nobody holds it exclusively; true when it did.
  bool try_lock_shared();
  void unlock_shared();

 private:
  // Storage for SRWLOCK (one pointer, zero when free) without windows.h.
  void* FLock = nullptr;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

/// Infinite time-out for WaitFor.
inline constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFU;

/// A Win32 event object, manual-reset or auto-reset.
class TSimpleEvent : public TObject {
  KW_CLASS(TSimpleEvent)
 public:
  explicit TSimpleEvent(bool ManualReset = true, bool InitialState = false);
  void SetEvent();
  void ResetEvent();
  /// Waits up to Timeout milliseconds for the event.
  TWaitResult WaitFor(std::uint32_t Timeout = INFINITE_WAIT);
  /// The Win32 event handle.
  void* Handle() const { return FHandle.Get(); }

 private:
  THandle FHandle;
};

}  // namespace kwlog::vcl
