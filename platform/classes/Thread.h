// Worker threads on CreateThread, with hand-over of work to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/classes/Object.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"

namespace kwlog::vcl {

/// Code handed to the main thread.
using TThreadMethod = std::function<void()>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

/// Base of every worker thread. Derived classes override Execute, which runs on the
/// new thread and should return soon after Terminated() becomes true.
///
/// Make threads with New<T>(args...): the constructor leaves the thread suspended and
/// New starts it afterwards unless it was created suspended, so Execute never runs on
/// a half-built object. Free them with Free(), which stops the thread (Terminate, then
/// WaitFor) before any destructor runs.
class TThread : public TObject {
  KW_CLASS(TThread)
 public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;

  /// Constructs T and starts it unless its constructor passed CreateSuspended = true.
  template <class T, class... A>
  static T* New(A&&... args) {
    T* thread = new T(std::forward<A>(args)...);
    thread->AfterConstruction();
    return thread;
  }

  /// Starts a thread created suspended; raises EThread when it already runs or ran.
  void Start();
  /// Starts the thread if it has not started yet.
  void Resume();
  /// Asks Execute to end; it ends when it next looks at Terminated().
  void Terminate();
  bool Terminated() const;
  /// Waits for the end and returns the exit code (ReturnValue). On the main thread the
  /// wait keeps running hand-overs (Synchronize, Queue, OnTerminate) of every worker.
  std::uint32_t WaitFor();

  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  /// With true the thread frees itself after Execute and OnTerminate have run.
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
  bool Suspended() const { return FSuspended; }
  bool Finished() const;
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);
  /// The Win32 thread handle.
  void* Handle() const { return FHandle.Get(); }
  std::uint32_t ThreadID() const { return FThreadID; }

  /// The exception that escaped Execute, or null. Owned by the thread.
  const Exception* FatalException() const;
  /// The same for exceptions of any type.
  std::exception_ptr FatalExceptionPtr() const { return FFatalException; }

  /// Called on the main thread after Execute returned (Sender is the thread).
  TNotifyEvent OnTerminate;

  /// Runs Method on the main thread and blocks until it has run; an exception it
  /// raises is raised again in the calling thread. Runs at once on the main thread.
  static void Synchronize(TThread* AThread, const TThreadMethod& Method);
  /// Hands Method to the main thread without waiting; runs at once on the main thread.
  /// Queued calls of a thread that is freed before they ran are dropped.
  static void Queue(TThread* AThread, const TThreadMethod& Method);
  /// Pauses the calling thread.
  static void Sleep(int Milliseconds);

 protected:
  virtual void Execute() = 0;
  /// Runs OnTerminate through Synchronize; called on the thread after Execute.
  virtual void DoTerminate();
  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
  void Queue(const TThreadMethod& Method) { Queue(this, Method); }
  /// Called by Terminate, on the terminating thread: a thread blocked in a wait can
  /// override it to wake itself up.
  virtual void TerminatedSet() {}
  void SetReturnValue(std::uint32_t Value) { FReturnValue = Value; }
  std::uint32_t ReturnValue() const { return FReturnValue; }
  void BeforeDestruction() override;

 private:
  friend struct TThreadRunner;
  void AfterConstruction();
  std::uint32_t Run();
  void StopAndWait();

  THandle FHandle;
  std::uint32_t FThreadID = 0;
  bool FCreateSuspended;
  bool FSuspended = true;
  bool FStarted = false;
  bool FFreeOnTerminate = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FDestroying{false};
  bool FSkipExecute = false;
  std::uint32_t FReturnValue = 0;
  std::exception_ptr FFatalException;
  mutable const Exception* FFatalObject = nullptr;
};

/// Runs the hand-overs queued by workers; waits up to Timeout ms for one to arrive.
/// Only the main thread may call it (EThread otherwise). True when anything ran. An
/// exception raised by queued code (Queue) is raised again here, after that call.
bool CheckSynchronize(int Timeout = 0);
/// Win32 event handle that is signalled while hand-overs are waiting; a message loop
/// can include it in MsgWaitForMultipleObjects and then call CheckSynchronize.
void* SyncEventHandle();
/// Called on the worker (Sender: the thread) whenever a hand-over is queued, so that an
/// application can wake its message loop (for example by posting a message).
void SetWakeMainThread(const TNotifyEvent& Handler);
/// Identifier of the main thread (the one that started the process).
std::uint32_t MainThreadID();

}  // namespace kwlog::vcl
