/*
 * Reads and writes properties of live objects by name, using descriptors that hold accessor
 * functions. The accessors look up the descriptor through the object's class information, check
 * its kind with Expect, and in setters check for a setter before calling it. TClassInfo fills its
 * tables on first use and merges the parent's properties with its own, while methods and fields
 * are found by climbing the parent chain. Events are stored by method name, resolved against a
 * root object rather than the object that has the property. Sets are converted to and from a
 * bracketed list of names.
 */
#include "platform/classes/Published.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Collection.h"
#include "platform/classes/StringList.h"

namespace kwlog::vcl {

namespace {

bool SameText(const String& a, const String& b) { return UpperCase(a) == UpperCase(b); }

[[noreturn]] void RaiseWrongKind(const TObject* Instance, const TPropInfo& Prop) {
  throw EPropertyError(L"Property '" + Prop.Name + L"' of class " + Instance->ClassName() +
                       L" is not of that kind");
}

// Raises EPropertyError both for an unknown name and for a kind outside Kinds, so callers can use
// the accessor that belongs to those kinds without testing the kind again.
const TPropInfo& Expect(const TObject* Instance, const String& PropName,
                        std::initializer_list<TPropKind> Kinds) {
  const TPropInfo& p = FindPropInfo(Instance, PropName);
  for (TPropKind k : Kinds)
    if (p.Kind == k) return p;
  RaiseWrongKind(Instance, p);
}

// Takes the setter itself because each kind keeps its own; an empty one marks the property
// read-only.
template <class F>
void CheckWritable(const TObject* Instance, const TPropInfo& Prop, const F& Setter) {
  if (!Setter)
    throw EPropReadOnly(L"Property '" + Prop.Name + L"' of class " + Instance->ClassName() +
                        L" is read-only");
}

int EnumIndex(const TPropInfo& Prop, const String& Value) {
  for (std::size_t i = 0; i < Prop.Names.size(); ++i)
    if (SameText(Prop.Names[i], Value)) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool TPropInfo::Writable() const {
  switch (Kind) {
    case TPropKind::Float:
      return static_cast<bool>(SetFloat);
    case TPropKind::String:
      return static_cast<bool>(SetStr);
    case TPropKind::Object:
    // These kinds count as writable without looking at SetObj. SetObjectProp still raises
    // EPropReadOnly for them when SetObj is empty, so a true result here does not promise that the
    // object can be replaced.
    case TPropKind::Strings:
    case TPropKind::Collection:
      return true;
    case TPropKind::Component:
      return static_cast<bool>(SetObj);
    case TPropKind::Event:
      return static_cast<bool>(SetEvent);
    case TPropKind::Binary:
      return static_cast<bool>(SetBytes);
    // The remaining kinds, such as Boolean, Enum and Set, share the ordinal setter.
    default:
      return static_cast<bool>(SetOrd);
  }
}

TClassInfo::TClassInfo(String AName, std::type_index AType, std::type_index AParentType)
    : FName(std::move(AName)), FType(AType), FParentType(AParentType) {}

const TClassInfo* TClassInfo::Parent() const {
  if (!FParentResolved) {
    FParent = FParentType == FType ? nullptr : GetClassInfo(FParentType);
    // A failed lookup is final only when the declared parent is TObject. Any other miss is tried
    // again on the next call, so a parent that becomes known later is still found.
    FParentResolved = FParent != nullptr || FParentType == typeid(TObject);
  }
  return FParent;
}

// A class counts as inheriting from itself. Classes are compared by address, so this needs one
// TClassInfo object per class.
bool TClassInfo::InheritsFrom(const TClassInfo* AClass) const {
  for (const TClassInfo* c = this; c; c = c->Parent())
    if (c == AClass) return true;
  return false;
}

TComponent* TClassInfo::Create(TComponent* AOwner) const {
  if (!Factory) throw EClassNotFound(L"Class " + FName + L" is not a component class");
  return Factory(AOwner);
}

const TClassInfo& TClassInfo::Published() const {
  if (!FPublished) {
    // Set before Publish runs, so that a call back into Published while the tables are being
    // filled returns instead of recursing.
    FPublished = true;
    if (Publish) Publish(const_cast<TClassInfo&>(*this));
  }
  return *this;
}

// Starts from the parent's merged list, so inherited properties come first. A property declared
// again replaces the inherited entry in its old position: parent A, B and own B, C give A, own B,
// C. The result points into OwnProperties, whose entries must therefore stay where they are once
// this has run.
const std::vector<const TPropInfo*>& TClassInfo::Properties() const {
  if (FPropertiesBuilt) return FAllProperties;
  std::vector<const TPropInfo*> all;
  if (const TClassInfo* parent = Parent()) all = parent->Properties();
  for (const TPropInfo& own : Published().OwnProperties) {
    auto same = std::find_if(all.begin(), all.end(),
                             [&](const TPropInfo* p) { return SameText(p->Name, own.Name); });
    if (same != all.end())
      *same = &own;
    else
      all.push_back(&own);
  }
  // The list is built in a local and stored only when complete, so an exception on the way leaves
  // the cache unbuilt.
  FAllProperties = std::move(all);
  FPropertiesBuilt = true;
  return FAllProperties;
}

const TPropInfo* TClassInfo::FindProperty(const String& AName) const {
  for (const TPropInfo* p : Properties())
    if (SameText(p->Name, AName)) return p;
  return nullptr;
}

// Climbs from this class towards the root, so a method published again in a derived class hides
// the parent's.
const TMethodInfo* TClassInfo::FindMethod(const String& AName) const {
  for (const TClassInfo* c = this; c; c = c->Parent())
    for (const TMethodInfo& m : c->Published().OwnMethods)
      if (SameText(m.Name, AName)) return &m;
  return nullptr;
}

// The reverse of FindMethod. An event carries no name, so each published method of the same event
// type is bound to Instance and compared with Event until one matches. The type is tested first,
// so Same is not asked to compare different event types. No match gives an empty string.
String TClassInfo::MethodName(TObject* Instance, const std::any& Event,
                              std::type_index EventType) const {
  for (const TClassInfo* c = this; c; c = c->Parent())
    for (const TMethodInfo& m : c->Published().OwnMethods)
      if (m.EventType == EventType && m.Same(m.Make(Instance), Event)) return m.Name;
  return String();
}

const TFieldInfo* TClassInfo::FindField(const String& AName) const {
  for (const TClassInfo* c = this; c; c = c->Parent())
    for (const TFieldInfo& f : c->Published().OwnFields)
      if (SameText(f.Name, AName)) return &f;
  return nullptr;
}

// Drops only what depends on other classes, the parent link and the merged property list, and both
// are resolved again on next use. The class's own published tables stay, since FPublished is not
// reset.
void TClassInfo::ForgetResolved() const {
  FParent = nullptr;
  FParentResolved = false;
  FAllProperties.clear();
  FPropertiesBuilt = false;
}

namespace detail {

void RaiseInvalidCast(const TObject* Value, const String& PropName) {
  throw EInvalidCast(L"Invalid class " + String(Value->ClassName()) + L" for property '" +
                     PropName + L"'");
}

}  // namespace detail

// Returns null both for a class without registered information and for an unknown property;
// FindPropInfo turns either into an exception.
const TPropInfo* GetPropInfo(const TObject* Instance, const String& PropName) {
  const TClassInfo* info = GetClassInfo(Instance);
  return info ? info->FindProperty(PropName) : nullptr;
}

const TPropInfo& FindPropInfo(const TObject* Instance, const String& PropName) {
  const TPropInfo* p = GetPropInfo(Instance, PropName);
  if (!p)
    throw EPropertyError(L"Unknown property '" + PropName + L"' of class " + Instance->ClassName());
  return *p;
}

bool IsPublishedProp(const TObject* Instance, const String& PropName) {
  return GetPropInfo(Instance, PropName) != nullptr;
}

bool IsStoredProp(TObject* Instance, const TPropInfo& Prop) {
  // StoredFn can only veto. When it returns true, the value must still pass the test for its kind
  // below.
  if (Prop.StoredFn && !Prop.StoredFn(Instance)) return false;
  switch (Prop.Kind) {
    case TPropKind::Float:
      // Without a declared default the value is always stored. The comparison is exact, with no
      // tolerance for rounding.
      return !Prop.HasDefault || Prop.GetFloat(Instance) != Prop.FloatDefault;
    case TPropKind::String:
      // An empty string is left out whatever HasDefault says; only ordinals and floats consult a
      // default.
      return !Prop.GetStr(Instance).empty();
    case TPropKind::Strings: {
      // A null object, or one of another class, makes the cast yield null and counts as not
      // stored.
      auto* list = dynamic_cast<TStrings*>(Prop.GetObj(Instance));
      return list && list->Count() > 0;
    }
    case TPropKind::Collection: {
      auto* items = dynamic_cast<TCollection*>(Prop.GetObj(Instance));
      return items && items->Count() > 0;
    }
    case TPropKind::Object:
    case TPropKind::Component:
      return Prop.GetObj(Instance) != nullptr;
    case TPropKind::Event:
      return Prop.EventAssigned(Instance);
    case TPropKind::Binary:
      return !Prop.GetBytes(Instance).empty();
    default:
      return !Prop.HasDefault || Prop.GetOrd(Instance) != Prop.OrdDefault;
  }
}

std::int64_t GetOrdProp(TObject* Instance, const String& PropName) {
  using enum TPropKind;
  return Expect(Instance, PropName, {Boolean, Integer, Enum, Set, Char}).GetOrd(Instance);
}

void SetOrdProp(TObject* Instance, const String& PropName, std::int64_t Value) {
  using enum TPropKind;
  const TPropInfo& p = Expect(Instance, PropName, {Boolean, Integer, Enum, Set, Char});
  CheckWritable(Instance, p, p.SetOrd);
  p.SetOrd(Instance, Value);
}

String GetEnumProp(TObject* Instance, const String& PropName) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Enum, TPropKind::Boolean});
  std::int64_t v = p.GetOrd(Instance);
  if (p.Kind == TPropKind::Boolean) return v ? L"True" : L"False";
  // An ordinal with no name is returned as digits: with three names, 1 gives the second name and 5
  // gives "5".
  return v >= 0 && v < static_cast<std::int64_t>(p.Names.size()) ? p.Names[v] : IntToStr(v);
}

