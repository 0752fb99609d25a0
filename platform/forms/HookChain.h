// Chains of components in the application's and screen's event slots. Each member saves
// the handler it found in a slot, installs its own and calls the saved one; members may
// leave in any order without cutting off those installed after them, and a handler that
// other code installed over a member is left in place.
#pragma once

#include <memory>
#include <utility>

#include "platform/classes/Object.h"

namespace kwlog::vcl {

/// What the member installed in a slot puts back when it leaves and the handler it saved
/// is not another member's: that handler (Restore) or no handler at all (Clear).
enum class TChainOutside { Restore, Clear };

namespace hookchain {

using TEqual = bool (*)(const void* A, const void* B);
using TAssign = void (*)(void* Target, const void* Source);

/// One member in one slot: Slot is the address of the global event, Saved the member's own
/// field holding the handler it calls, Own the handler it installed.
struct TLink {
  const void* Slot = nullptr;
  void* Saved = nullptr;
  std::shared_ptr<const void> Own;
  TEqual Equal = nullptr;
  TAssign Assign = nullptr;
};

void AddLink(TLink Link);

struct TRemoval {
  /// The member's handler is the one in the slot now: the caller puts the saved one back.
  bool WasInstalled = false;
  /// The saved handler is another member's (always put back, whatever TChainOutside says).
  bool SavedIsMember = false;
};

/// Takes the link of Saved out of its slot's chain. When the member is not the one
/// installed, the member that saved its handler now saves Saved instead. Nothing happens
/// for a member that is not in the chain.
TRemoval RemoveLink(const void* Slot, void* Saved, const void* Current);

template <class E>
bool Equal(const void* A, const void* B) {
  return *static_cast<const E*>(A) == *static_cast<const E*>(B);
}

template <class E>
void Assign(void* Target, const void* Source) {
  *static_cast<E*>(Target) = *static_cast<const E*>(Source);
}

}  // namespace hookchain

/// Installs Own in Object's event (Get, Set) as the newest member of its chain. Saved is
/// the member's field that receives the handler found there; it stays the member's to call
/// and is kept current while members installed before this one leave.
template <class O, class E>
void InstallChained(O* Object, const E& (O::*Get)() const, void (O::*Set)(E), E Own, E& Saved) {
  Saved = (Object->*Get)();
  hookchain::AddLink({&(Object->*Get)(), &Saved, std::make_shared<const E>(Own),
                      &hookchain::Equal<E>, &hookchain::Assign<E>});
  (Object->*Set)(std::move(Own));
}

/// Takes the member whose saved handler is Saved out of the chain of Object's event. Only
/// when its own handler is the one installed does the slot change: back to Saved, or as
/// Outside says when Saved came from outside the chain.
template <class O, class E>
void RemoveChained(O* Object, const E& (O::*Get)() const, void (O::*Set)(E), E& Saved,
                   TChainOutside Outside = TChainOutside::Restore) {
  const E& current = (Object->*Get)();
  hookchain::TRemoval removal = hookchain::RemoveLink(&current, &Saved, &current);
  if (!removal.WasInstalled) return;
  bool restore = removal.SavedIsMember || Outside == TChainOutside::Restore;
  (Object->*Set)(restore ? Saved : E());
}

}  // namespace kwlog::vcl
