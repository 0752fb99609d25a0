// Writing a component tree through its published properties into the form tree.
#include <unordered_map>

#include "platform/classes/Collection.h"
#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/filer/FormCodec.h"
#include "platform/filer/FormFile.h"

namespace kwlog::vcl {

namespace {

/// Nested objects deeper than this are taken for a cycle.
constexpr int kMaxNesting = 32;

// Turns a missing class info into an exception, so callers can hold the result as a reference
// without a null test.
const TClassInfo& RequireInfo(const TObject* Instance) {
  const TClassInfo* info = GetClassInfo(Instance);
  if (!info) detail::RaiseClassNotFound(Instance->ClassName());
  return *info;
}

TFormValue MakeValue(TValueType Type) {
  TFormValue v;
  v.Type = Type;
  return v;
}

// The tag is vaInt32 whatever the size of the number; the number itself is kept in full in Int.
TFormValue IntValue(std::int64_t Value) {
  TFormValue v = MakeValue(vaInt32);
  v.Int = Value;
  return v;
}

TFormValue IdentValue(const String& Name) {
  TFormValue v = MakeValue(vaIdent);
  v.Str = Name;
  return v;
}

TFormValue StrValue(const String& S) {
  TFormValue v = MakeValue(StringValueType(S));
  v.Str = S;
  return v;
}

// One writer serves one root: the constructor sorts the owned components by container, then Write
// walks down from the root, with Node recursing over children and Properties over nested objects.
// It holds plain pointers and owns none of the components, so the component tree must not change
// between construction and the end of Write.
class TComponentWriter {
 public:
  // A root without class info raises here, before csWriting is touched. Each list keeps the order
  // of Root's Components, so siblings are written in that order.
  explicit TComponentWriter(TComponent* Root) : FRoot(Root), FRootInfo(RequireInfo(Root)) {
    for (int i = 0; i < Root->ComponentCount(); ++i) {
      TComponent* c = Root->Components(i);
      FChildren[ContainerOf(c)].push_back(c);
    }
  }

  TFormObject Write() {
    // The earlier state of csWriting is put back on both ways out, so a caller that had already
    // set it still finds it set.
    bool writing = FRoot->ComponentState().Contains(csWriting);
    FRoot->SetComponentState(csWriting, true);
    try {
      TFormObject root = Node(FRoot);
      FRoot->SetComponentState(csWriting, writing);
      return root;
    } catch (...) {
      FRoot->SetComponentState(csWriting, writing);
      throw;
    }
  }

 private:
  /// A component is written inside its parent component when the root owns that parent.
  TComponent* ContainerOf(TComponent* C) const {
    TComponent* p = C->GetParentComponent();
    // A component whose parent is missing or has another owner falls back to the root. Filed under
    // that foreign parent, it would sit in a list that Node never looks up.
    return p && p != C && p->Owner() == FRoot ? p : FRoot;
  }

  TFormObject Node(TComponent* C) {
    TFormObject o;
    o.ClassName = RequireInfo(C).Name();
    o.Name = C->Name();
    Properties(C, String(), o.Properties, 0);
    // Uses find rather than operator[], so a component without children adds no entry to the map
    // while lists further up are still being iterated.
    auto it = FChildren.find(C);
    if (it != FChildren.end())
      for (TComponent* child : it->second) o.Children.push_back(Node(child));
    return o;
  }

  // Flattens nested objects into dotted names: for an object property Font, its property Size is
  // appended to Out as Font.Size. Depth grows by one for each object entered.
  void Properties(TObject* Instance, const String& Prefix, std::vector<TFormProperty>& Out,
                  int Depth) {
    if (Depth > kMaxNesting)
      throw EWriteError(L"Nested objects too deep at " + Prefix + L" (a cycle?)");
    for (const TPropInfo* p : RequireInfo(Instance).Properties()) {
      if (!IsStoredProp(Instance, *p)) continue;
      String name = Prefix + p->Name;
      // An object gets no entry of its own, only its stored properties do; one with nothing stored
      // leaves no trace in Out.
      if (p->Kind == TPropKind::Object) {
        Properties(p->GetObj(Instance), name + L".", Out, Depth + 1);
        continue;
      }
      // The lines of a string list go under a name of their own: a property Lines is stored as
      // Lines.Strings.
      if (p->Kind == TPropKind::Strings) name += L".Strings";
      TFormValue v;
      if (Value(Instance, *p, v)) Out.push_back(TFormProperty{name, std::move(v), 0});
    }
  }

