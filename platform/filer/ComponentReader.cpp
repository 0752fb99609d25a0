// Reading the form tree into components: creation through the classes, properties in
// file order, reference fixups after the whole tree, then Loaded in reading order.
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/filer/FormCodec.h"
#include "platform/filer/FormFile.h"

namespace kwlog::vcl {

namespace {

// Applies a parsed form tree to live components by way of the registered class and property
// information. The entry points at the end parse a string, stream or resource and hand the tree to
// TComponentReader::Read, which sets properties, creates or finds children and collects component
// references until the tree is complete. References into a root that is not loaded yet move to the
// shared Pending list, which AddGlobalRoot goes through again whenever a root finishes. If reading
// the tree or resolving its references fails, Undo takes the work back before the error leaves.
bool SameText(const String& a, const String& b) { return UpperCase(a) == UpperCase(b); }

/// A component reference waiting for its target.
struct TFixup {
  TObject* Instance;
  // Watches Instance, which may be destroyed while the fixup waits for another root; an expired
  // token means the pointer must not be used.
  std::weak_ptr<const void> Alive;
  const TPropInfo* Prop;
  String Target;
  // The site is kept as text, because the error may come up long after the property was read.
  String Where;
};

// Also used for ordinary components in the reader's lists; the token tells whether the pointer can
// still be followed.
struct TRootEntry {
  TComponent* Root;
  std::weak_ptr<const void> Alive;
};

/// Loaded roots and the qualified references that wait for a root not loaded yet.
struct TGlobals {
  std::vector<TRootEntry> Roots;
  std::vector<TFixup> Pending;
};

TGlobals& Globals() {
  // Built on first use, so a call during the start-up of another unit finds it ready.
  static TGlobals globals;
  return globals;
}

void PruneRoots() {
  auto& roots = Globals().Roots;
  // Has to run before code that follows the Root pointers of the list, as FindGlobalRoot does for
  // the names.
  std::erase_if(roots, [](const TRootEntry& e) { return e.Alive.expired(); });
}

/// Where an error happened, for messages: "Button1.Caption on line 12".
struct TSite {
  String Name;
  int Line;
  String Text() const { return Line > 0 ? Name + L" on line " + IntToStr(Line) : Name; }
};

[[noreturn]] void Fail(const TSite& Site, const String& Message) {
  throw EReadError(L"Error reading " + Site.Text() + L": " + Message);
}

/// Component by reference name relative to Root: Name, Owner, Root.Name, Other.Name.
/// Unknown is set when the name is qualified by a root that is not loaded.
TComponent* Resolve(TComponent* Root, const String& Target, bool& UnknownRoot) {
  UnknownRoot = false;
  std::size_t dot = Target.find(L'.');
  if (dot == String::npos) {
    if (SameText(Target, L"Owner")) return Root;
    TComponent* c = Root->FindComponent(Target);
    // An owned component wins over the root when both have the wanted name; the root's own name is
    // the last resort.
    return c || !SameText(Target, Root->Name()) ? c : Root;
  }
  // Only the first dot splits the name: "Form2.Panel1.Edit1" looks for "Panel1.Edit1" in Form2.
  String rootName = Target.substr(0, dot), name = Target.substr(dot + 1);
  TComponent* other = SameText(rootName, Root->Name()) ? Root : FindGlobalRoot(rootName);
  if (!other) {
    UnknownRoot = true;
    return nullptr;
  }
  // A null result with UnknownRoot false means that the root is there but the component is not;
  // ResolveFixups treats that as an error instead of waiting.
  return SameText(name, L"Owner") ? other : other->FindComponent(name);
}

void SetReference(const TFixup& F, TComponent* Target) {
  try {
    F.Prop->SetObj(F.Instance, Target);
  } catch (const EInvalidCast& e) {
    // References are set after the property loop has ended, so its handler can no longer add the
    // site; it is added here.
    throw EReadError(L"Error reading " + F.Where + L": " + e.Message());
  }
}

// Reads one tree into one root. The lists record what was done so that Read can finish it or Undo
// can reverse it, and they are not cleared, so each read takes a new reader.
class TComponentReader {
 public:
  explicit TComponentReader(TComponent* Root) : FRoot(Root), FRootInfo(GetClassInfo(Root)) {
    // The root's class information is needed throughout, since fields and event methods are looked
    // up there even for deeply nested components.
    if (!FRootInfo) detail::RaiseClassNotFound(Root->ClassName());
  }

