// Root object class, run-time class names, events bound to objects and bit sets.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// Root of the object model. Every object carries a liveness token so that an event
/// bound to it can tell that it was destroyed and never calls into freed memory.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  /// The run-time class name, as the most derived class's KW_CLASS declares it.
  const wchar_t* ClassName() const { return DeclaredClassName(); }
  /// Runs BeforeDestruction, then deletes the object (which must come from new).
  void Free();
  /// Weak handle that expires when this object is destroyed.
  std::weak_ptr<const void> AliveToken() const;

 protected:
  /// Runs before the first destructor: the point where a component marks csDestroying.
  virtual void BeforeDestruction() {}

 private:
  // Overridden by KW_CLASS in every class; an override's access does not matter to the
  // call, so the macro needs no access specifier of its own.
  virtual const wchar_t* DeclaredClassName() const { return L"TObject"; }

  mutable std::shared_ptr<const void> FAlive;
};

/// Frees a platform object the way its class expects (BeforeDestruction first).
struct TFreeObject {
  void operator()(TObject* Obj) const {
    if (Obj) Obj->Free();
  }
};

/// The one owning pointer for platform objects, in product code and tests alike:
/// `TOwned<TForm> form(TForm::New(nullptr));` frees the form on every way out of scope.
///
/// Who owns what, and how it goes:
/// - A component owns the components created with it as their owner and frees them when it
///   is freed; free notification tells whoever holds a reference to one of them. An object
///   that frees such a component itself holds it as TOwned and release()s it when told that
///   its owner or parent freed it first.
/// - Every other object that a class makes for itself (a font, a string list, a picture, a
///   collection, a data link, a reader) is a sub-object: a TOwned<T> member, made in Create
///   or the constructor and freed with its holder, after the holder's destructor body has run.
///   Where a sub-object must go at a given point of that body (before a handle it uses is
///   deleted, or while its holder can still be told), the destructor calls reset() there:
///   the member is null before the object goes.
/// - A sub-object is published through a getter that returns the plain pointer (`Font()`).
///   Its setter copies the value into the held object (`SetFont` assigns), so that callers
///   keep what they pass; a setter that takes an object over says so in its header.
/// - Platform objects are freed with Free(), never with delete, so that BeforeDestruction
///   runs first: TOwned does that for whatever a class or a scope owns.
template <class T>
using TOwned = std::unique_ptr<T, TFreeObject>;

/// Second phase of two-phase construction: runs Obj's virtual Create(args...) and frees
/// Obj when Create raises.
template <class T, class... A>
T* CompleteCreate(T* Obj, A&&... args) {
  try {
    Obj->Create(std::forward<A>(args)...);
  } catch (...) {
    Obj->Free();
    throw;
  }
  return Obj;
}

/// Declares the run-time class name; put it first in every class of the object model.
/// It leaves the access level as it found it.
#define KW_CLASS(NAME) \
  const wchar_t* DeclaredClassName() const override { return L## #NAME; }

/// An event: a target object plus the code to call, as the platform's method pointers.
/// Two events are equal when both halves match; an event is assigned when its code is
/// set; calling one whose target was destroyed does nothing.
template <class... Args>
class TEvent {
 public:
  TEvent() = default;

  template <class T>
  requires std::is_base_of_v<TObject, T> TEvent(T* object, void (T::*method)(Args...))
      : FObject(object), FAlive(object ? object->AliveToken() : std::weak_ptr<const void>()) {
    static_assert(sizeof(method) <= sizeof(FCode));
    std::memcpy(FCode, &method, sizeof(method));
    FCall = [](TObject* obj, const unsigned char* code, Args... args) {
      void (T::*m)(Args...);
      std::memcpy(&m, code, sizeof(m));
      (static_cast<T*>(obj)->*m)(std::forward<Args>(args)...);
    };
  }

  /// Binds a callable to an object (or to none); such events compare equal only to copies.
  static TEvent Bind(TObject* object, std::function<void(Args...)> fn) {
    TEvent e;
    e.FObject = object;
    if (object) e.FAlive = object->AliveToken();
    e.FFunction = std::make_shared<std::function<void(Args...)>>(std::move(fn));
    e.FCall = [](TObject*, const unsigned char*, Args...) {};
    return e;
  }

  bool Assigned() const { return FCall != nullptr; }
  TObject* Data() const { return FObject; }
  void Clear() { *this = TEvent(); }

  /// Calls the code when assigned and its target (if any) still lives.
  void operator()(Args... args) const {
    if (!FCall) return;
    if (FObject && FAlive.expired()) return;
    if (FFunction) {
      (*FFunction)(std::forward<Args>(args)...);
      return;
    }
    FCall(FObject, FCode, std::forward<Args>(args)...);
  }

  bool operator==(const TEvent& other) const {
    return FObject == other.FObject && FCall == other.FCall && FFunction == other.FFunction &&
           std::memcmp(FCode, other.FCode, sizeof(FCode)) == 0;
  }

 private:
  TObject* FObject = nullptr;
  std::weak_ptr<const void> FAlive;
  void (*FCall)(TObject*, const unsigned char*, Args...) = nullptr;
  unsigned char FCode[2 * sizeof(void*)] = {};
  std::shared_ptr<std::function<void(Args...)>> FFunction;
};

/// The platform's TNotifyEvent.
using TNotifyEvent = TEvent<TObject*>;

/// An enumeration declared as one list, LIST(X) naming X(member) for every member in
/// ordinal order, takes its members and its stored names from that list alike:
/// `enum E { LIST(KW_ENUM_MEMBER) };` and `const wchar_t* const ENames[] = {LIST(KW_ENUM_NAME)};`.
#define KW_ENUM_MEMBER(Member) Member,
#define KW_ENUM_NAME(Member) L## #Member,

/// Bit set over an enumeration: the value with ordinal n is bit n.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  static constexpr TSet FromMask(std::uint64_t mask) {
    TSet s;
    s.FBits = mask;
    return s;
  }
  constexpr std::uint64_t ToMask() const { return FBits; }

  constexpr bool Contains(E e) const { return (FBits >> Ord(e)) & 1U; }
  constexpr TSet& Include(E e) {
    FBits |= std::uint64_t{1} << Ord(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~(std::uint64_t{1} << Ord(e));
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet operator+(TSet o) const { return FromMask(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromMask(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromMask(FBits & o.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr unsigned Ord(E e) { return static_cast<unsigned>(e); }
  std::uint64_t FBits = 0;
};

}  // namespace kwlog::vcl
