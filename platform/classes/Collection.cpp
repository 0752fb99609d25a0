/*
 * Keeps an ordered list of owned items and the link from each item back to its collection. Items
 * join and leave through SetCollection, which calls InsertItem and RemoveItem; these change the
 * list and the back pointer together. Changes reach the virtual Update only while FUpdateCount is
 * zero, so bulk work between BeginUpdate and EndUpdate is reported once.
 */
#include "platform/classes/Collection.h"

#include <algorithm>

#include "platform/classes/Published.h"

namespace kwlog::vcl {

// Leaving the collection here keeps FItems from holding a pointer to a freed item.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::Create(TCollection* Collection) { SetCollection(Collection); }

// RemoveItem clears the back pointer and InsertItem sets the new one. Each join also assigns a
// fresh ID, so an item's ID does not survive a move.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int current = Index();
  if (current < 0 || current == Value) return;
  // Checked before the list is touched, so a bad index raises with the order intact.
  FCollection->CheckIndex(Value);
  auto& items = FCollection->FItems;
  items.erase(items.begin() + current);
  // Value is the final position, counted after the removal: in A B C D, moving A to 2 leaves B C D
  // and then gives B C A D.
  items.insert(items.begin() + Value, this);
  Changed(true);
}

String TCollectionItem::DisplayName() const { return ClassName(); }

void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() {
  // Holding the count at 1 keeps Update from running during destruction: Clear raises it to 2 and
  // its EndUpdate only brings it back to 1.
  FUpdateCount = 1;
  Clear();
}

TCollectionItem* TCollection::Add() { return CompleteCreate(FItemClass(), this); }

TCollectionItem* TCollection::AddItemOfClass(const String&) { return Add(); }

// The item is appended first and then moved, so Index may equal the old count: with 3 items,
// Insert(3) is checked against 4.
TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) {
  TCollectionItem* item = Items(Index);
  Notify(item, cnDeleting);
  // Freeing is enough to shrink the list, because the item's destructor takes it out through
  // RemoveItem. Notify therefore sees cnDeleting first and cnExtracting second.
  item->Free();
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) Delete(Count() - 1);
  EndUpdate();
}

void TCollection::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
}

TCollectionItem* TCollection::Items(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItem(int Index, TCollectionItem* Value) { Items(Index)->Assign(Value); }

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning to itself would otherwise clear the very items that are to be copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  } catch (...) {
    // Balances BeginUpdate when an item's Assign throws; otherwise Update would stay blocked for
    // good.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // The counter only grows, and Clear does not reset it, so IDs of removed items are not given out
  // again.
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Sent while the item is still in the list, so a Notify override can still read its Index and
  // Collection.
  Notify(Item, cnExtracting);
  std::erase(FItems, Item);
  Item->FCollection = nullptr;
  Changed();
}

KW_REGISTER_CLASS(TCollectionItem, TPersistent)
KW_REGISTER_CLASS(TCollection, TPersistent)

}  // namespace kwlog::vcl