  void Read(const TFormObject& Node) {
    try {
      FRoot->SetComponentState(csLoading, true);
      FRoot->SetComponentState(csReading, true);
      // A root that already has a name keeps it; the stored name only fills an empty one.
      if (FRoot->Name().empty() && !Node.Name.empty()) FRoot->SetName(Node.Name);
      // Entered before the children, as each component is before its own, so Loaded reaches a
      // container ahead of its contents.
      FLoaded.push_back({FRoot, FRoot->AliveToken()});
      Properties(FRoot, Node.Properties, NameOf(FRoot));
      for (const TFormObject& child : Node.Children) Child(child, FRoot);
      FRoot->SetComponentState(csReading, false);
      // The whole tree exists by now, so a property may refer to a component that comes later in
      // the file.
      ResolveFixups();
    } catch (...) {
      Undo();
      throw;
    }
    // Registering comes before the Loaded calls, so code that runs in Loaded can already find this
    // root by name.
    AddGlobalRoot(FRoot);
    for (const TRootEntry& e : FLoaded)
      if (!e.Alive.expired()) e.Root->Loaded();
  }

 private:
  static String NameOf(TComponent* C) { return C->Name().empty() ? C->ClassName() : C->Name(); }

  void Child(const TFormObject& Node, TComponent* Container) {
    TSite site{Node.Name.empty() ? Node.ClassName : Node.Name, Node.Line};
    const TClassInfo* cls = FindClass(Node.ClassName);
    // Inherited and inline nodes describe a component that may already exist in the root. An
    // inherited one must be found; an inline one is created when it is missing.
    TComponent* c =
        Node.Flags & (ffInherited | ffInline) ? FRoot->FindComponent(Node.Name) : nullptr;
    if (!c && (Node.Flags & ffInherited)) Fail(site, L"Ancestor component not found");
    if (!c) {
      if (!cls->IsComponent()) Fail(site, L"Class " + cls->Name() + L" is not a component class");
      // The root owns the component at whatever depth it sits, while Container becomes its parent.
      // That is why lookups by name go through FRoot.
      c = cls->Create(FRoot);
      // Recorded at once, so that Undo frees it even if the very next step throws.
      FCreated.push_back({c, c->AliveToken()});
    }
    c->SetComponentState(csLoading, true);
    c->SetComponentState(csReading, true);
    // The name must be set before BindField, which finds the field by it.
    if (!Node.Name.empty()) c->SetName(Node.Name);
    BindField(c, site);
    FLoaded.push_back({c, c->AliveToken()});
    // The parent is set before the properties, so their setters run on a component that already
    // has its container.
    c->SetParentComponent(Container);
    Properties(c, Node.Properties, NameOf(c));
    for (const TFormObject& child : Node.Children) Child(child, c);
    c->SetComponentState(csReading, false);
  }

  void BindField(TComponent* C, const TSite& Site) {
    if (C->Name().empty()) return;
    const TFieldInfo* field = FRootInfo->FindField(C->Name());
    if (field && !field->Bind(FRoot, C))
      Fail(Site, L"Invalid class " + String(C->ClassName()) + L" for field " + C->Name() + L" of " +
                     FRootInfo->Name());
    // Noted only after a successful bind; Undo sets exactly these fields back to null.
    if (field) FBound.push_back(field);
  }

  void Properties(TObject* Instance, const std::vector<TFormProperty>& Props, const String& Owner) {
    for (const TFormProperty& p : Props) {
      TSite site{Owner + L"." + p.Name, p.Line};
      try {
        Property(Instance, p.Name, p.Value, site);
      } catch (const EFilerError&) {
        // An error from a nested level already names its own, more exact site. Other exceptions,
        // such as those a property setter raises, get the site added below.
        throw;
      } catch (const Exception& e) {
        Fail(site, e.Message());
      }
    }
  }

  // Follows a dotted name one part at a time. For "Font.Size" it finds Font, fetches the object it
  // holds and calls itself with "Size" on that object's class; Site keeps the full name for
  // messages.
  void Property(TObject* Instance, const String& Name, const TFormValue& V, const TSite& Site) {
    const TClassInfo* info = GetClassInfo(Instance);
    if (!info) Fail(Site, L"Class " + String(Instance->ClassName()) + L" is not registered");
    std::size_t dot = Name.find(L'.');
    String head = Name.substr(0, dot);
    const TPropInfo* p = info->FindProperty(head);
    if (!p) Fail(Site, L"Property " + head + L" does not exist in class " + info->Name());
    if (dot == String::npos) return Assign(Instance, *p, V, Site);
    String rest = Name.substr(dot + 1);
    // "Strings" after a string list is handled here and not looked up as a property of the list's
    // class.
    if (p->Kind == TPropKind::Strings && SameText(rest, L"Strings"))
      return Strings(dynamic_cast<TStrings*>(p->GetObj(Instance)), V, Site);
    if (p->Kind != TPropKind::Object) Fail(Site, L"Property " + head + L" is not an object");
    TObject* nested = p->GetObj(Instance);
    if (!nested) Fail(Site, L"Property " + head + L" holds no object");
    Property(nested, rest, V, Site);
  }

