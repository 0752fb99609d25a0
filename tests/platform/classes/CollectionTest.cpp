/*
 * Drives collections and their items through creation, indexing, freeing, assignment and change
 * notices. TValueItem carries a number and notes which Kind answered during Create, so a test can
 * tell values and creating classes apart. TLoggingCollection turns the Update and Notify hooks
 * into text lines, which lets a test compare the exact order of calls. The destruction count is
 * static and shared by the tests, so a test that reads it sets it to 0 first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/Collection.h"

using namespace kwlog::vcl;

namespace {

class TValueItem : public TCollectionItem {
  KW_CLASS(TValueItem)
 public:
  static inline int Destroyed = 0;
  int Value = 0;
  std::wstring MadeAs;

  // Kind is called here and not in a constructor, because a virtual call reaches the override only
  // once the whole object is built: a TSpecialItem records "special".
  void Create(TCollection* Collection) override {
    TCollectionItem::Create(Collection);
    MadeAs = Kind();
  }
  ~TValueItem() override { ++Destroyed; }
  // The cast also accepts a TSpecialItem, since it derives from TValueItem. Only Value is copied;
  // MadeAs keeps what the item's own Create wrote.
  void Assign(TPersistent* Source) override {
    if (auto* item = dynamic_cast<TValueItem*>(Source)) {
      Value = item->Value;
      return;
    }
    TCollectionItem::Assign(Source);
  }
  // Changed(false) reports a change of this one item, logged as "update 0" for the first; true
  // would stand for the whole collection.
  void SetValue(int v) {
    Value = v;
    Changed(false);
  }
  virtual const wchar_t* Kind() const { return L"value"; }
};

class TSpecialItem : public TValueItem {
  KW_CLASS(TSpecialItem)
 public:
  const wchar_t* Kind() const override { return L"special"; }
};

// Records the Update and Notify hooks.
class TLoggingCollection : public TCollection {
  KW_CLASS(TLoggingCollection)
 public:
  TLoggingCollection() : TCollection(ItemClassOf<TValueItem>) {}
  std::vector<std::wstring> Log;

 protected:
  void Update(TCollectionItem* Item) override {
    Log.push_back(Item ? L"update " + std::to_wstring(Item->Index()) : L"update all");
  }
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    // Indexed by the enumerator's value, so the names must stay in the enumeration's order.
    static const wchar_t* names[] = {L"added", L"extracting", L"deleting"};
    Log.push_back(std::wstring(names[Action]) + L" " + std::to_wstring(Item->ID()));
  }
};

// The cast is unchecked, so the collection's item class must be TValueItem or derive from it.
// Value is written directly, without the notice SetValue would give.
TValueItem* AddValue(TCollection& c, int v) {
  auto* item = static_cast<TValueItem*>(c.Add());
  item->Value = v;
  return item;
}

std::vector<int> Values(const TCollection& c) {
  std::vector<int> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back(static_cast<TValueItem*>(c.Items(i))->Value);
  return out;
}

}  // namespace

TEST(CollectionTest, AddMakesItemsOfTheItemClassThatKnowTheirPlace) {
  TCollection c(ItemClassOf<TValueItem>);
  TCollectionItem* first = c.Add();
  TCollectionItem* second = c.Add();
  EXPECT_STREQ(first->ClassName(), L"TValueItem");
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(second->Index(), 1);
  EXPECT_EQ(second->Collection(), &c);
  EXPECT_EQ(second->GetOwner(), &c);
  EXPECT_EQ(second->DisplayName(), L"TValueItem");
  EXPECT_NE(first->ID(), second->ID());
  EXPECT_EQ(c.FindItemID(second->ID()), second);
  // Inserting at 0 pushes the former first item to index 1.
  EXPECT_EQ(c.Insert(0)->Index(), 0);
  EXPECT_EQ(first->Index(), 1);
}

TEST(CollectionTest, ItemsOfAnotherKindAreCreatedByTheirOwnClass) {
  TCollection c(ItemClassOf<TValueItem>);
  auto* special = TCollectionItem::New<TSpecialItem>(&c);
  EXPECT_EQ(special->MadeAs, L"special");
  EXPECT_EQ(c.Items(0), special);
}

TEST(CollectionTest, IndexOutOfRangeRaisesTheListError) {
  TCollection c(ItemClassOf<TValueItem>);
  c.Add();
  // With one item only index 0 is valid; 1 equals Count and is the nearest failing value above it.
  for (int index : {-1, 1, 5}) {
    try {
      c.Items(index);
      ADD_FAILURE() << index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), L"List index out of bounds (" + std::to_wstring(index) + L")");
    }
  }
  EXPECT_THROW(c.Delete(3), EListError);
}

TEST(CollectionTest, TheCollectionFreesItsItems) {
  TValueItem::Destroyed = 0;
  auto* c = new TCollection(ItemClassOf<TValueItem>);
  for (int v : {1, 2, 3, 4}) AddValue(*c, v);
  c->Delete(1);
  EXPECT_EQ(Values(*c), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(TValueItem::Destroyed, 1);
  // An item freed directly takes itself out of its collection, so 1 disappears from the values
  // without a Delete.
  c->Items(0)->Free();
  EXPECT_EQ(Values(*c), (std::vector<int>{3, 4}));
  c->Items(1)->SetIndex(0);
  EXPECT_EQ(Values(*c), (std::vector<int>{4, 3}));
  c->Free();
  EXPECT_EQ(TValueItem::Destroyed, 4);
}

TEST(CollectionTest, AssignRecreatesItemsOfTheItemClassFromTheSource) {
  TCollection source(ItemClassOf<TValueItem>);
  AddValue(source, 7);
  TCollectionItem::New<TSpecialItem>(&source)->Value = 8;
  TCollection dest(ItemClassOf<TValueItem>);
  AddValue(dest, 1);
  // Reset after the setup, so that the count covers only the item dest gives up.
  TValueItem::Destroyed = 0;
  dest.Assign(&source);
  EXPECT_EQ(TValueItem::Destroyed, 1);
  EXPECT_EQ(Values(dest), (std::vector<int>{7, 8}));
  // The copy of the special item is a plain TValueItem: dest's item class decides, not the
  // source's.
  EXPECT_STREQ(dest.Items(1)->ClassName(), L"TValueItem");
  dest.SetItem(0, source.Items(1));
  EXPECT_EQ(Values(dest), (std::vector<int>{8, 8}));

  TCollectionItem* lone = TCollectionItem::New<TValueItem>(nullptr);
  try {
    dest.Assign(lone);
    ADD_FAILURE() << "assigned an item to a collection";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), L"Cannot assign a TValueItem to a TCollection");
  }
  lone->Free();
}

TEST(CollectionTest, UpdatesAreHeldBackUntilTheOutermostEndUpdate) {
  TLoggingCollection c;
  auto* item = AddValue(c, 1);
  AddValue(c, 2);
  c.Log.clear();
  item->SetValue(5);
  EXPECT_EQ(c.Log, std::vector<std::wstring>{L"update 0"});
  c.Log.clear();
  // Two levels are opened, so the first EndUpdate releases nothing. Notify is not held back:
  // "added 2" appears at once, 2 being the third ID counted from 0. The last EndUpdate sends one
  // "update all" for both changes.
  c.BeginUpdate();
  c.BeginUpdate();
  item->SetValue(6);
  c.Add();
  c.EndUpdate();
  EXPECT_EQ(c.Log, std::vector<std::wstring>{L"added 2"});
  c.EndUpdate();
  EXPECT_EQ(c.Log, (std::vector<std::wstring>{L"added 2", L"update all"}));
  c.Log.clear();
  c.Delete(0);
  EXPECT_EQ(c.Log, (std::vector<std::wstring>{L"deleting 0", L"extracting 0", L"update all"}));
}

TEST(CollectionTest, OwnedCollectionNamesItsOwner) {
  TCollection owner(ItemClassOf<TValueItem>);
  TOwnedCollection c(&owner, ItemClassOf<TValueItem>);
  EXPECT_EQ(c.GetOwner(), &owner);
  // The item's owner is the collection itself, not the collection's owner.
  EXPECT_EQ(c.Add()->GetOwner(), &c);
}
