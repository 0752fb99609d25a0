#include <windows.h>

#include "src/core/GroupCommit.h"

#include <exception>
#include <map>
#include <vector>

namespace kwlog {

namespace {

// One writer's entry while it is inside the group commit; lives on that writer's stack.
struct TPending {
  std::string Entry;
  CONDITION_VARIABLE Wake = CONDITION_VARIABLE_INIT;
  bool Done = false;
  std::exception_ptr Error;
  // Set when this writer runs the next sequence: the entries it carries, its own first.
  bool Leads = false;
  std::vector<TPending*> Batch;
};

// Per target: whether a sequence runs, and the entries waiting for the next one. A target
// leaves the table when its last sequence ends, so the table holds only busy logs.
struct TQueue {
  bool Running = false;
  std::size_t Inside = 0;
  std::vector<TPending*> Waiting;
};

SRWLOCK QueuesLock = SRWLOCK_INIT;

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

// Leads at once when no sequence runs for the target; otherwise waits until a sequence
// has carried the entry or this writer is to run the next one.
void Enter(const TLogTarget& target, TPending& self) {
  TQueuesGuard guard;
  TQueue& queue = Queues()[target];
  if (!queue.Running) {
    self.Batch = {&self};
    queue.Running = true;
    self.Leads = true;
    ++queue.Inside;
    return;
  }
  queue.Waiting.push_back(&self);
  ++queue.Inside;
  while (!self.Done && !self.Leads) SleepConditionVariableSRW(&self.Wake, &QueuesLock, INFINITE, 0);
}

std::string Concatenated(const std::vector<TPending*>& batch) {
  std::size_t size = 0;
  for (const TPending* p : batch) size += p->Entry.size();
  std::string entries;
  entries.reserve(size);
  for (const TPending* p : batch) entries += p->Entry;
  return entries;
}

// Gives every writer the sequence carried its result and hands the entries that waited
// meanwhile to the first of them, who runs the next sequence.
void Finish(const TLogTarget& target, const std::vector<TPending*>& batch,
            const std::exception_ptr& error) {
  TQueuesGuard guard;
  for (TPending* p : batch) {
    if (p == batch.front()) continue;
    p->Error = error;
    p->Done = true;
    WakeConditionVariable(&p->Wake);
  }
  auto queue = Queues().find(target);
  queue->second.Inside -= batch.size();
  if (queue->second.Waiting.empty()) {
    Queues().erase(queue);
    return;
  }
  TPending* next = queue->second.Waiting.front();
  next->Batch = std::move(queue->second.Waiting);
  queue->second.Waiting.clear();
  next->Leads = true;
  WakeConditionVariable(&next->Wake);
}

}  // namespace

void TGroupCommit::Write(const TLogTarget& Target, std::string Entry, TLogSequence Sequence) {
  TPending self;
  self.Entry = std::move(Entry);
  Enter(Target, self);
  if (self.Done) {
    if (self.Error) std::rethrow_exception(self.Error);
    return;
  }
  std::exception_ptr error;
  try {
    Sequence(Target, Concatenated(self.Batch));
  } catch (...) {
    error = std::current_exception();
  }
  Finish(Target, self.Batch, error);
  if (error) std::rethrow_exception(error);
}

std::size_t TGroupCommit::Pending(const TLogTarget& Target) {
  TQueuesGuard guard;
  auto queue = Queues().find(Target);
  return queue == Queues().end() ? 0 : queue->second.Inside;
}

}  // namespace kwlog