  static bool IsInteger(const TFormValue& V) {
    return V.Type == vaInt8 || V.Type == vaInt16 || V.Type == vaInt32 || V.Type == vaInt64;
  }
  static bool IsString(const TFormValue& V) {
    return V.Type == vaString || V.Type == vaLString || V.Type == vaWString ||
           V.Type == vaUTF8String;
  }
  [[noreturn]] static void Invalid(const TSite& Site) { Fail(Site, L"Invalid property value"); }

  void Assign(TObject* Instance, const TPropInfo& P, const TFormValue& V, const TSite& Site) {
    // Only the last part of a dotted name gets here, so the members of an object property can be
    // set even if that property itself is read-only.
    if (!P.Writable()) Fail(Site, L"Property " + P.Name + L" is read-only");
    switch (P.Kind) {
      case TPropKind::Boolean:
        if (V.Type != vaTrue && V.Type != vaFalse) Invalid(Site);
        return P.SetOrd(Instance, V.Type == vaTrue);
      case TPropKind::Integer:
        return P.SetOrd(Instance, IntegerOf(P, V, Site));
      case TPropKind::Enum:
        return P.SetOrd(Instance, Ordinal(P, V, Site));
      case TPropKind::Set:
        return P.SetOrd(Instance, static_cast<std::int64_t>(Mask(P, V, Site)));
      case TPropKind::Float:
        return P.SetFloat(Instance, FloatOf(V, Site));
      case TPropKind::String:
        if (!IsString(V)) Invalid(Site);
        return P.SetStr(Instance, V.Str);
      case TPropKind::Char:
        // A character may come as a code from 0 to 65535 or as a string of at most one character,
        // where the empty string gives code 0.
        if (IsInteger(V) && V.Int >= 0 && V.Int <= 0xFFFF) return P.SetOrd(Instance, V.Int);
        if (!IsString(V) || V.Str.size() > 1) Invalid(Site);
        return P.SetOrd(Instance, V.Str.empty() ? 0 : V.Str[0]);
      case TPropKind::Collection:
        return Collection(dynamic_cast<TCollection*>(P.GetObj(Instance)), V, Site);
      case TPropKind::Component:
        return Reference(Instance, P, V, Site);
      case TPropKind::Event:
        return Event(Instance, P, V, Site);
      case TPropKind::Binary:
        if (V.Type != vaBinary) Invalid(Site);
        return P.SetBytes(Instance, V.Bytes);
      // These are filled through dotted names and cannot be given a value as a whole.
      case TPropKind::Object:
      case TPropKind::Strings:
        Invalid(Site);
    }
  }

  static std::int64_t IntegerOf(const TPropInfo& P, const TFormValue& V, const TSite& Site) {
    if (IsInteger(V)) return V.Int;
    // An identifier is accepted only if the property has a map of named values; the first match
    // without regard to case is taken.
    if (V.Type == vaIdent && P.IdentMap)
      for (const TIdentMapEntry& e : *P.IdentMap)
        if (SameText(e.Name, V.Str)) return e.Value;
    Invalid(Site);
  }
  static std::int64_t Ordinal(const TPropInfo& P, const TFormValue& V, const TSite& Site) {
    // The ordinal is the name's position in Names, so the third name gives 2. Plain numbers are
    // refused.
    if (V.Type == vaIdent)
      for (std::size_t i = 0; i < P.Names.size(); ++i)
        if (SameText(P.Names[i], V.Str)) return static_cast<std::int64_t>(i);
    Invalid(Site);
  }
  static std::uint64_t Mask(const TPropInfo& P, const TFormValue& V, const TSite& Site) {
    if (V.Type != vaSet) Invalid(Site);
    std::uint64_t mask = 0;
    for (const String& id : V.Idents) {
      auto it = std::find_if(P.Names.begin(), P.Names.end(),
                             [&](const String& n) { return SameText(n, id); });
      if (it == P.Names.end()) Fail(Site, L"Invalid set element " + id);
      // Each name sets the bit of its position: the first and third names give 1 | 4 = 5. A
      // repeated name changes nothing.
      mask |= std::uint64_t{1} << (it - P.Names.begin());
    }
    return mask;
  }
  static double FloatOf(const TFormValue& V, const TSite& Site) {
    if (IsInteger(V)) return static_cast<double>(V.Int);
    // Currency is stored as ten-thousandths: 12500 becomes 1.25.
    if (V.Type == vaCurrency) return static_cast<double>(V.Int) / 10000.0;
    if (V.Type == vaExtended || V.Type == vaSingle || V.Type == vaDouble || V.Type == vaDate)
      return static_cast<double>(V.Float);
    Invalid(Site);
  }

