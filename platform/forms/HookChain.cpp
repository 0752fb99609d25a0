/*
 * Keeps the links of all handler chains in one list and, when a member leaves, joins the chain
 * around the gap.
 */
#include "platform/forms/HookChain.h"

#include <algorithm>
#include <vector>

namespace kwlog::vcl::hookchain {

namespace {

// Every member of every slot, in installation order; main thread only.
std::vector<TLink>& Links() {
  static std::vector<TLink> links;
  return links;
}

}  // namespace

void AddLink(TLink Link) { Links().push_back(std::move(Link)); }

TRemoval RemoveLink(const void* Slot, void* Saved, const void* Current) {
  std::vector<TLink>& links = Links();
  auto it = std::find_if(links.begin(), links.end(),
                         [&](const TLink& l) { return l.Slot == Slot && l.Saved == Saved; });
  if (it == links.end()) return {};
  TLink leaving = std::move(*it);
  links.erase(it);
  TRemoval removal;
  removal.WasInstalled = leaving.Equal(leaving.Own.get(), Current);
  for (TLink& other : links) {
    if (other.Slot != Slot) continue;
    // Example: A saved X, then B saved A's handler. When A leaves, B's Saved field becomes X, so B
    // calls X next and A's handler drops out of the chain.
    if (!removal.WasInstalled && other.Equal(other.Saved, leaving.Own.get()))
      other.Assign(other.Saved, leaving.Saved);
    if (other.Equal(other.Own.get(), leaving.Saved)) removal.SavedIsMember = true;
  }
  return removal;
}

}  // namespace kwlog::vcl::hookchain
