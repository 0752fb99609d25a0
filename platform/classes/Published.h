// Published properties, methods and fields: one table per class, declared once and used by
// form-file reading and writing, the palette registration and property access by name.
//
// Declaring a class's table (base properties come first, from the base class's table):
//
//   // LogBase.h
//   class TKwLogBase : public vcl::TComponent {
//     KW_CLASS(TKwLogBase)
//    public:
//     static void Publish(vcl::TPublisher<TKwLogBase>& p);
//     ...
//   };
//
//   // LogBase.cpp
//   void TKwLogBase::Publish(vcl::TPublisher<TKwLogBase>& p) {
//     using T = TKwLogBase;
//     p.Boolean(L"Active", &T::FActive, &T::SetActive);            // no default: always stored
//     p.String(L"LogFile", &T::FLogFile, &T::FLogFile);            // stored when not empty
//     p.Object(L"SendTo", &T::SendTo, &T::SetSendTo);              // nested: SendTo.EMail = ...
//     p.Enum(L"Formatting", &T::FFormatting, &T::SetFormatting, {L"kwlfText", L"kwlfXML"})
//         .Default(kwlfText);                                      // stored when different
//   }
//   KW_REGISTER_CLASS(TKwLogBase, vcl::TComponent)
//
// An accessor is a data member pointer or a member function (getter: no arguments; setter:
// one value). Sets take their TSet<E> and element names; their default is a mask
// (.Default(951)). Events are TEvent<...> fields or getter/setter pairs; a form binds them
// by the name of a published method of its root, declared as p.Method(L"Button1Click",
// &TForm1::Button1Click). p.Field(L"Button1", &TForm1::Button1) binds a root's field to the
// component of that name when the form is read. .Stored(&T::IsXStored) or .Stored(false)
// adds a stored rule on top of the default rule; .Idents(ColorIdents()) lets an integer be
// stored by name (Color = clBtnFace). Strings, string lists, collections and binary data
// are stored when not empty.
//
// KW_REGISTER_CLASS goes in the .cpp that defines Publish: a program that links that file
// has the class registered (FindClass), so a class that code never references must still be
// linked in, e.g. through RegisterClasses in code the program runs.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/rtl/Exceptions.h"

// windows.h maps GetClassInfo to GetClassInfoW; the platform's own name wins here.
#ifdef GetClassInfo
#undef GetClassInfo
#endif

KW_DECLARE_EXCEPTION(EPropertyError, Exception)

namespace kwlog::vcl {

class TStrings;
class TCollection;

/// Bytes of a binary property (stored as {hex} in text forms).
using TBytes = std::vector<std::uint8_t>;

enum class TPropKind {
  Boolean,
  Integer,
  Enum,
  Set,
  Float,
  String,
  Char,
  Object,      ///< nested persistent object, stored as Name.Sub = ...
  Strings,     ///< string list, stored as Name.Strings = ( ... )
  Collection,  ///< collection, stored as Name = < item ... end >
  Component,   ///< reference to a component, stored by name
  Event,       ///< TEvent bound to a published method of the root, stored by method name
  Binary       ///< bytes, stored as {hex}
};

/// Identifier names of integer values (colours, cursors, character sets): a property that
/// has such a map stores a listed value by its name and reads either form.
struct TIdentMapEntry {
  std::int64_t Value;
  const wchar_t* Name;
};
using TIdentMap = std::vector<TIdentMapEntry>;

/// One published property: kind, accessors (type-erased), declared default and stored rule.
struct TPropInfo {
  String Name;
  TPropKind Kind = TPropKind::Integer;
  /// Element names by ordinal (Enum, Set).
  std::vector<String> Names;
  /// Without a default a property is always stored; with one only when it differs.
  bool HasDefault = false;
  std::int64_t OrdDefault = 0;
  double FloatDefault = 0;
  /// Float stored as a 4-byte single (the getter returns float).
  bool Single = false;
  /// typeid of the TEvent type (Event).
  std::type_index EventType = typeid(void);
  /// Integer identifiers (null: none); the map must outlive the registry (a static).
  const TIdentMap* IdentMap = nullptr;