  static void Strings(TStrings* List, const TFormValue& V, const TSite& Site) {
    if (!List || V.Type != vaList) Invalid(Site);
    // The items are checked before Clear, so a value of the wrong type leaves the old lines in
    // place.
    for (const TFormValue& item : V.Items)
      if (!IsString(item)) Invalid(Site);
    List->BeginUpdate();
    try {
      List->Clear();
      for (const TFormValue& item : V.Items) List->Add(item.Str);
    } catch (...) {
      // EndUpdate has to match BeginUpdate on the error path too, or the list would stay in its
      // updating state.
      List->EndUpdate();
      throw;
    }
    List->EndUpdate();
  }

  void Collection(TCollection* Items, const TFormValue& V, const TSite& Site) {
    if (!Items || V.Type != vaCollection) Invalid(Site);
    Items->BeginUpdate();
    try {
      // The stored items replace those already there and are added in file order; their Order
      // values are not used. The index goes into the site, as in "List1.Columns[0].Width".
      Items->Clear();
      for (std::size_t i = 0; i < V.Collection.size(); ++i)
        Item(Items, V.Collection[i],
             Site.Name + L"[" + IntToStr(static_cast<std::int64_t>(i)) + L"]");
    } catch (...) {
      Items->EndUpdate();
      throw;
    }
    Items->EndUpdate();
  }

  // An item that names its class (StoresItemClass) is made of that class; the name is no
  // property of the item.
  void Item(TCollection* Items, const TFormItem& Stored, const String& Site) {
    const std::vector<TFormProperty>& props = Stored.Properties;
    // The class name counts only as the first property and only as an identifier; otherwise the
    // item is made by Add and gets the whole list.
    bool named = Items->StoresItemClass() && !props.empty() &&
                 SameText(props.front().Name, ItemClassValueName) &&
                 props.front().Value.Type == vaIdent;
    if (!named) return Properties(Items->Add(), props, Site);
    TSite site{Site + L"." + ItemClassValueName, props.front().Line};
    TCollectionItem* item = nullptr;
    try {
      item = Items->AddItemOfClass(props.front().Value.Str);
    } catch (const EFilerError&) {
      throw;
    } catch (const Exception& e) {
      Fail(site, e.Message());
    }
    // The first entry is left out, since looking it up as a property would fail.
    Properties(item, std::vector<TFormProperty>(props.begin() + 1, props.end()), Site);
  }

  void Reference(TObject* Instance, const TPropInfo& P, const TFormValue& V, const TSite& Site) {
    if (V.Type == vaNil) return P.SetObj(Instance, nullptr);
    if (V.Type != vaIdent) Invalid(Site);
    // Nil can be set at once, but a name has to wait because its component may not have been
    // created yet. The fixup keeps the address of P, so the property information must outlive it.
    FFixups.push_back({Instance, Instance->AliveToken(), &P, V.Str, Site.Text()});
  }

  void Event(TObject* Instance, const TPropInfo& P, const TFormValue& V, const TSite& Site) {
    if (V.Type == vaNil) return P.SetEvent(Instance, std::any());
    if (V.Type != vaIdent) Invalid(Site);
    // Handlers are methods of the root's class, whichever component raises the event, and Make
    // binds them to FRoot.
    const TMethodInfo* m = FRootInfo->FindMethod(V.Str);
    if (!m)
      throw EMethodNotFound(L"Error reading " + Site.Text() + L": Method " + V.Str +
                            L" not found in class " + FRootInfo->Name());
    // The types are compared here because the handler is passed on in a form that no longer shows
    // its type to the compiler.
    if (m->EventType != P.EventType)
      Fail(Site, L"Method " + V.Str + L" does not match the type of " + P.Name);
    P.SetEvent(Instance, m->Make(FRoot));
  }

  void ResolveFixups() {
    for (const TFixup& f : FFixups) {
      bool unknownRoot = false;
      TComponent* target = Resolve(FRoot, f.Target, unknownRoot);
      if (target)
        SetReference(f, target);
      else if (unknownRoot)
        Globals().Pending.push_back(f);
      else
        throw EReadError(L"Error reading " + f.Where + L": Component " + f.Target + L" not found");
    }
  }

