/*
 * Runs Execute on a Win32 thread and lets other threads hand work to the main thread. Synchronize
 * and Queue put requests in one locked queue and set an event; CheckSynchronize, on the main
 * thread, takes them out and runs them. Synchronize blocks until its request has run, so the main
 * thread must keep calling CheckSynchronize, directly or through WaitFor. Destroying a thread
 * object from another thread terminates the thread, waits for its end and drops its queued work.
 */
#include <windows.h>

#include "platform/classes/Thread.h"

#include <deque>

#include "platform/classes/SyncObjs.h"

namespace kwlog::vcl {

namespace {

// One piece of work handed to the main thread. Synchronize waits on Done; queued work
// has no Done and is owned by the queue.
struct TSyncRequest {
  TThread* Thread;
  TThreadMethod Method;
  HANDLE Done;
  std::exception_ptr Error;
};

struct TSyncState {
  TCriticalSection Lock;
  // Manual-reset and changed here only under Lock: set when a request is added, reset when the
  // queue is found empty, so that the event keeps step with Requests.
  HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::deque<TSyncRequest*> Requests;
  TNotifyEvent Wake;
};

TSyncState& Sync() {
  static TSyncState state;
  return state;
}

// Taken during static initialisation: the thread that runs the initialisers counts as the main
// one.
const DWORD MainThread = GetCurrentThreadId();

void Post(TSyncRequest* request) {
  TNotifyEvent wake;
  {
    TCriticalSectionGuard lock(Sync().Lock);
    Sync().Requests.push_back(request);
    SetEvent(Sync().Event);
    wake = Sync().Wake;
  }
  wake(request->Thread);
}

TSyncRequest* Next() {
  TCriticalSectionGuard lock(Sync().Lock);
  auto& requests = Sync().Requests;
  if (requests.empty()) {
    ResetEvent(Sync().Event);
    return nullptr;
  }
  TSyncRequest* request = requests.front();
  requests.pop_front();
  if (requests.empty()) ResetEvent(Sync().Event);
  return request;
}

void RemoveQueued(TThread* thread) {
  TCriticalSectionGuard lock(Sync().Lock);
  std::erase_if(Sync().Requests, [thread](TSyncRequest* r) {
    // A request with Done lives on the stack of a thread blocked in Synchronize; it is not ours to
    // delete, and dropping it would leave that thread waiting for ever.
    if (r->Thread != thread || r->Done) return false;
    delete r;
    return true;
  });
  if (Sync().Requests.empty()) ResetEvent(Sync().Event);
}

// Indexed by TThreadPriority, so the order must follow that enum up to tpTimeCritical.
constexpr int Priorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                              THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                              THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                              THREAD_PRIORITY_TIME_CRITICAL};

}  // namespace

struct TThreadRunner {
  static DWORD WINAPI Routine(void* parameter) {
    auto* thread = static_cast<TThread*>(parameter);
    try {
      return thread->Run();
    } catch (...) {
      return 0;
    }
  }
};

std::uint32_t MainThreadID() { return MainThread; }

void* SyncEventHandle() { return Sync().Event; }

void SetWakeMainThread(const TNotifyEvent& Handler) {
  TCriticalSectionGuard lock(Sync().Lock);
  Sync().Wake = Handler;
}

bool CheckSynchronize(int Timeout) {
  if (GetCurrentThreadId() != MainThread)
    throw EThread(L"CheckSynchronize called from thread $" + IntToHex(GetCurrentThreadId(), 8) +
                  L", which is NOT the main thread");
  if (Timeout > 0) WaitForSingleObject(Sync().Event, static_cast<DWORD>(Timeout));
  size_t pending;
  {
    TCriticalSectionGuard lock(Sync().Lock);
    // The count is fixed here: work posted while the loop runs waits for a later call, so busy
    // threads can't hold the main thread in the loop.
    pending = Sync().Requests.size();
    if (pending == 0) ResetEvent(Sync().Event);
  }
  bool ran = false;
  for (; pending > 0; --pending) {
    TSyncRequest* request = Next();
    // A method may itself reach CheckSynchronize, for instance through WaitFor, and empty the
    // queue before the count runs out.
    if (!request) break;
    ran = true;
    try {
      request->Method();
    } catch (...) {
      request->Error = std::current_exception();
    }
    if (request->Done) {
      // Once Done is set, Synchronize may return and its stack request vanish, so request must not
      // be touched after this.
      SetEvent(request->Done);
      continue;
    }
    std::exception_ptr error = request->Error;
    delete request;
    // Requests behind the failed one stay queued with the event still set, so a later call can run
    // them.
    if (error) std::rethrow_exception(error);
  }
  return ran;
}

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {
  DWORD id = 0;
  // Created suspended even when CreateSuspended is false, so that Execute can't begin during
  // construction; AfterConstruction then starts it.
  FHandle.Reset(CreateThread(nullptr, 0, &TThreadRunner::Routine, this, CREATE_SUSPENDED, &id));
  if (!FHandle) throw EThread(L"Thread creation error: " + SysErrorMessage(GetLastError()));
  FThreadID = id;
}