  std::function<std::int64_t(TObject*)> GetOrd;  ///< Boolean, Integer, Enum, Set mask, Char
  std::function<void(TObject*, std::int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<String(TObject*)> GetStr;
  std::function<void(TObject*, const String&)> SetStr;
  std::function<TObject*(TObject*)> GetObj;  ///< Object, Strings, Collection, Component
  /// Component: raises EInvalidCast when the component is not of the property's class.
  std::function<void(TObject*, TObject*)> SetObj;
  std::function<TBytes(TObject*)> GetBytes;
  std::function<void(TObject*, const TBytes&)> SetBytes;
  std::function<std::any(TObject*)> GetEvent;  ///< holds the TEvent
  /// Assigns the TEvent held by the any; an empty any clears the event.
  std::function<void(TObject*, const std::any&)> SetEvent;
  std::function<bool(TObject*)> EventAssigned;
  /// Extra stored rule (null: none).
  std::function<bool(TObject*)> StoredFn;

  /// Whether a value can be assigned (nested objects, lists and collections are filled
  /// in place and need no setter).
  bool Writable() const;
};

/// A published method of a class, the target of events bound by name.
struct TMethodInfo {
  String Name;
  std::type_index EventType = typeid(void);
  /// Makes the TEvent bound to Instance (an object of the declaring class).
  std::function<std::any(TObject* Instance)> Make;
  /// Whether two TEvents of this method's type (in anys) are equal.
  std::function<bool(const std::any&, const std::any&)> Same;
};

/// A published field of a root that is bound to its owned component of the same name.
struct TFieldInfo {
  String Name;
  /// Stores the component (or null) in Instance's field; false when it has the wrong class.
  std::function<bool(TObject* Instance, TComponent* Value)> Bind;
};

/// Run-time class information: name, base class, factory and published table.
class TClassInfo {
 public:
  TClassInfo(String AName, std::type_index AType, std::type_index AParentType);

  const String& Name() const { return FName; }
  std::type_index Type() const { return FType; }
  /// The registered base class (null for TPersistent's root).
  const TClassInfo* Parent() const;
  bool InheritsFrom(const TClassInfo* AClass) const;
  bool IsComponent() const { return static_cast<bool>(Factory); }
  /// Constructs a component of this class through its virtual Create(AOwner); raises
  /// EClassNotFound when the class is not a constructible component.
  TComponent* Create(TComponent* AOwner) const;

  /// Properties of this class and its bases, base first, in declaration order.
  const std::vector<const TPropInfo*>& Properties() const;
  /// Property by name (case-insensitive) or null.
  const TPropInfo* FindProperty(const String& AName) const;
  /// Published method by name, searching the bases too, or null.
  const TMethodInfo* FindMethod(const String& AName) const;
  /// Name of the published method that Event (a TEvent in an any) is bound to on
  /// Instance, or empty.
  String MethodName(TObject* Instance, const std::any& Event, std::type_index EventType) const;
  /// Published field by name, searching the bases too, or null.
  const TFieldInfo* FindField(const String& AName) const;
  /// Drops the base class and property list looked up so far, so that they are looked up
  /// again on next use; the registry calls it when a base class's record leaves it.
  void ForgetResolved() const;

  /// The table this class declares itself, filled by Publish on first use.
  std::vector<TPropInfo> OwnProperties;
  std::vector<TMethodInfo> OwnMethods;
  std::vector<TFieldInfo> OwnFields;
  /// Runs T::Publish into the table; called once, when the table is first needed, so that
  /// Publish may use constants of other units whatever their initialisation order.
  std::function<void(TClassInfo&)> Publish;
  /// Constructs the class as New<T>(owner) does (null: not a constructible component).
  std::function<TComponent*(TComponent*)> Factory;

 private:
  String FName;
  std::type_index FType;
  std::type_index FParentType;
  /// The own table, filled through Publish on the first call.
  const TClassInfo& Published() const;

