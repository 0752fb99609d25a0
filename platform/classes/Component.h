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
  virtual void AssignTo(TPersistent* Dest);
};

enum class TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateItem>;
inline constexpr TComponentStateItem csLoading = TComponentStateItem::csLoading;
inline constexpr TComponentStateItem csReading = TComponentStateItem::csReading;
inline constexpr TComponentStateItem csWriting = TComponentStateItem::csWriting;
inline constexpr TComponentStateItem csDestroying = TComponentStateItem::csDestroying;
inline constexpr TComponentStateItem csDesigning = TComponentStateItem::csDesigning;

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
    T* obj = new T();
    try {
      obj->Create(AOwner);
    } catch (...) {
      obj->Free();
      throw;
    }
    return obj;
  }

  /// Joins AOwner (which then owns and frees this component).
  virtual void Create(TComponent* AOwner);
  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  virtual void SetName(const String& NewName);
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  /// Owned component with that name (case-insensitive), or null.
  TComponent* FindComponent(const String& AName) const;

  TComponentState ComponentState() const { return FComponentState; }
  /// State changes used by the form-file reader and the design environment.
  void SetComponentState(TComponentStateItem item, bool on);

  /// Asks to be told (Notification opRemove) when AComponent is destroyed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  /// Runs after all stored properties of a loaded component are applied; clears csLoading.
  virtual void Loaded();
  /// Form-file hooks: the component a stored form nests this one in (a control's parent;
  /// null when none), and setting it while a form is read.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* AParent) { (void)AParent; }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

 protected:
  void BeforeDestruction() override;

 private:
  TComponent* FOwner = nullptr;
  String FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
};

template <class T>
void FreeAndNil(T*& obj) {
  T* p = obj;
  obj = nullptr;
  if (p) p->Free();
}

}  // namespace kwlog::vcl
