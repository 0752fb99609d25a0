// Persistent objects and components: ownership, names, state and notifications.
#pragma once

#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog::vcl {

class TComponent;

/// Objects whose published properties are streamed; Assign copies another's state.
class TPersistent : public TObject {
  KW_CLASS(TPersistent)
 public:
  /// Copies Source; raises EConvertError "Cannot assign a X to a Y" when unsupported.
  virtual void Assign(TPersistent* Source);
  /// The object that owns this one for streaming purposes (nested properties, items).
  virtual TPersistent* GetOwner() { return nullptr; }

 protected:
  /// Copies this object into Dest; the default raises the assignment error.
  virtual void AssignTo(TPersistent* Dest);
  /// Raises EConvertError "Cannot assign a <Source's class or nil> to a <this class>".
  [[noreturn]] void AssignError(TPersistent* Source);
};

enum class TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;
inline constexpr TComponentStateItem csLoading = TComponentStateItem::csLoading;
inline constexpr TComponentStateItem csReading = TComponentStateItem::csReading;
inline constexpr TComponentStateItem csWriting = TComponentStateItem::csWriting;
inline constexpr TComponentStateItem csDestroying = TComponentStateItem::csDestroying;
inline constexpr TComponentStateItem csDesigning = TComponentStateItem::csDesigning;
inline constexpr TComponentStateItem csUpdating = TComponentStateItem::csUpdating;
inline constexpr TComponentStateItem csFreeNotification = TComponentStateItem::csFreeNotification;

enum TOperation { opInsert, opRemove };

/// Base of every component. Construction is two-phase: the C++ constructor only sets
/// neutral values, the virtual Create does the work so that its virtual calls reach
/// the most derived class. Make components with New<T>(owner); free them with Free().
class TComponent : public TPersistent {
  KW_CLASS(TComponent)
 public:
  TComponent() = default;
  ~TComponent() override;

  template <class T>
  static T* New(TComponent* AOwner = nullptr) {
    return CompleteCreate(new T(), AOwner);
  }

  /// Joins AOwner (which then owns and frees this component).
  virtual void Create(TComponent* AOwner);
  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  /// Renames; raises EComponentError "'X' is not a valid component name" for a name that
  /// is not an identifier and "A component named X already exists" for a name that
  /// another component of the same owner has (names compare case-insensitively).
  virtual void SetName(const String& NewName);
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  /// Position in the owner's list, -1 without owner.
  int ComponentIndex() const;
  /// Owned component with that name (case-insensitive), or null.
  TComponent* FindComponent(const String& AName) const;

  TComponentState ComponentState() const { return FComponentState; }
  /// State changes used by the form-file reader and the design environment.
  void SetComponentState(TComponentStateItem item, bool on);

  /// Asks to be told (Notification opRemove) when AComponent is destroyed; both sides
  /// learn of the other's end. Components of the same owner hear of it through the
  /// owner's broadcast instead, also when the owner frees them.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  /// Runs after all stored properties of a loaded component are applied; clears csLoading.
  virtual void Loaded();
  /// Marks (csUpdating) and unmarks a component while a form file updates it.
  virtual void Updating();
  virtual void Updated();
  /// Form-file hooks: the component a stored form nests this one in (a control's parent;
  /// null when none), and setting it while a form is read.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* AParent) { (void)AParent; }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

 protected:
  void BeforeDestruction() override;
  /// Marks this component and everything it owns csDestroying.
  void Destroying();
  /// Checks NewName for the component AComponent of this owner.
  void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) const;

 private:
  TComponent* FOwner = nullptr;
  String FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;

  void RemoveFreeNotifications();
  void DestroyComponents();
  void Remove(TComponent* AComponent);
};

template <class T>
void FreeAndNil(T*& obj) {
  T* p = obj;
  obj = nullptr;
  if (p) p->Free();
}

}  // namespace kwlog::vcl