  mutable const TClassInfo* FParent = nullptr;
  mutable bool FPublished = false;
  mutable bool FParentResolved = false;
  mutable std::vector<const TPropInfo*> FAllProperties;
  mutable bool FPropertiesBuilt = false;
};

/// Class information of Instance's dynamic class, or null when it is not registered.
const TClassInfo* GetClassInfo(const TObject* Instance);
/// Class information of a C++ type, or null when it is not registered.
const TClassInfo* GetClassInfo(std::type_index AType);
/// Class information of T; raises EClassNotFound when T is not registered.
template <class T>
const TClassInfo* ClassOf();

namespace detail {

/// Adds a class to the registry (used by KW_REGISTER_CLASS).
const TClassInfo* AddClassInfo(std::unique_ptr<TClassInfo> Info);
/// Takes this record out of the registry and off the palette; records of the same name or
/// type that other modules registered stay.
void RemoveClassInfo(const TClassInfo* Info);

/// A class's place in the registry for as long as the module that defines it is loaded:
/// a package DLL's classes leave the registry and the palette when it is unloaded, since
/// their code and tables go with it.
class TClassRegistration {
 public:
  explicit TClassRegistration(const TClassInfo* AInfo) : FInfo(AInfo) {}
  TClassRegistration(const TClassRegistration&) = delete;
  TClassRegistration& operator=(const TClassRegistration&) = delete;
  ~TClassRegistration() { RemoveClassInfo(FInfo); }

 private:
  const TClassInfo* FInfo;
};
[[noreturn]] void RaiseClassNotFound(const String& AName);
[[noreturn]] void RaiseInvalidCast(const TObject* Value, const String& PropName);
/// Readable name of a C++ type, without namespaces.
String TypeName(std::type_index AType);
String UnqualifiedName(const char* AName);

template <class T, class S, class V>
void Assign(T* Obj, S Setter, V&& Value) {
  if constexpr (std::is_member_object_pointer_v<S>)
    Obj->*Setter = std::forward<V>(Value);
  else
    (Obj->*Setter)(std::forward<V>(Value));
}

template <class T, class G>
using GetterResult = std::remove_cvref_t<std::invoke_result_t<G, T*>>;

}  // namespace detail

/// Chains the default and stored rule onto the property just declared.
template <class T>
class TPropBuilder {
 public:
  explicit TPropBuilder(TPropInfo& AProp) : FProp(AProp) {}
  /// Declared default: an enumeration value, a TSet or set mask, a number, a Boolean.
  template <class V>
  TPropBuilder& Default(V Value) {
    FProp.HasDefault = true;
    if constexpr (std::is_floating_point_v<V>) {
      FProp.FloatDefault = static_cast<double>(Value);
    } else if constexpr (requires { Value.ToMask(); }) {
      FProp.OrdDefault = static_cast<std::int64_t>(Value.ToMask());
    } else {
      FProp.OrdDefault = static_cast<std::int64_t>(Value);
      FProp.FloatDefault = static_cast<double>(FProp.OrdDefault);
    }
    return *this;
  }
  /// Stored only while Predicate (a const member function returning bool) says so.
  TPropBuilder& Stored(bool (T::*Predicate)() const) {
    FProp.StoredFn = [Predicate](TObject* o) { return (static_cast<T*>(o)->*Predicate)(); };
    return *this;
  }
  /// Integer property whose values may be stored by name (Map must be a static).
  TPropBuilder& Idents(const TIdentMap& Map) {
    FProp.IdentMap = &Map;
    return *this;
  }
  TPropBuilder& Stored(bool Value) {
    FProp.StoredFn = [Value](TObject*) { return Value; };
    return *this;
  }