  /// Takes back what a failed read created, so that nothing half-read stays behind.
  void Undo() {
    // The fields are cleared first, so that the root does not keep pointers to components freed
    // further down.
    for (const TFieldInfo* field : FBound) field->Bind(FRoot, nullptr);
    auto& pending = Globals().Pending;
    std::erase_if(pending, [this](const TFixup& f) {
      return std::any_of(FFixups.begin(), FFixups.end(),
                         [&](const TFixup& g) { return g.Instance == f.Instance; });
    });
    for (const TRootEntry& e : FLoaded) {
      if (e.Alive.expired()) continue;
      e.Root->SetComponentState(csReading, false);
      e.Root->SetComponentState(csLoading, false);
    }
    // Freed in reverse order of creation, so contents go before their containers; the token skips
    // those that went along with another component.
    for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
      if (!it->Alive.expired()) it->Root->Free();
    // Repeated for the root because the failure may have come before it was entered in FLoaded.
    FRoot->SetComponentState(csReading, false);
    FRoot->SetComponentState(csLoading, false);
  }

  TComponent* FRoot;
  const TClassInfo* FRootInfo;
  std::vector<TRootEntry> FLoaded;
  std::vector<TRootEntry> FCreated;
  std::vector<const TFieldInfo*> FBound;
  std::vector<TFixup> FFixups;
};

/// Parses the form at the stream's position and leaves the position behind it.
TFormObject ParseStream(TStream* Stream) {
  std::int64_t start = Stream->Position();
  std::string data = ReadStreamRest(Stream);
  if (DetectFormFormat(data) == TFormFormat::Text) return ParseTextForm(data);
  std::size_t used = 0;
  TFormObject root = ParseBinaryForm(data, &used);
  // Everything up to the end of the stream was read, so the position is moved back to just behind
  // the form: a start of 100 and 40 bytes used give 140.
  Stream->SetPosition(start + static_cast<std::int64_t>(used));
  return root;
}

TComponent* CreateAndRead(const TFormObject& Node, TComponent* AOwner) {
  TComponent* root = FindClass(Node.ClassName)->Create(AOwner);
  try {
    TComponentReader(root).Read(Node);
  } catch (...) {
    // Undo frees only what the reader created. The root was created here, so it has to be freed
    // here.
    root->Free();
    throw;
  }
  return root;
}

}  // namespace

void ReadRootComponent(std::string_view Form, TComponent* Root) {
  TComponentReader(Root).Read(ParseForm(Form));
}

void ReadRootComponent(TStream* Stream, TComponent* Root) {
  TComponentReader(Root).Read(ParseStream(Stream));
}

TComponent* ReadComponent(std::string_view Form, TComponent* AOwner) {
  return CreateAndRead(ParseForm(Form), AOwner);
}

TComponent* ReadComponent(TStream* Stream, TComponent* AOwner) {
  return CreateAndRead(ParseStream(Stream), AOwner);
}

void ReadComponentRes(const String& ResName, TComponent* Root) {
  const auto* rcdata = reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(10));
  // The resource is looked up in the module that FindClassHInstance gives for the root, which need
  // not be the main program.
  TResourceStream stream(FindClassHInstance(Root), ResName, rcdata);
  ReadRootComponent(&stream, Root);
}

void AddGlobalRoot(TComponent* Root) {
  PruneRoots();
  auto& g = Globals();
  // A root that is read a second time is not entered twice.
  if (std::none_of(g.Roots.begin(), g.Roots.end(),
                   [&](const TRootEntry& e) { return e.Root == Root; }))
    g.Roots.push_back({Root, Root->AliveToken()});
  std::vector<TFixup> waiting;
  // The list is taken out before the loop, because setting a reference can run code that loads
  // another root and adds to Pending.
  std::swap(waiting, g.Pending);
  for (TFixup& f : waiting) {
    if (f.Alive.expired()) continue;
    bool unknownRoot = false;
    TComponent* target = Resolve(Root, f.Target, unknownRoot);
    std::size_t dot = f.Target.find(L'.');
    // For "Form2.Edit1" the part before the dot is "Form2". Fixups that name another root go back
    // on the list to wait for it.
    bool forThisRoot = SameText(f.Target.substr(0, dot), Root->Name());
    if (forThisRoot && target)
      SetReference(f, target);
    else if (!forThisRoot)
      g.Pending.push_back(std::move(f));
  }
}

TComponent* FindGlobalRoot(const String& Name) {
  PruneRoots();
  for (const TRootEntry& e : Globals().Roots)
    if (SameText(e.Root->Name(), Name)) return e.Root;
  return nullptr;
}

}  // namespace kwlog::vcl