TThread::~TThread() {
  try {
    StopAndWait();
  } catch (...) {
  }
  RemoveQueued(this);
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended) Start();
}

void TThread::BeforeDestruction() { StopAndWait(); }

// Ends the thread before this object goes: a thread that never started is started only
// so that it can end; it skips Execute.
void TThread::StopAndWait() {
  if (FFinished || GetCurrentThreadId() == FThreadID) return;
  // Keeps Run from freeing an object that is already being destroyed.
  FDestroying = true;
  Terminate();
  if (!FStarted) {
    FSkipExecute = true;
    Start();
  }
  WaitFor();
}

std::uint32_t TThread::Run() {
  try {
    if (!FSkipExecute) Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  try {
    DoTerminate();
  } catch (...) {
    if (!FFatalException) FFatalException = std::current_exception();
  }
  bool freeSelf = FFreeOnTerminate && !FDestroying;
  std::uint32_t result = FReturnValue;
  // Another thread that sees FFinished may destroy the object without waiting, so freeSelf and
  // result are read into locals first.
  FFinished = true;
  if (freeSelf) Free();
  return result;
}

void TThread::Start() {
  if (FStarted) throw EThread(L"Cannot call Start on a running or suspended thread");
  FStarted = true;
  FSuspended = false;
  ResumeThread(FHandle.Get());
}

void TThread::Resume() {
  if (!FStarted) Start();
}

void TThread::Terminate() {
  FTerminated = true;
  TerminatedSet();
}

bool TThread::Terminated() const { return FTerminated; }

bool TThread::Finished() const { return FFinished; }

std::uint32_t TThread::WaitFor() {
  if (GetCurrentThreadId() == FThreadID) throw EThread(L"A thread cannot wait for itself");
  if (!FStarted) throw EThread(L"Cannot wait for a thread that was never started");
  if (GetCurrentThreadId() == MainThread) {
    HANDLE handles[2] = {FHandle.Get(), Sync().Event};
    for (;;) {
      // The ending thread may need the main thread to run a Synchronize request, such as its
      // OnTerminate, or to answer a sent message; a plain wait would then block both for ever.
      DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
      if (r == WAIT_OBJECT_0 + 1) {
        CheckSynchronize(0);
        continue;
      }
      MSG msg;
      // The peek itself delivers sent messages; PM_NOREMOVE leaves posted ones in the queue.
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
  } else {
    WaitForSingleObject(FHandle.Get(), INFINITE);
  }
  DWORD code = 0;
  GetExitCodeThread(FHandle.Get(), &code);
  return code;
}

TThreadPriority TThread::Priority() const {
  int value = GetThreadPriority(FHandle.Get());
  for (int i = 0; i <= tpTimeCritical; ++i)
    if (Priorities[i] == value) return static_cast<TThreadPriority>(i);
  return tpNormal;
}

void TThread::SetPriority(TThreadPriority Value) {
  SetThreadPriority(FHandle.Get(), Priorities[Value]);
}

// Null when nothing was caught or when the exception does not derive from Exception.
const Exception* TThread::FatalException() const {
  if (!FFatalException || FFatalObject) return FFatalObject;
  try {
    std::rethrow_exception(FFatalException);
  } catch (const Exception& e) {
    FFatalObject = &e;
  } catch (...) {
  }
  return FFatalObject;
}

void TThread::DoTerminate() {
  if (OnTerminate.Assigned()) Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(TThread* AThread, const TThreadMethod& Method) {
  if (GetCurrentThreadId() == MainThread) {
    Method();
    return;
  }
  const THandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) throw EThread(L"Cannot create the hand-over event");
  TSyncRequest request{AThread, Method, done.Get(), {}};
  Post(&request);
  WaitForSingleObject(done.Get(), INFINITE);
  if (request.Error) std::rethrow_exception(request.Error);
}

void TThread::Queue(TThread* AThread, const TThreadMethod& Method) {
  if (GetCurrentThreadId() == MainThread) {
    Method();
    return;
  }
  Post(new TSyncRequest{AThread, Method, nullptr, {}});
}

void TThread::Sleep(int Milliseconds) { ::Sleep(static_cast<DWORD>(Milliseconds)); }

}  // namespace kwlog::vcl