void SetEnumProp(TObject* Instance, const String& PropName, const String& Value) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Enum, TPropKind::Boolean});
  CheckWritable(Instance, p, p.SetOrd);
  // Both kinds end as an ordinal, with -1 for text that matches no name, so one test below rejects
  // either. Case is ignored, so "true" gives 1.
  int index = p.Kind == TPropKind::Boolean ? (SameText(Value, L"True")    ? 1
                                              : SameText(Value, L"False") ? 0
                                                                          : -1)
                                           : EnumIndex(p, Value);
  if (index < 0)
    throw EPropertyError(L"Invalid value '" + Value + L"' for property '" + p.Name + L"'");
  p.SetOrd(Instance, index);
}

String GetSetProp(TObject* Instance, const String& PropName) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Set});
  return SetToString(p.Names, static_cast<std::uint64_t>(p.GetOrd(Instance)));
}

void SetSetProp(TObject* Instance, const String& PropName, const String& Value) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Set});
  CheckWritable(Instance, p, p.SetOrd);
  p.SetOrd(Instance, static_cast<std::int64_t>(StringToSet(p.Names, Value)));
}

double GetFloatProp(TObject* Instance, const String& PropName) {
  return Expect(Instance, PropName, {TPropKind::Float}).GetFloat(Instance);
}

