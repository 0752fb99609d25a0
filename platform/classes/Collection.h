// Collections: owned, ordered lists of items of one item class.
#pragma once

#include <vector>

#include "platform/classes/Component.h"

namespace kwlog::vcl {

class TCollection;

/// Element of a TCollection. Construction is two-phase as for components: make items
/// with TCollectionItem::New<T>(Collection), which constructs and then calls the virtual
/// Create(Collection) that appends the item to the collection.
class TCollectionItem : public TPersistent {
  KW_CLASS(TCollectionItem)
 public:
  TCollectionItem() = default;
  /// Removes the item from its collection.
  ~TCollectionItem() override;

  template <class T>
  static T* New(TCollection* Collection) {
    return CompleteCreate(new T(), Collection);
  }

  /// Joins Collection (which then owns and frees this item).
  virtual void Create(TCollection* Collection);
  TCollection* Collection() const { return FCollection; }
  /// Moves the item into another collection (or out of any, with null).
  void SetCollection(TCollection* Value);
  /// Position in the collection, -1 when in none.
  int Index() const;
  void SetIndex(int Value);
  /// Identifier unique within the collection, given when the item joined it.
  int ID() const { return FID; }
  /// The name shown for the item; the class name unless a descendant names it.
  virtual String DisplayName() const;
  virtual void SetDisplayName(const String& Value);
  TPersistent* GetOwner() override;

 protected:
  /// Tells the collection that this item (AllItems: every item) changed.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

/// Makes a new, not yet created item of one item class.
using TCollectionItemClass = TCollectionItem* (*)();

/// Item class of T, for the TCollection constructor: TCollection(ItemClassOf<TMyItem>).
template <class T>
TCollectionItem* ItemClassOf() {
  return new T();
}

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

/// Owns its items and frees them when freed. Indexed access out of range raises
/// EListError "List index out of bounds (N)".
class TCollection : public TPersistent {
  KW_CLASS(TCollection)
 public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  /// Appends a new item of the item class and returns it.
  TCollectionItem* Add();
  /// Adds a new item at Index.
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int Index) const;
  /// Copies Value into the item at Index (through that item's Assign).
  void SetItem(int Index, TCollectionItem* Value);
  TCollectionItem* FindItemID(int ID) const;
  TCollectionItemClass ItemClass() const { return FItemClass; }
  /// Frees every item and re-creates one of the item class per item of Source,
  /// each assigned from its source item.
  void Assign(TPersistent* Source) override;

  /// Form files: a collection whose items may be of several classes returns true; each
  /// item is then stored with its class name as its first value ("ItemClass = TMyItem")
  /// and read back through AddItemOfClass. Stored items without that value are read as
  /// items of the item class.
  virtual bool StoresItemClass() const { return false; }
  /// Appends a new item of the named class; the default appends one of the item class.
  virtual TCollectionItem* AddItemOfClass(const String& ClassName);

  /// Nested updates: Update(null) runs once, at the outermost EndUpdate.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 protected:
  /// Hook called when an item (Item) or the whole collection (null) changed.
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void CheckIndex(int Index) const;

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

/// A collection that names its owner (for streaming and design environments).
class TOwnedCollection : public TCollection {
  KW_CLASS(TOwnedCollection)
 public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
      : TCollection(ItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() override { return FOwner; }

 private:
  TPersistent* FOwner;
};

}  // namespace kwlog::vcl
