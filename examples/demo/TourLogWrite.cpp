// Tour stage: four threads write into the demo's log at once; writers that meet another
// inside the log write wait and go in together with it, each entry whole.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "examples/demo/TourStage.h"
#include "src/core/LogBase.h"

namespace kwdemo {

namespace {

constexpr int kThreads = 4;
constexpr int kEntries = 50;

class TLogWriteStage : public TTourStage {
 public:
  // Writers still running hold a pointer to this stage and its log, so they are joined before the
  // members go. Destroying a joinable std::thread would end the process. After a completed Step
  // the vector is empty and nothing is joined here.
  ~TLogWriteStage() override {
    for (auto& w : FWriters) w.join();
  }

  void Start(const TTourContext& Context) override {
    FLog.reset(vcl::TComponent::New<kwlog::TKwLogBase>(nullptr));
    UseTourLog(*FLog, Context);
    FStart = std::chrono::steady_clock::now();
    for (int t = 0; t < kThreads; ++t)
      FWriters.emplace_back([this, t] {
        for (int i = 0; i < kEntries; ++i)
          WriteTourEntry(*FLog, L"TOUR",
                         L"writer " + std::to_wstring(t) + L" entry " + std::to_wstring(i));
        // Counted only after a writer's last entry, so FDone reaching kThreads means that every
        // entry call has returned.
        ++FDone;
      });
  }

  bool Step() override {
    // Polling the counter instead of joining at once keeps the timer's thread free while the
    // writers work.
    if (FDone < kThreads) return false;
    for (auto& w : FWriters) w.join();
    // Joined threads are dropped because a second join in the destructor would throw.
    FWriters.clear();
    // The time runs up to the tick that notices the end, so it can exceed the writing time by part
    // of a tick.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - FStart)
                        .count();
    WriteTourEntry(*FLog, L"TOUR",
                   L"log write: " + std::to_wstring(kThreads) + L" threads wrote " +
                       std::to_wstring(kThreads * kEntries) + L" entries in " +
                       std::to_wstring(ms) + L" ms");
    return true;
  }

 private:
  vcl::TOwned<kwlog::TKwLogBase> FLog;
  std::chrono::steady_clock::time_point FStart;
  std::vector<std::thread> FWriters;
  std::atomic<int> FDone{0};
};

const bool registered =
    RegisterTourStage(100, [] { return std::unique_ptr<TTourStage>(new TLogWriteStage()); });

}  // namespace

}  // namespace kwdemo
