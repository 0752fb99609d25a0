// Undoing a change on every way out of a scope, errors included.
#pragma once

#include <utility>

namespace kwlog::vcl {

/// Runs Undo when the scope ends, however it ends.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F Undo) : FUndo(std::move(Undo)) {}
  ~TScopeExit() { FUndo(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F FUndo;
};

}  // namespace kwlog::vcl