void SetFloatProp(TObject* Instance, const String& PropName, double Value) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Float});
  CheckWritable(Instance, p, p.SetFloat);
  p.SetFloat(Instance, Value);
}

String GetStrProp(TObject* Instance, const String& PropName) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::String, TPropKind::Char});
  if (p.Kind == TPropKind::String) return p.GetStr(Instance);
  // A Char property reads as a string of exactly one character, even when its ordinal is 0.
  return String(1, static_cast<wchar_t>(p.GetOrd(Instance)));
}

void SetStrProp(TObject* Instance, const String& PropName, const String& Value) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::String, TPropKind::Char});
  if (p.Kind == TPropKind::String) {
    CheckWritable(Instance, p, p.SetStr);
    p.SetStr(Instance, Value);
    return;
  }
  CheckWritable(Instance, p, p.SetOrd);
  // A Char takes at most one character: "A" stores 65, an empty string stores 0, and "AB" raises.
  if (Value.size() > 1)
    throw EPropertyError(L"Invalid value '" + Value + L"' for property '" + p.Name + L"'");
  p.SetOrd(Instance, Value.empty() ? 0 : Value[0]);
}

TObject* GetObjectProp(TObject* Instance, const String& PropName) {
  using enum TPropKind;
  return Expect(Instance, PropName, {Object, Strings, Collection, Component}).GetObj(Instance);
}

