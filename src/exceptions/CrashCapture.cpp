#include <windows.h>

#include "src/exceptions/CrashCapture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/classes/SyncObjs.h"
#include "platform/classes/Thread.h"
#include "platform/rtl/Faults.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/MsvcException.h"

namespace kwlog {

namespace {

// What abort() ends a process with, and so the runtime's terminate handler.
constexpr DWORD kAbortExitCode = 3;
constexpr ULONGLONG kListWaitMs = 1000;
constexpr DWORD kTurnPauseMs = 10;

// std::terminate called while no exception is being handled.
class ETerminateCalled : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
  const wchar_t* ClassName() const override { return L"std::terminate"; }
};

struct TCapture {
  vcl::TReadWriteLock Lock;
  std::vector<TKwExceptionLog*> Loggers;
  LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
  std::terminate_handler PreviousTerminate = nullptr;
  // The thread making the report; 0 while none is made.
  std::atomic<DWORD> Reporter{0};
  // The thread inside each handler: ours may be called again through a chain that other
  // code built on it (ours, theirs, ours again), which then goes no further.
  std::atomic<DWORD> InFilter{0};
  std::atomic<DWORD> InTerminate{0};
  // Set once the process runs its exit handlers: its windows may be gone by then.
  std::atomic<bool> Exiting{false};
};

TCapture& Capture() {
  static TCapture capture;
  return capture;
}

// A copy taken without waiting long: the crashed thread may be one that was joining.
std::vector<TKwExceptionLog*> JoinedLoggers() {
  TCapture& c = Capture();
  const ULONGLONG deadline = GetTickCount64() + kListWaitMs;
  while (!c.Lock.try_lock_shared()) {
    if (GetTickCount64() >= deadline) return {};
    Sleep(1);
  }
  std::shared_lock<vcl::TReadWriteLock> held(c.Lock, std::adopt_lock);
  return c.Loggers;
}

bool CanShowDialog() { return GetCurrentThreadId() == vcl::MainThreadID() && !Capture().Exiting; }

// One report at a time: a crash on the reporting thread ends the process at once, one on
// another thread waits (bounded) for the report being made.
void TakeTurn(DWORD ExitCode) {
  TCapture& c = Capture();
  const DWORD self = GetCurrentThreadId();
  const ULONGLONG deadline = GetTickCount64() + KwLOtherCrashWaitMs;
  for (;;) {
    DWORD none = 0;
    if (c.Reporter.compare_exchange_strong(none, self)) return;
    if (none == self || GetTickCount64() >= deadline)
      TerminateProcess(GetCurrentProcess(), ExitCode);
    Sleep(kTurnPauseMs);
  }
}

// Every logger reports, the first joined first, as the chain of the application's
// exception event calls them; one whose report raises does not keep the others from theirs.
void ReportToAll(const std::vector<TKwExceptionLog*>& Loggers, const TKwCrash& Crash,
                 DWORD ExitCode) {
  TakeTurn(ExitCode);
  for (TKwExceptionLog* logger : Loggers) {
    try {
      logger->ReportFatal(Crash);
    } catch (...) {
    }
  }
  Capture().Reporter = 0;
}

// The exception that reached std::terminate: the platform's own, any other thrown object
// wrapped, or none.
void ReportTerminate(const std::vector<TKwExceptionLog*>& Loggers, void* HandlerReturn) {
  std::exception_ptr current = std::current_exception();
  std::unique_ptr<vcl::Exception> own;
  vcl::Exception* e = nullptr;
  if (current) {
    try {
      std::rethrow_exception(current);
    } catch (vcl::Exception& platform) {
      e = &platform;
    } catch (...) {
    }
    if (!e) own = std::make_unique<vcl::EForeignException>(current);
  } else {
    // Raised where the runtime called the handler: the stack goes on to the code that
    // called std::terminate.
    own = std::make_unique<ETerminateCalled>(L"terminate called without an active exception");
    own->FixRaiseAddress(static_cast<char*>(HandlerReturn) - 1);
    own->CaptureStackTrace(HandlerReturn);
  }
  if (own) e = own.get();
  ReportToAll(Loggers, {e, nullptr, CanShowDialog()}, kAbortExitCode);
}

void OnTerminate() {
  if (Capture().InTerminate.exchange(GetCurrentThreadId()) == GetCurrentThreadId()) std::abort();
  std::vector<TKwExceptionLog*> loggers = JoinedLoggers();
  if (!loggers.empty()) ReportTerminate(loggers, __builtin_return_address(0));
  if (std::terminate_handler previous = Capture().PreviousTerminate) previous();
  std::abort();
}

// Faults and other error-severity codes, MSVC's C++ exceptions among them; GCC's C++ throws
// go on to terminate.
bool IsFatal(DWORD Code) { return (Code & 0xC0000000u) == 0xC0000000u; }

LONG FilterFault(EXCEPTION_POINTERS* ep) {
  const DWORD code = ep->ExceptionRecord->ExceptionCode;
  if (IsFatal(code)) {
    std::vector<TKwExceptionLog*> loggers = JoinedLoggers();
    if (!loggers.empty()) {
      std::unique_ptr<vcl::Exception> e = MsvcCppException(ep->ExceptionRecord);
      if (!e) e = vcl::FaultException(ep->ExceptionRecord);
      void* frames[vcl::MaxStackFrames];
      const int depth = vcl::WalkContext(ep->ContextRecord, frames, vcl::MaxStackFrames);
      e->SetStackTrace({frames, static_cast<size_t>(depth)});
      ReportToAll(loggers, {e.get(), ep, CanShowDialog()}, code);
    }
  }
  LPTOP_LEVEL_EXCEPTION_FILTER previous = Capture().PreviousFilter;
  return previous ? previous(ep) : EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* ep) {
  TCapture& c = Capture();
  const DWORD self = GetCurrentThreadId();
  if (c.InFilter == self) return EXCEPTION_CONTINUE_SEARCH;
  c.InFilter = self;
  const LONG verdict = FilterFault(ep);
  c.InFilter = 0;
  return verdict;
}

void Install(TCapture& c) {
  static const bool exitWatched = std::atexit([] { Capture().Exiting = true; }) == 0;
  (void)exitWatched;
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(&OnUnhandledException);
  if (current != &OnUnhandledException) c.PreviousFilter = current;
  std::terminate_handler previous = std::set_terminate(&OnTerminate);
  if (previous != &OnTerminate) c.PreviousTerminate = previous;
}

// A handler that other code installed over ours since stays; ours then passes on.
void Uninstall(TCapture& c) {
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(c.PreviousFilter);
  if (current != &OnUnhandledException) SetUnhandledExceptionFilter(current);
  if (std::get_terminate() == &OnTerminate) std::set_terminate(c.PreviousTerminate);
}

}  // namespace

namespace crashcapture {

void Join(TKwExceptionLog* Logger) {
  TCapture& c = Capture();
  std::lock_guard<vcl::TReadWriteLock> lock(c.Lock);
  if (std::find(c.Loggers.begin(), c.Loggers.end(), Logger) == c.Loggers.end())
    c.Loggers.push_back(Logger);
  Install(c);
}

void Leave(TKwExceptionLog* Logger) {
  TCapture& c = Capture();
  std::lock_guard<vcl::TReadWriteLock> lock(c.Lock);
  auto at = std::find(c.Loggers.begin(), c.Loggers.end(), Logger);
  if (at == c.Loggers.end()) return;
  c.Loggers.erase(at);
  if (c.Loggers.empty()) Uninstall(c);
}

bool Joined(const TKwExceptionLog* Logger) {
  TCapture& c = Capture();
  std::lock_guard<vcl::TReadWriteLock> lock(c.Lock);
  return std::find(c.Loggers.begin(), c.Loggers.end(), Logger) != c.Loggers.end();
}

}  // namespace crashcapture

}  // namespace kwlog
