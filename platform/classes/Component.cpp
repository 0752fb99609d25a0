#include "platform/classes/Component.h"

#include <algorithm>

namespace kwlog::vcl {

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  String source = L"nil";
  if (Dest != this) source = ClassName();
  throw EConvertError(L"Cannot assign a " + source + L" to a " + Dest->ClassName());
}

TComponent::~TComponent() {
  FComponentState.Include(csDestroying);
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    other->RemoveFreeNotification(this);
    other->Notification(this, opRemove);
  }
  while (!FComponents.empty()) FComponents.back()->Free();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::BeforeDestruction() { FComponentState.Include(csDestroying); }

void TComponent::Create(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::SetName(const String& NewName) { FName = NewName; }

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (UpperCase(c->Name()) == UpperCase(AName)) return c;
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
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  std::erase(FFreeNotifies, AComponent);
  if (AComponent) std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  for (size_t i = FComponents.size(); i-- > 0;) FComponents[i]->Notification(AComponent, Operation);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  if (FComponentState.Contains(csDesigning)) AComponent->SetComponentState(csDesigning, true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Notification(AComponent, opRemove);
  std::erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

}  // namespace kwlog::vcl