void SetObjectProp(TObject* Instance, const String& PropName, TObject* Value) {
  using enum TPropKind;
  const TPropInfo& p = Expect(Instance, PropName, {Object, Strings, Collection, Component});
  CheckWritable(Instance, p, p.SetObj);
  p.SetObj(Instance, Value);
}

TBytes GetBinaryProp(TObject* Instance, const String& PropName) {
  return Expect(Instance, PropName, {TPropKind::Binary}).GetBytes(Instance);
}

void SetBinaryProp(TObject* Instance, const String& PropName, const TBytes& Value) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Binary});
  CheckWritable(Instance, p, p.SetBytes);
  p.SetBytes(Instance, Value);
}

void SetMethodProp(TObject* Instance, const String& PropName, TObject* Root,
                   const String& MethodName) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Event});
  CheckWritable(Instance, p, p.SetEvent);
  // An empty name clears the event: the setter receives an empty std::any. This comes before the
  // lookup, so Root is not needed for it.
  if (MethodName.empty()) {
    p.SetEvent(Instance, std::any());
    return;
  }
  const TClassInfo* info = GetClassInfo(Root);
  const TMethodInfo* m = info ? info->FindMethod(MethodName) : nullptr;
  // A method of the right name but another event type is reported as not found, because the setter
  // must get an event of the property's own type.
  if (!m || m->EventType != p.EventType)
    throw EMethodNotFound(L"Method '" + MethodName + L"' not found in class " +
                          (Root ? Root->ClassName() : L"(none)") + L" for property '" + p.Name +
                          L"'");
  p.SetEvent(Instance, m->Make(Root));
}

String GetMethodProp(TObject* Instance, const String& PropName, TObject* Root) {
  const TPropInfo& p = Expect(Instance, PropName, {TPropKind::Event});
  const TClassInfo* info = GetClassInfo(Root);
  // An unassigned event and one that matches no published method of Root both give an empty
  // string.
  if (!info || !p.EventAssigned(Instance)) return String();
  return info->MethodName(Root, p.GetEvent(Instance), p.EventType);
}

// Writes names in bit order: with names A, B, C, mask 5 gives "[A, C]" and mask 0 gives "[]". Bits
// beyond the list of names are dropped, and the limit of 64 keeps the shift within the width of
// the mask.
String SetToString(const std::vector<String>& Names, std::uint64_t Mask) {
  String s = L"[";
  for (std::size_t i = 0; i < Names.size() && i < 64; ++i) {
    if (!((Mask >> i) & 1U)) continue;
    // A length above 1 means a name already follows the bracket, so a separator is due.
    if (s.size() > 1) s += L", ";
    s += Names[i];
  }
  return s + L"]";
}

// Accepts the list with or without brackets, in any order and case. With names A, B, C, the text
// "[c, A]" sets bits 2 and 0 and returns 5. Repeated names set the same bit, empty items are
// skipped, and an unknown name raises EPropertyError.
std::uint64_t StringToSet(const std::vector<String>& Names, const String& Value) {
  String text = Trim(Value);
  if (!text.empty() && text.front() == L'[' && text.back() == L']')
    text = text.substr(1, text.size() - 2);
  std::uint64_t mask = 0;
  std::size_t start = 0;
  // Equality is allowed because start equals the size after a trailing comma. For "A," the second
  // pass starts at 2, takes an empty item, finds no comma and stops.
  while (start <= text.size()) {
    std::size_t comma = text.find(L',', start);
    String item = Trim(text.substr(start, comma == String::npos ? String::npos : comma - start));
    if (!item.empty()) {
      auto it = std::find_if(Names.begin(), Names.end(),
                             [&](const String& n) { return SameText(n, item); });
      if (it == Names.end()) throw EPropertyError(L"Invalid set element '" + item + L"'");
      mask |= std::uint64_t{1} << (it - Names.begin());
    }
    if (comma == String::npos) break;
    start = comma + 1;
  }
  return mask;
}

}  // namespace kwlog::vcl
