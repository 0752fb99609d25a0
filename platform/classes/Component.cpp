/*
 * Keeps the ownership tree of components and spreads the news of arrivals and removals through it.
 * An owner holds raw pointers to its components, and each of them points back through FOwner, so
 * InsertComponent and Remove change both sides together. Notification is the shared channel: it
 * reaches the component itself and then, recursively, what it owns. Components outside one owner
 * are linked by mutual entries in FFreeNotifies instead. Destruction relies on links being cut
 * before an object is freed, so that nothing calls back into a list being emptied.
 */
#include "platform/classes/Component.h"

#include <algorithm>

#include "platform/classes/Published.h"

namespace kwlog::vcl {

namespace {

bool SameText(const String& a, const String& b) { return UpperCase(a) == UpperCase(b); }

// An identifier: a letter or '_' first, then letters, digits or '_' (ASCII only).
bool IsValidIdent(const String& s) {
  auto alpha = [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
  };
  // The empty test must come first, since both s[0] and begin() + 1 need a character. "Edit1"
  // passes; "1Edit" and "My Edit" fail.
  if (s.empty() || !alpha(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(),
                     [&](wchar_t c) { return alpha(c) || (c >= L'0' && c <= L'9'); });
}

}  // namespace

// Double dispatch: a class can override Assign to read the source or AssignTo to write the target.
// When neither handles the pair, the default AssignTo ends in the target's AssignError, which
// names both classes. AssignError does not return, so a null Source is not dereferenced.
void TPersistent::Assign(TPersistent* Source) {
  if (!Source) AssignError(nullptr);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  String source = Source ? String(Source->ClassName()) : String(L"nil");
  throw EConvertError(L"Cannot assign a " + source + L" to a " + ClassName());
}

// The platform's order: mark, tell those who asked, free the owned components (last
// first), then leave the owner, which tells the siblings.
TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

// Free calls this while the object is still whole, so derived destructors already see
// csDestroying. The repeated call in ~TComponent covers an object that was not freed through Free.
void TComponent::BeforeDestruction() { Destroying(); }

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

// Both halves of the link go before the callback, so neither side can find the other in its list
// afterwards. The list is read afresh on each pass because a notification may change it.
void TComponent::RemoveFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(other->FFreeNotifies, this);
    other->Notification(this, opRemove);
  }
}

// A component that asked for free notifications leaves with the owner's broadcast,
// the others quietly.
void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    if (instance->FComponentState.Contains(csFreeNotification))
      RemoveComponent(instance);
    else
      Remove(instance);
    // FOwner is already null here, so the child's destructor does not call RemoveComponent on this
    // half-destroyed owner.
    instance->Free();
  }
}

void TComponent::Create(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::SetName(const String& NewName) {
  // The comparison is exact, so a change of case alone is still stored.
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(L"'" + NewName + L"' is not a valid component name");
  if (FOwner) FOwner->ValidateRename(this, FName, NewName);
  FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName,
                                const String& NewName) const {
  // A change of case alone, such as "edit1" to "Edit1", skips the search, which would otherwise
  // find the component itself. An empty NewName finds nothing, so several components may be
  // unnamed.
  if (AComponent && !SameText(CurName, NewName) && AComponent->FOwner == this &&
      FindComponent(NewName))
    throw EComponentError(L"A component named " + NewName + L" already exists");
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->Name(), AName)) return c;
  return nullptr;
}

void TComponent::SetComponentState(TComponentStateItem item, bool on) {
  if (on)
    FComponentState.Include(item);
  else
    FComponentState.Exclude(item);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // Each side registers with the other. The recursion ends at the third call, which finds its
  // entry already present: A adds B, B adds A, then A finds B.
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState.Include(csFreeNotification);
  // Marked too, so that it leaves with the owner's broadcast even while the owner is
  // destroyed: this component then never keeps a pointer to it.
  AComponent->FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  std::erase(FFreeNotifies, AComponent);
  std::erase(AComponent->FFreeNotifies, this);
}

// Tells every owned component, last first; a notification may remove components.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  int i = ComponentCount() - 1;
  while (i >= 0) {
    FComponents[static_cast<size_t>(i)]->Notification(AComponent, Operation);
    --i;
    // Keeps the index inside a list that shrank during the call. With five components, if the call
    // at index 4 removes two, i becomes 3, the count is 3, and i is set to 2.
    if (i >= ComponentCount()) i = ComponentCount() - 1;
  }
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::Updating() { FComponentState.Include(csUpdating); }

void TComponent::Updated() { FComponentState.Exclude(csUpdating); }

void TComponent::InsertComponent(TComponent* AComponent) {
  // Leaving the former owner first keeps a component in one list at a time, and the old siblings
  // hear opRemove before the new ones hear opInsert.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  if (FComponentState.Contains(csDesigning)) AComponent->SetComponentState(csDesigning, true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // The broadcast runs while AComponent is still listed, so it hears of its own removal too.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::Remove(TComponent* AComponent) {
  std::erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

KW_REGISTER_CLASS(TPersistent, TObject)
KW_REGISTER_CLASS(TComponent, TPersistent)

}  // namespace kwlog::vcl
