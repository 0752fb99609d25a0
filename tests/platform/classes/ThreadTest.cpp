/*
 * Tests worker threads together with the hand-over of calls to the main thread, and then the
 * critical section and event classes. A worker passes a call over with Synchronize, which blocks
 * it until the call has run, or with Queue, which does not. The main thread runs such calls inside
 * CheckSynchronize or while it waits in WaitFor or Free, so a test that blocks in any other way
 * leaves them pending. PumpUntil and TWatchdog keep a missing hand-over from hanging the run. Most
 * workers are created by Spawn and have to be freed by the test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/classes/SyncObjs.h"
#include "platform/classes/Thread.h"
#include "tests/support/common/ErrorMessage.h"

using namespace kwlog::vcl;
using kwtest::MessageOf;

namespace {

// In milliseconds; shared by the watchdog, PumpUntil and the direct waits on handles.
constexpr DWORD Limit = 10000;

// Ends the process with a message when a test does not finish a blocking step in time,
// so that a deadlock fails the test quickly instead of hanging the run.
class TWatchdog {
 public:
  explicit TWatchdog(const char* what) : FWhat(what) {
    // The event must exist before the thread starts, because Watch waits on it at once.
    FDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FThread = CreateThread(nullptr, 0, &Watch, this, 0, nullptr);
  }
  ~TWatchdog() {
    SetEvent(FDone);
    // The watching thread still uses this object and the event, so it has to end before the
    // handles are closed and the memory goes away.
    WaitForSingleObject(FThread, INFINITE);
    CloseHandle(FThread);
    CloseHandle(FDone);
  }

 private:
  static DWORD WINAPI Watch(void* p) {
    auto* self = static_cast<TWatchdog*>(p);
    if (WaitForSingleObject(self->FDone, Limit) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "deadlock: %s did not finish in %lu ms\n", self->FWhat, Limit);
      // TerminateProcess does not flush stream buffers, so the message is pushed out first. Ending
      // the process is the only way on, since the blocked test cannot return.
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  const char* FWhat;
  HANDLE FDone;
  HANDLE FThread;
};

// Services hand-overs until Done() holds or the limit passes; true when it held.
bool PumpUntil(const std::function<bool()>& Done) {
  DWORD start = GetTickCount();
  while (!Done()) {
    // The unsigned difference stays correct even when the tick count wraps around to 0.
    if (GetTickCount() - start > Limit) return false;
    // Waits at most 20 ms for a hand-over, so Done is asked again soon even when none arrives.
    CheckSynchronize(20);
  }
  return true;
}

// A worker that runs a given body.
class TBodyThread : public TThread {
  KW_CLASS(TBodyThread)
 public:
  // FBody is set only after the base part, so Execute must not run before this constructor has
  // finished. The threads here are therefore built through TThread::New.
  TBodyThread(bool CreateSuspended, std::function<void(TBodyThread*)> Body)
      : TThread(CreateSuspended), FBody(std::move(Body)) {}
  using TThread::Queue;
  using TThread::SetReturnValue;
  using TThread::Synchronize;
  std::atomic<bool> ExecuteRan{false};

 protected:
  void Execute() override {
    ExecuteRan = true;
    FBody(this);
  }

 private:
  std::function<void(TBodyThread*)> FBody;
};

TBodyThread* Spawn(std::function<void(TBodyThread*)> Body) {
  return TThread::New<TBodyThread>(false, std::move(Body));
}

}  // namespace

TEST(ThreadTest, SynchronizeRunsOnTheMainThreadAndBlocksTheWorker) {
  std::vector<DWORD> ranOn;
  std::vector<size_t> seenAfterReturn;
  auto* t = Spawn([&](TBodyThread* self) {
    for (int i = 0; i < 5; ++i) {
      // The call changes ranOn while the worker stands still, so the worker can read the size
      // afterwards without a lock.
      self->Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); });
      seenAfterReturn.push_back(ranOn.size());
    }
  });
  EXPECT_TRUE(PumpUntil([&] { return t->Finished(); }));
  EXPECT_EQ(ranOn, std::vector<DWORD>(5, GetCurrentThreadId()));
  EXPECT_EQ(seenAfterReturn, (std::vector<size_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(MainThreadID(), GetCurrentThreadId());
  t->Free();
  bool direct = false;
  // Already on the main thread, the call runs directly; queuing it would wait for the very thread
  // that has to serve it.
  TThread::Synchronize(nullptr, [&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(ThreadTest, WaitForOnTheMainThreadServicesTheWorkersHandOvers) {
  TWatchdog guard("WaitFor with pending Synchronize");
  int runs = 0;
  auto* t = Spawn([&](TBodyThread* self) {
    for (int i = 0; i < 3; ++i) self->Synchronize([&] { ++runs; });
    self->SetReturnValue(7);
  });
  // Nobody else pumps here, so WaitFor has to run the three calls itself, or both threads would
  // wait for each other. Its result is the value the worker set.
  EXPECT_EQ(t->WaitFor(), 7U);
  EXPECT_EQ(runs, 3);
  t->Free();
}

TEST(ThreadTest, FreeingARunningThreadTerminatesAndWaitsWithoutDeadlock) {
  TWatchdog guard("Free of a synchronizing thread");
  std::atomic<int> loops{0};
  std::atomic<bool> sawTerminated{false};
  // A plain int is enough because only the synchronized call changes it, while loops is written by
  // the worker and read here at the same time.
  int handOvers = 0;
  auto* t = Spawn([&](TBodyThread* self) {
    while (!self->Terminated()) {
      ++loops;
      self->Synchronize([&] { ++handOvers; });
    }
    sawTerminated = true;
  });
  // The counter rises before each hand-over, so a count of 4 means that at least three calls have
  // completed, the number checked at the end.
  ASSERT_TRUE(PumpUntil([&] { return loops > 3; }));
  t->Free();
  EXPECT_TRUE(sawTerminated);
  EXPECT_GE(handOvers, 3);
}

TEST(ThreadTest, ASuspendedThreadStartsOnlyWhenAskedAndCanBeFreedUnstarted) {
  auto* t = TThread::New<TBodyThread>(true, [](TBodyThread* self) { self->SetReturnValue(5); });
  EXPECT_TRUE(t->Suspended());
  EXPECT_NE(t->Handle(), nullptr);
  EXPECT_NE(t->ThreadID(), 0U);
  // Waiting for a thread that was never started could not end, so it raises instead.
  EXPECT_THROW(t->WaitFor(), EThread);
  t->Start();
  EXPECT_EQ(t->WaitFor(), 5U);
  // Start is refused the second time, whereas Resume on a finished thread is tolerated.
  EXPECT_THROW(t->Start(), EThread);
  t->Resume();
  t->Free();

  TWatchdog guard("Free of a never started thread");
  auto* idle = TThread::New<TBodyThread>(true, [](TBodyThread*) {});
  idle->Free();
}

TEST(ThreadTest, AnExceptionEscapingExecuteIsKeptAsFatalException) {
  // A null className means the failure is recorded but gives no Exception object; a null message
  // leaves the text unchecked.
  struct Case {
    std::function<void()> raise;
    const wchar_t* className;
    const wchar_t* message;
  };
  const Case cases[] = {
      {[] { throw EConvertError(L"bad value"); }, L"EConvertError", L"bad value"},
      {[] {
         // The volatile qualifiers keep the compiler from dropping the read through the null
         // pointer, which has to fault in earnest.
         static volatile int* volatile nowhere = nullptr;
         int value = *nowhere;
         (void)value;
       },
       L"EAccessViolation", nullptr},
      {[] { throw std::runtime_error("not ours"); }, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto* t = Spawn([&](TBodyThread*) { c.raise(); });
    // The worker refers to the loop variable c, so it must finish before the next pass.
    t->WaitFor();
    ASSERT_TRUE(t->FatalExceptionPtr());
    const Exception* e = t->FatalException();
    if (!c.className) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->ClassName(), c.className);
      if (c.message) {
        EXPECT_EQ(e->Message(), c.message);
      }
    }
    t->Free();
  }
  auto* fine = Spawn([](TBodyThread*) {});
  fine->WaitFor();
  EXPECT_EQ(fine->FatalException(), nullptr);
  fine->Free();
}

TEST(ThreadTest, AnExceptionInASynchronizedMethodReachesTheWorker) {
  std::wstring caught;
  auto* t = Spawn([&](TBodyThread* self) {
    try {
      // The exception is raised on the main thread but has to surface here in the worker. Since
      // the worker catches it, WaitFor is undisturbed and no fatal exception is kept.
      self->Synchronize([] { throw EAbort(L"stop"); });
    } catch (const EAbort& e) {
      caught = e.Message();
    }
  });
  t->WaitFor();
  EXPECT_EQ(caught, L"stop");
  EXPECT_FALSE(t->FatalExceptionPtr());
  t->Free();
}

TEST(ThreadTest, FreeOnTerminateRunsOnTerminateOnTheMainThreadThenFreesItself) {
  // Static because a local class cannot use the automatic variables of the function around it. It
  // is reset separately in case the test runs more than once.
  static std::atomic<bool> destroyed;
  destroyed = false;
  class TSelfFreeing : public TBodyThread {
   public:
    TSelfFreeing() : TBodyThread(true, [](TBodyThread*) {}) {}
    ~TSelfFreeing() override { destroyed = true; }
  };
  TObject sink;
  DWORD terminateThread = 0;
  TObject* sender = nullptr;
  // The thread is created suspended so that the flag and the handler are in place before it can
  // finish.
  auto* t = TThread::New<TSelfFreeing>();
  t->SetFreeOnTerminate(true);
  t->OnTerminate = TNotifyEvent::Bind(&sink, [&](TObject* s) {
    terminateThread = GetCurrentThreadId();
    sender = s;
  });
  t->Start();
  // After Start the object may disappear at any time, so the test polls the flag and no longer
  // calls t. Pumping is what lets OnTerminate run on this thread.
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(terminateThread, GetCurrentThreadId());
  EXPECT_EQ(sender, t);
}

TEST(ThreadTest, QueuedCallsRunInOrderAndThoseOfAFreedThreadAreDropped) {
  std::vector<int> order;
  auto* t = Spawn([&](TBodyThread* self) {
    // The loop variable is captured by value, since the queued calls run after the loop has moved
    // on.
    for (int i = 1; i <= 3; ++i) self->Queue([&, i] { order.push_back(i); });
  });
  // Waits on the bare handle because that runs no hand-overs, so the queue can be seen untouched.
  ASSERT_EQ(WaitForSingleObject(t->Handle(), Limit), WAIT_OBJECT_0);
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  t->Free();

  auto* dropped = Spawn([&](TBodyThread* self) { self->Queue([&] { order.push_back(99); }); });
  ASSERT_EQ(WaitForSingleObject(dropped->Handle(), Limit), WAIT_OBJECT_0);
  dropped->Free();
  // Freeing the thread removed its queued call, so there is nothing left to run and the order
  // still has three entries.
  EXPECT_FALSE(CheckSynchronize(0));
  EXPECT_EQ(order.size(), 3U);

  auto* failing = Spawn([&](TBodyThread* self) {
    self->Queue([] { throw EAbort(L"queued failure"); });
    self->Queue([&] { order.push_back(4); });
  });
  ASSERT_EQ(WaitForSingleObject(failing->Handle(), Limit), WAIT_OBJECT_0);
  // The exception leaves CheckSynchronize, but the failed call is gone and the one behind it stays
  // queued for the next check.
  EXPECT_EQ(MessageOf<EAbort>([] { CheckSynchronize(0); }), L"queued failure");
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(order.back(), 4);
  failing->Free();
}

TEST(ThreadTest, HandOversSignalTheSyncEventAndCallTheWakeHook) {
  TObject sink;
  std::atomic<TObject*> woken{nullptr};
  SetWakeMainThread(TNotifyEvent::Bind(&sink, [&](TObject* s) { woken = s; }));
  bool ran = false;
  auto* t = Spawn([&](TBodyThread* self) { self->Synchronize([&] { ran = true; }); });
  EXPECT_EQ(WaitForSingleObject(SyncEventHandle(), Limit), WAIT_OBJECT_0);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_TRUE(ran);
  // CheckSynchronize has also reset the event; otherwise a main loop waiting on it would wake
  // again for nothing.
  EXPECT_EQ(WaitForSingleObject(SyncEventHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  t->WaitFor();
  EXPECT_EQ(woken.load(), t);
  t->Free();
  // The hook refers to locals of this test, so it must be removed before they go out of scope.
  SetWakeMainThread(TNotifyEvent());
}

TEST(ThreadTest, OnlyTheMainThreadMayCheckSynchronizeAndWorkersWaitForEachOther) {
  std::wstring message;
  auto* inner = Spawn([](TBodyThread* self) { self->SetReturnValue(11); });
  std::uint32_t innerCode = 0;
  auto* outer = Spawn([&](TBodyThread*) {
    try {
      CheckSynchronize(0);
    } catch (const EThread& e) {
      message = e.Message();
    }
    // One worker waits for another here, which must work without the main thread's hand-over
    // service.
    innerCode = inner->WaitFor();
  });
  outer->WaitFor();
  // Searching backwards from position 0 tests only for a prefix, since the thread number after it
  // varies.
  EXPECT_EQ(message.rfind(L"CheckSynchronize called from thread $", 0), 0U) << message;
  EXPECT_EQ(innerCode, 11U);
  outer->Free();
  inner->Free();
}

TEST(CriticalSectionTest, GuardsKeepCountersExact) {
  TCriticalSection section;
  long counter = 0;
  std::vector<TBodyThread*> threads;
  for (int i = 0; i < 4; ++i)
    threads.push_back(Spawn([&](TBodyThread*) {
      for (int n = 0; n < 20000; ++n) {
        TCriticalSectionGuard lock(section);
        // Reading and writing in separate steps makes a lost update likely if the lock fails. Four
        // threads with 20000 rounds each must give exactly 80000.
        long v = counter;
        counter = v + 1;
      }
    }));
  // The bodies do not look at Terminated, so the request that comes with Free does not cut their
  // loops short.
  for (auto* t : threads) t->Free();
  EXPECT_EQ(counter, 80000);

  section.Enter();
  bool otherGot = true;
  auto* probe = Spawn([&](TBodyThread*) { otherGot = section.TryEnter(); });
  probe->WaitFor();
  probe->Free();
  EXPECT_FALSE(otherGot);
  // The owning thread may enter again while another thread is refused. It now holds the section
  // twice, hence the two Leave calls.
  EXPECT_TRUE(section.TryEnter());
  section.Leave();
  section.Leave();
}

TEST(SimpleEventTest, WaitsReportSignalAndTimeout) {
  // By default the event stays signaled until it is reset, so two waits in a row succeed.
  TSimpleEvent manual;
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
  // Created signaled but resetting itself: the first successful wait uses up the signal and the
  // second times out.
  TSimpleEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout);
}