  /// The stored value of Prop; false when there is nothing to store.
  bool Value(TObject* Instance, const TPropInfo& Prop, TFormValue& V) {
    switch (Prop.Kind) {
      case TPropKind::Boolean:
        V = MakeValue(Prop.GetOrd(Instance) ? vaTrue : vaFalse);
        break;
      case TPropKind::Integer:
        V = Integer(Prop, Prop.GetOrd(Instance));
        break;
      case TPropKind::Enum: {
        std::int64_t ord = Prop.GetOrd(Instance);
        // An ordinal without a name is stored as a number instead of indexing past Names: with
        // three names, 2 gives the last name and 3 gives the integer 3.
        bool named = ord >= 0 && ord < static_cast<std::int64_t>(Prop.Names.size());
        V = named ? IdentValue(Prop.Names[ord]) : IntValue(ord);
        break;
      }
      case TPropKind::Set:
        V = Set(Prop, static_cast<std::uint64_t>(Prop.GetOrd(Instance)));
        break;
      case TPropKind::Float:
        V = MakeValue(Prop.Single ? vaSingle : vaExtended);
        V.Float = Prop.GetFloat(Instance);
        break;
      case TPropKind::String:
        V = StrValue(Prop.GetStr(Instance));
        break;
      case TPropKind::Char:
        V = StrValue(String(1, static_cast<wchar_t>(Prop.GetOrd(Instance))));
        break;
      case TPropKind::Strings:
        V = Strings(dynamic_cast<TStrings*>(Prop.GetObj(Instance)));
        break;
      case TPropKind::Collection:
        V = Collection(dynamic_cast<TCollection*>(Prop.GetObj(Instance)));
        break;
      case TPropKind::Component: {
        String name = ReferenceName(dynamic_cast<TComponent*>(Prop.GetObj(Instance)));
        // Returning false leaves the property out altogether; this covers a null reference and a
        // component without a name.
        if (name.empty()) return false;
        V = IdentValue(name);
        break;
      }
      case TPropKind::Event: {
        // The handler is looked up in the class of the root, also when Instance is a child or a
        // nested object, because FRoot is the object whose methods the form names.
        String name = FRootInfo.MethodName(FRoot, Prop.GetEvent(Instance), Prop.EventType);
        if (name.empty()) return false;
        V = IdentValue(name);
        break;
      }
      case TPropKind::Binary:
        V = MakeValue(vaBinary);
        V.Bytes = Prop.GetBytes(Instance);
        break;
      case TPropKind::Object:
        return false;
    }
    return true;
  }

  // Prefers a symbolic name; when several entries share the value, the first one in the map wins.
  static TFormValue Integer(const TPropInfo& Prop, std::int64_t Value) {
    if (Prop.IdentMap)
      for (const TIdentMapEntry& e : *Prop.IdentMap)
        if (e.Value == Value) return IdentValue(e.Name);
    return IntValue(Value);
  }
  static TFormValue Set(const TPropInfo& Prop, std::uint64_t Mask) {
    TFormValue v = MakeValue(vaSet);
    // Bit i stands for Names[i]: with names A, B and C, mask 5 gives [A, C]. The bound of 64 keeps
    // the shift within the width of Mask.
    for (std::size_t i = 0; i < Prop.Names.size() && i < 64; ++i)
      if ((Mask >> i) & 1U) v.Idents.push_back(Prop.Names[i]);
    return v;
  }
  static TFormValue Strings(TStrings* List) {
    TFormValue v = MakeValue(vaList);
    for (int i = 0; i < List->Count(); ++i) v.Items.push_back(StrValue(List->Get(i)));
    return v;
  }
  TFormValue Collection(TCollection* Items) {
    TFormValue v = MakeValue(vaCollection);
    for (int i = 0; i < Items->Count(); ++i) {
      TFormItem item;
      if (Items->StoresItemClass())
        item.Properties.push_back({ItemClassValueName, IdentValue(Items->Items(i)->ClassName())});
      // The empty prefix makes property names relative to the item, since each item carries its
      // own property list.
      Properties(Items->Items(i), String(), item.Properties, 0);
      v.Collection.push_back(std::move(item));
    }
    return v;
  }
  /// Name a reference is stored as: own components by name, the root as Owner, another
  /// root's components qualified with that root's name; empty when it cannot be named.
  String ReferenceName(TComponent* C) const {
    if (!C) return String();
    // Tested before the name, so even a root without a name can be referred to.
    if (C == FRoot) return L"Owner";
    if (C->Name().empty()) return String();
    if (C->Owner() == FRoot) return C->Name();
    if (C->Owner() && !C->Owner()->Name().empty()) return C->Owner()->Name() + L"." + C->Name();
    // Reached when C has no owner or its owner has no name, as with another top-level component:
    // DataModule1 becomes DataModule1.Owner.
    return C->Name() + L".Owner";
  }

  TComponent* FRoot;
  const TClassInfo& FRootInfo;
  std::unordered_map<TComponent*, std::vector<TComponent*>> FChildren;
};

}  // namespace

std::string ComponentToBinary(TComponent* Root) {
  return WriteBinaryForm(TComponentWriter(Root).Write());
}

std::string ComponentToText(TComponent* Root) {
  return WriteTextForm(TComponentWriter(Root).Write());
}

void WriteComponent(TStream* Stream, TComponent* Root, TFormFormat Format) {
  // The whole form is built in memory first, so an exception while reading properties or encoding
  // leaves the stream untouched.
  std::string data =
      Format == TFormFormat::Binary ? ComponentToBinary(Root) : ComponentToText(Root);
  Stream->WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
}

}  // namespace kwlog::vcl
