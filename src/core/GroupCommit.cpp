#include <windows.h>

#include "src/core/GroupCommit.h"

#include <map>

namespace kwlog {

// One writer's entry while it is inside the group commit; lives on that writer's stack.
struct TPendingEntry {
  std::string Entry;
  bool Done = false;
  std::exception_ptr Error;
  bool Runs = false;  ///< this writer is to run the next sequence
};

namespace {

// Per target: whether a sequence runs, and the entries waiting for a sequence to take
// them. A target leaves the table when its last sequence ends, so it holds only busy logs.
struct TQueue {
  bool Running = false;
  std::size_t Inside = 0;
  std::vector<TPendingEntry*> Waiting;
};

SRWLOCK QueuesLock = SRWLOCK_INIT;
// Signalled after every sequence that others waited for; each waiter then looks at its own
// entry under QueuesLock. The wake is made once the lock is left.
CONDITION_VARIABLE SequenceEnded = CONDITION_VARIABLE_INIT;
constexpr DWORD WakeCheckMs = 20;

std::map<TLogTarget, TQueue>& Queues() {
  static std::map<TLogTarget, TQueue> queues;
  return queues;
}

class TQueuesGuard {
 public:
  TQueuesGuard() { AcquireSRWLockExclusive(&QueuesLock); }
  ~TQueuesGuard() { ReleaseSRWLockExclusive(&QueuesLock); }
  TQueuesGuard(const TQueuesGuard&) = delete;
  TQueuesGuard& operator=(const TQueuesGuard&) = delete;
};

// Runs at once when no sequence runs for the target; otherwise waits until a sequence has
// carried the entry or this writer is to run the next one.
void Enter(const TLogTarget& target, TPendingEntry& self) {
  TQueuesGuard guard;
  TQueue& queue = Queues()[target];
  if (!queue.Running) {
    queue.Running = true;
    self.Runs = true;
    ++queue.Inside;
    return;
  }
  queue.Waiting.push_back(&self);
  ++queue.Inside;
  // The queue may be gone once this entry is done: only self is looked at from here on.
  // Waits in slices: under Wine 8, with many writers at once, all of them have been seen
  // waiting for good after a sequence ended, a wake lost; a slice then costs 20 ms instead.
  while (!self.Done && !self.Runs)
    SleepConditionVariableSRW(&SequenceEnded, &QueuesLock, WakeCheckMs, 0);
}

// Moves the writers waiting for the target into `carried`; the caller holds QueuesLock.
void TakeWaiting(const TLogTarget& target, std::vector<TPendingEntry*>& carried) {
  std::vector<TPendingEntry*>& waiting = Queues().find(target)->second.Waiting;
  carried.insert(carried.end(), waiting.begin(), waiting.end());
  waiting.clear();
}

}  // namespace

std::vector<std::string_view> TLogBatch::Take() {
  {
    TQueuesGuard guard;
    TakeWaiting(FTarget, FCarried);
  }
  FTaken = true;
  std::vector<std::string_view> entries;
  entries.reserve(FCarried.size() + 1);
  entries.push_back(FRunner.Entry);
  for (const TPendingEntry* p : FCarried) entries.push_back(p->Entry);
  return entries;
}

void TLogBatch::Finish(const std::exception_ptr& Error) {
  bool anyoneWaits;
  {
    TQueuesGuard guard;
    if (Error && !FTaken) TakeWaiting(FTarget, FCarried);
    for (TPendingEntry* p : FCarried) {
      p->Error = Error;
      p->Done = true;
    }
    anyoneWaits = !FCarried.empty();
    auto queue = Queues().find(FTarget);
    queue->second.Inside -= FCarried.size() + 1;
    if (queue->second.Waiting.empty()) {
      Queues().erase(queue);
    } else {
      TPendingEntry* next = queue->second.Waiting.front();
      queue->second.Waiting.erase(queue->second.Waiting.begin());
      next->Runs = true;
      anyoneWaits = true;
    }
  }
  if (anyoneWaits) WakeAllConditionVariable(&SequenceEnded);
}

void TGroupCommit::Write(const TLogTarget& Target, std::string Entry, TLogSequence Sequence) {
  TPendingEntry self;
  self.Entry = std::move(Entry);
  Enter(Target, self);
  if (self.Done) {
    if (self.Error) std::rethrow_exception(self.Error);
    return;
  }
  TLogBatch batch(Target, self);
  std::exception_ptr error;
  try {
    Sequence(Target, batch);
  } catch (...) {
    error = std::current_exception();
  }
  batch.Finish(error);
  if (error) std::rethrow_exception(error);
}

std::size_t TGroupCommit::Pending(const TLogTarget& Target) {
  TQueuesGuard guard;
  auto queue = Queues().find(Target);
  return queue == Queues().end() ? 0 : queue->second.Inside;
}

}  // namespace kwlog