 private:
  TPropInfo& FProp;
};

/// Collects the published table of class T (passed to T::Publish).
template <class T>
class TPublisher {
 public:
  explicit TPublisher(TClassInfo& AInfo) : FInfo(AInfo) {}

  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Boolean(const wchar_t* Name, G Get, S Set = nullptr) {
    return Ordinal(Name, TPropKind::Boolean, Get, Set);
  }
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Integer(const wchar_t* Name, G Get, S Set = nullptr) {
    return Ordinal(Name, TPropKind::Integer, Get, Set);
  }
  /// Character property (wchar_t), stored as a one-character string.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Char(const wchar_t* Name, G Get, S Set = nullptr) {
    return Ordinal(Name, TPropKind::Char, Get, Set);
  }
  /// Enumeration stored by element name; Names lists the elements by ordinal.
  template <class G, class S>
  TPropBuilder<T> Enum(const wchar_t* Name, G Get, S Set,
                       std::initializer_list<const wchar_t*> Names) {
    return Enum(Name, Get, Set, std::span<const wchar_t* const>(Names.begin(), Names.size()));
  }
  /// The same with the enumeration's own name table.
  template <class G, class S>
  TPropBuilder<T> Enum(const wchar_t* Name, G Get, S Set, std::span<const wchar_t* const> Names) {
    auto b = Ordinal(Name, TPropKind::Enum, Get, Set);
    FInfo.OwnProperties.back().Names.assign(Names.begin(), Names.end());
    return b;
  }
  /// TSet<E> stored as [a, b]; Names lists the elements by ordinal.
  template <class G, class S>
  TPropBuilder<T> Set(const wchar_t* Name, G Get, S Set,
                      std::initializer_list<const wchar_t*> Names) {
    return this->Set(Name, Get, Set, std::span<const wchar_t* const>(Names.begin(), Names.size()));
  }
  /// The same with the enumeration's own name table.
  template <class G, class S>
  TPropBuilder<T> Set(const wchar_t* Name, G Get, S Set, std::span<const wchar_t* const> Names) {
    using V = detail::GetterResult<T, G>;
    TPropInfo& p = Add(Name, TPropKind::Set);
    p.Names.assign(Names.begin(), Names.end());
    p.GetOrd = [Get](TObject* o) {
      return static_cast<std::int64_t>(std::invoke(Get, static_cast<T*>(o)).ToMask());
    };
    p.SetOrd = [Set](TObject* o, std::int64_t v) {
      detail::Assign(static_cast<T*>(o), Set, V::FromMask(static_cast<std::uint64_t>(v)));
    };
    return TPropBuilder<T>(p);
  }
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Float(const wchar_t* Name, G Get, S Set = nullptr) {
    using V = detail::GetterResult<T, G>;
    TPropInfo& p = Add(Name, TPropKind::Float);
    p.Single = std::is_same_v<V, float>;
    p.GetFloat = [Get](TObject* o) {
      return static_cast<double>(std::invoke(Get, static_cast<T*>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetFloat = [Set](TObject* o, double v) {
        detail::Assign(static_cast<T*>(o), Set, static_cast<V>(v));
      };
    return TPropBuilder<T>(p);
  }
  /// String property; an empty string is not stored.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> String(const wchar_t* Name, G Get, S Set = nullptr) {
    TPropInfo& p = Add(Name, TPropKind::String);
    p.GetStr = [Get](TObject* o) { return vcl::String(std::invoke(Get, static_cast<T*>(o))); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetStr = [Set](TObject* o, const vcl::String& v) {
        detail::Assign(static_cast<T*>(o), Set, v);
      };
    return TPropBuilder<T>(p);
  }
  /// Nested persistent object owned by the instance: its properties are stored under
  /// Name and read into the object the instance holds.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Object(const wchar_t* Name, G Get, S Set = nullptr) {
    return ObjectKind(Name, TPropKind::Object, Get, Set);
  }
  /// String list (a TStrings descendant) read and written in place.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Strings(const wchar_t* Name, G Get, S Set = nullptr) {
    return ObjectKind(Name, TPropKind::Strings, Get, Set);
  }
  /// Collection (a TCollection descendant) read and written in place.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Collection(const wchar_t* Name, G Get, S Set = nullptr) {
    return ObjectKind(Name, TPropKind::Collection, Get, Set);
  }
  /// Reference to a component, stored by its name and resolved after the form is read.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Component(const wchar_t* Name, G Get, S Set = nullptr) {
    return ObjectKind(Name, TPropKind::Component, Get, Set);
  }
  /// Event (a TEvent) stored by the name of the root's published method it is bound to.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Event(const wchar_t* Name, G Get, S Set = nullptr) {
    using V = detail::GetterResult<T, G>;
    TPropInfo& p = Add(Name, TPropKind::Event);
    p.EventType = typeid(V);
    p.GetEvent = [Get](TObject* o) { return std::any(V(std::invoke(Get, static_cast<T*>(o)))); };
    p.EventAssigned = [Get](TObject* o) { return std::invoke(Get, static_cast<T*>(o)).Assigned(); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetEvent = [Set](TObject* o, const std::any& v) {
        detail::Assign(static_cast<T*>(o), Set, v.has_value() ? std::any_cast<const V&>(v) : V());
      };
    return TPropBuilder<T>(p);
  }
  /// Binary data (TBytes); empty data is not stored.
  template <class G, class S = std::nullptr_t>
  TPropBuilder<T> Binary(const wchar_t* Name, G Get, S Set = nullptr) {
    TPropInfo& p = Add(Name, TPropKind::Binary);
    p.GetBytes = [Get](TObject* o) { return TBytes(std::invoke(Get, static_cast<T*>(o))); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetBytes = [Set](TObject* o, const TBytes& v) {
        detail::Assign(static_cast<T*>(o), Set, v);
      };
    return TPropBuilder<T>(p);
  }

  /// Published method: the target of events stored by its name.
  template <class... Args>
  void Method(const wchar_t* Name, void (T::*M)(Args...)) {
    using E = TEvent<Args...>;
    TMethodInfo m{Name, typeid(E), {}, {}};
    m.Make = [M](TObject* o) { return std::any(E(static_cast<T*>(o), M)); };
    m.Same = [](const std::any& a, const std::any& b) {
      return std::any_cast<const E&>(a) == std::any_cast<const E&>(b);
    };
    FInfo.OwnMethods.push_back(std::move(m));
  }
  /// Published field of a root, bound to the owned component named Name when read.
  template <class F>
  void Field(const wchar_t* Name, F* T::*Member) {
    FInfo.OwnFields.push_back(TFieldInfo{Name, [Member](TObject* o, vcl::TComponent* c) {
                                           F* f = dynamic_cast<F*>(c);
                                           if (c && !f) return false;
                                           static_cast<T*>(o)->*Member = f;
                                           return true;
                                         }});
  }

 private:
  TPropInfo& Add(const wchar_t* Name, TPropKind Kind) {
    FInfo.OwnProperties.emplace_back();
    TPropInfo& p = FInfo.OwnProperties.back();
    p.Name = Name;
    p.Kind = Kind;
    return p;
  }
  template <class G, class S>
  TPropBuilder<T> Ordinal(const wchar_t* Name, TPropKind Kind, G Get, S Set) {
    using V = detail::GetterResult<T, G>;
    TPropInfo& p = Add(Name, Kind);
    p.GetOrd = [Get](TObject* o) {
      return static_cast<std::int64_t>(std::invoke(Get, static_cast<T*>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetOrd = [Set](TObject* o, std::int64_t v) {
        detail::Assign(static_cast<T*>(o), Set, static_cast<V>(v));
      };
    return TPropBuilder<T>(p);
  }
  template <class G, class S>
  TPropBuilder<T> ObjectKind(const wchar_t* Name, TPropKind Kind, G Get, S Set) {
    using P = detail::GetterResult<T, G>;  // pointer type
    using C = std::remove_pointer_t<P>;
    TPropInfo& p = Add(Name, Kind);
    p.GetObj = [Get](TObject* o) -> TObject* {
      return const_cast<std::remove_const_t<C>*>(std::invoke(Get, static_cast<T*>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetObj = [Set, PropName = p.Name](TObject* o, TObject* v) {
        auto* c = dynamic_cast<std::remove_const_t<C>*>(v);
        if (v && !c) detail::RaiseInvalidCast(v, PropName);
        detail::Assign(static_cast<T*>(o), Set, c);
      };
    return TPropBuilder<T>(p);
  }

  TClassInfo& FInfo;
};

namespace detail {

/// Builds and registers T's class information (used by KW_REGISTER_CLASS).
template <class T, class Base>
TClassRegistration RegisterPublished(const char* AName) {
  auto info = std::make_unique<TClassInfo>(UnqualifiedName(AName), typeid(T), typeid(Base));
  if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T>)
    info->Factory = [](TComponent* AOwner) -> TComponent* { return TComponent::New<T>(AOwner); };
  if constexpr (requires(TPublisher<T> & p) { T::Publish(p); }) {
    info->Publish = [](TClassInfo& self) {
      TPublisher<T> publisher(self);
      T::Publish(publisher);
    };
  }
  return TClassRegistration(AddClassInfo(std::move(info)));
}

}  // namespace detail

template <class T>
const TClassInfo* ClassOf() {
  const TClassInfo* info = GetClassInfo(typeid(T));
  if (!info) detail::RaiseClassNotFound(detail::TypeName(typeid(T)));
  return info;
}

// ---- Property access by name. Unknown names raise EPropertyError "Unknown property
// ---- 'X' of class Y"; the wrong kind raises EPropertyError too; a property without
// ---- setter raises EPropReadOnly.

/// Property of Instance's class by name (case-insensitive), or null.
const TPropInfo* GetPropInfo(const TObject* Instance, const String& PropName);
/// Like GetPropInfo, but raises EPropertyError naming property and class when absent.
const TPropInfo& FindPropInfo(const TObject* Instance, const String& PropName);
bool IsPublishedProp(const TObject* Instance, const String& PropName);
/// Whether a form file stores Prop of Instance: stored rule and default rule.
bool IsStoredProp(TObject* Instance, const TPropInfo& Prop);

/// Boolean, Integer, Enum, Set (mask) and Char as integers.
std::int64_t GetOrdProp(TObject* Instance, const String& PropName);
void SetOrdProp(TObject* Instance, const String& PropName, std::int64_t Value);
/// Enum as its element name, Boolean as True/False.
String GetEnumProp(TObject* Instance, const String& PropName);
void SetEnumProp(TObject* Instance, const String& PropName, const String& Value);
/// Set as "[a, b]" (with or without brackets when set).
String GetSetProp(TObject* Instance, const String& PropName);
void SetSetProp(TObject* Instance, const String& PropName, const String& Value);
double GetFloatProp(TObject* Instance, const String& PropName);
void SetFloatProp(TObject* Instance, const String& PropName, double Value);
/// String, and Char as a one-character string.
String GetStrProp(TObject* Instance, const String& PropName);
void SetStrProp(TObject* Instance, const String& PropName, const String& Value);
/// Object, Strings, Collection and Component properties.
TObject* GetObjectProp(TObject* Instance, const String& PropName);
void SetObjectProp(TObject* Instance, const String& PropName, TObject* Value);
TBytes GetBinaryProp(TObject* Instance, const String& PropName);
void SetBinaryProp(TObject* Instance, const String& PropName, const TBytes& Value);
/// Binds the event property to Root's published method MethodName (empty clears it);
/// raises EMethodNotFound when Root publishes no such method of the event's type.
void SetMethodProp(TObject* Instance, const String& PropName, TObject* Root,
                   const String& MethodName);
/// Name of Root's published method the event is bound to; empty when unassigned or bound
/// to anything else.
String GetMethodProp(TObject* Instance, const String& PropName, TObject* Root);

/// Set text "[a, b]" of Mask over Names; elements without a name are left out.
String SetToString(const std::vector<String>& Names, std::uint64_t Mask);
/// Mask of "[a, b]" or "a,b"; raises EPropertyError naming an unknown element.
std::uint64_t StringToSet(const std::vector<String>& Names, const String& Value);

}  // namespace kwlog::vcl

#define KW_CLASS_CAT2(a, b) a##b
#define KW_CLASS_CAT(a, b) KW_CLASS_CAT2(a, b)
/// Registers class T (derived from BASE) with its published table; put it in T's .cpp.
#define KW_REGISTER_CLASS(T, BASE)                                    \
  static const ::kwlog::vcl::detail::TClassRegistration KW_CLASS_CAT( \
      kwClassRegistered_, __COUNTER__){::kwlog::vcl::detail::RegisterPublished<T, BASE>(#T)};
