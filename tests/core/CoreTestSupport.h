// Small helpers shared by the log core's tests.
#pragma once

#include <chrono>
#include <thread>

#include "src/core/GroupCommit.h"
#include "src/core/LogBase.h"

namespace kwlog {

/// A base logger without owner; free it with Free() or hold it in a vcl::TOwned.
inline TKwLogBase* NewLogger() { return vcl::TComponent::New<TKwLogBase>(nullptr); }

/// Waits up to 20 s until exactly `count` writers are inside the group commit for `target`.
inline bool WaitForPending(const TLogTarget& target, std::size_t count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (TGroupCommit::Pending(target) != count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kwlog
