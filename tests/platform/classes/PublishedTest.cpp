// The published table, property access by name and the class registry.
#include <gtest/gtest.h>

#include "platform/classes/ClassRegistry.h"
#include "tests/support/classes/PublishedClasses.h"

namespace kwtest::published {
namespace {

using namespace kwlog::vcl;

// Each test gets a fresh component, so property changes do not carry over. It has no owner, so
// TearDown has to free it.
struct TCompFixture : ::testing::Test {
  void SetUp() override { Comp = TComponent::New<TTestComp>(nullptr); }
  void TearDown() override { Comp->Free(); }
  TTestComp* Comp = nullptr;
};

TEST_F(TCompFixture, PropertiesComeBaseFirstInDeclarationOrder) {
  TTestPanel* panel = TComponent::New<TTestPanel>(nullptr);
  std::vector<String> names;
  for (const TPropInfo* p : GetClassInfo(panel)->Properties()) names.push_back(p->Name);
  panel->Free();
  // The whole list is compared in order, so moving, adding or dropping a published property fails
  // here.
  std::vector<String> expected = {L"Active", L"Count",    L"Color", L"Kind",     L"Style", L"Ratio",
                                  L"Scale",  L"Caption",  L"Ch",    L"Settings", L"Lines", L"Items",
                                  L"Buddy",  L"OnChange", L"Data",  L"Tag2"};
  EXPECT_EQ(names, expected);
}

TEST_F(TCompFixture, OrdinalPropertiesByName) {
  SetOrdProp(Comp, L"count", 7);  // names are case-insensitive
  SetEnumProp(Comp, L"Kind", L"tkGamma");
  // Names inside the brackets become bits: tsItalic is bit 1 and tsUnderline bit 2, which gives
  // the ordinal value 2 + 4 = 6 read back below.
  SetSetProp(Comp, L"Style", L"[tsItalic, tsUnderline]");
  SetEnumProp(Comp, L"Active", L"True");
  // A character property is set and read as a string, here of one character.
  SetStrProp(Comp, L"Ch", L"x");
  EXPECT_EQ(Comp->FCount, 7);
  EXPECT_EQ(Comp->FKind, tkGamma);
  EXPECT_EQ(Comp->FStyle, (TTestStyles{tsItalic, tsUnderline}));
  EXPECT_TRUE(Comp->FActive);
  EXPECT_EQ(Comp->FCh, L'x');
  EXPECT_EQ(GetOrdProp(Comp, L"Style"), 6);
  EXPECT_EQ(GetSetProp(Comp, L"Style"), L"[tsItalic, tsUnderline]");
  EXPECT_EQ(GetEnumProp(Comp, L"Kind"), L"tkGamma");
  EXPECT_EQ(GetStrProp(Comp, L"Ch"), L"x");
}

TEST_F(TCompFixture, OtherKindsByName) {
  SetFloatProp(Comp, L"Ratio", 2.5);
  SetStrProp(Comp, L"Caption", L"app.log");
  SetBinaryProp(Comp, L"Data", TBytes{1, 2, 3});
  TTestComp* other = TComponent::New<TTestComp>(nullptr);
  SetObjectProp(Comp, L"Buddy", other);
  EXPECT_EQ(Comp->FRatio, 2.5);
  EXPECT_EQ(GetStrProp(Comp, L"Caption"), L"app.log");
  EXPECT_EQ(GetBinaryProp(Comp, L"Data"), (TBytes{1, 2, 3}));
  EXPECT_EQ(GetObjectProp(Comp, L"Buddy"), other);
  // Settings is an object the component holds itself; reading the property gives that same object,
  // not a copy.
  EXPECT_EQ(GetObjectProp(Comp, L"Settings"), Comp->Settings());
  // Cleared before other is freed, so that Comp is not left pointing at a destroyed object.
  SetObjectProp(Comp, L"Buddy", nullptr);
  other->Free();
}

TEST_F(TCompFixture, EventsBindToPublishedMethodsOfARoot) {
  TTestForm* form = TComponent::New<TTestForm>(nullptr);
  // The name is looked up among the methods that form's class publishes, and the result is bound
  // to this form. The call below therefore arrives in form with Comp as the sender.
  SetMethodProp(Comp, L"OnChange", form, L"DoChange");
  EXPECT_EQ(GetMethodProp(Comp, L"OnChange", form), L"DoChange");
  Comp->FOnChange(Comp);
  EXPECT_EQ(form->LastSender, Comp);
  // A method of another signature or no method of that name is refused.
  EXPECT_THROW(SetMethodProp(Comp, L"OnChange", form, L"DoValue"), EMethodNotFound);
  EXPECT_THROW(SetMethodProp(Comp, L"OnChange", form, L"Missing"), EMethodNotFound);
  // The event is assigned, but a lambda has no published name, so the name read back is empty,
  // just as for an unassigned event.
  Comp->FOnChange = TNotifyEvent::Bind(form, [](TObject*) {});
  EXPECT_EQ(GetMethodProp(Comp, L"OnChange", form), L"");
  // An empty name is not looked up; it clears the event.
  SetMethodProp(Comp, L"OnChange", form, L"");
  EXPECT_FALSE(Comp->FOnChange.Assigned());
  form->Free();
}

TEST_F(TCompFixture, AccessErrorsNameThePropertyAndTheClass) {
  EXPECT_TRUE(IsPublishedProp(Comp, L"caption"));
  EXPECT_FALSE(IsPublishedProp(Comp, L"Nothing"));
  try {
    GetOrdProp(Comp, L"Nothing");
    FAIL() << "no exception";
  } catch (const EPropertyError& e) {
    // Only the two names are searched for, so the wording around them may change without failing
    // the test.
    EXPECT_NE(e.Message().find(L"Nothing"), String::npos);
    EXPECT_NE(e.Message().find(L"TTestComp"), String::npos);
  }
  EXPECT_THROW(GetOrdProp(Comp, L"Caption"), EPropertyError);  // wrong kind
  EXPECT_THROW(SetEnumProp(Comp, L"Kind", L"tkDelta"), EPropertyError);
  // tsBold alone would be accepted; one unknown name makes the whole text fail.
  EXPECT_THROW(SetSetProp(Comp, L"Style", L"[tsBold, tsStrike]"), EPropertyError);
  // Settings can be read but not replaced, so even null is refused, and with a different error
  // than a wrong name or kind.
  EXPECT_THROW(SetObjectProp(Comp, L"Settings", nullptr), EPropReadOnly);
  // An object of a class that Buddy cannot hold. The cast is checked when the property is set, so
  // a wrong pointer never reaches the field.
  TTestSettings wrong;
  EXPECT_THROW(SetObjectProp(Comp, L"Buddy", &wrong), EInvalidCast);
}

TEST_F(TCompFixture, StoredRules) {
  // The property info is dereferenced unchecked, so each name passed here must be a published one.
  auto stored = [&](const wchar_t* name) { return IsStoredProp(Comp, *GetPropInfo(Comp, name)); };
  EXPECT_TRUE(stored(L"Active"));  // no default: always stored
  EXPECT_FALSE(stored(L"Count"));  // equal to its default
  EXPECT_FALSE(stored(L"Style"));  // the default mask
  EXPECT_TRUE(stored(L"Caption"));
  Comp->FCount = 3;
  // An empty set differs from the default mask, which is not empty, so it has to be stored or it
  // would be read back as the default.
  Comp->FStyle = {};
  Comp->FCaption.clear();
  EXPECT_TRUE(stored(L"Count"));
  EXPECT_TRUE(stored(L"Style"));
  EXPECT_FALSE(stored(L"Caption"));  // empty strings are not stored
  Comp->FCount = 42;                 // the stored predicate says no
  EXPECT_FALSE(stored(L"Count"));
  EXPECT_FALSE(stored(L"Lines"));  // empty lists and collections are not stored
  EXPECT_FALSE(stored(L"Items"));
  // One entry in each is enough to turn the answer for both from false to true.
  Comp->FLines->Add(L"x");
  Comp->FItems->Add();
  EXPECT_TRUE(stored(L"Lines"));
  EXPECT_TRUE(stored(L"Items"));
}

TEST(SetText, MasksAndNames) {
  // The position in the list is the bit: a is 1, b is 2 and c is 4, so 5 reads as a and c. Parsing
  // needs neither the brackets nor the space after the comma, and "b,c" gives 2 + 4 = 6.
  std::vector<String> names = {L"a", L"b", L"c"};
  EXPECT_EQ(SetToString(names, 0), L"[]");
  EXPECT_EQ(SetToString(names, 5), L"[a, c]");
  EXPECT_EQ(StringToSet(names, L"[a, c]"), 5U);
  EXPECT_EQ(StringToSet(names, L"b,c"), 6U);
  EXPECT_EQ(StringToSet(names, L"[]"), 0U);
}

TEST(ClassRegistry, FindsAndCreatesByName) {
  // Lookup ignores case. For an unknown name GetClass returns null while FindClass raises an error
  // naming the class.
  EXPECT_EQ(FindClass(L"ttestcomp"), ClassOf<TTestComp>());
  EXPECT_EQ(GetClass(L"TNoSuchClass"), nullptr);
  try {
    FindClass(L"TNoSuchClass");
    FAIL() << "no exception";
  } catch (const EClassNotFound& e) {
    EXPECT_NE(e.Message().find(L"TNoSuchClass"), String::npos);
  }
  EXPECT_TRUE(ClassOf<TTestPanel>()->InheritsFrom(ClassOf<TComponent>()));
  EXPECT_FALSE(ClassOf<TTestComp>()->InheritsFrom(ClassOf<TTestPanel>()));

  // The log is shared by the test classes, so earlier lines must go before the exact comparison
  // below. The plain TComponent owner adds none of its own.
  Log().clear();
  TComponent* owner = TComponent::New<TComponent>(nullptr);
  TComponent* c = CreateComponent(L"TTestPanel", owner);
  EXPECT_STREQ(c->ClassName(), L"TTestPanel");
  EXPECT_EQ(c->Owner(), owner);
  EXPECT_EQ(Log(), std::vector<String>{L"Create:TTestPanel"});  // through the virtual Create
  // Frees the created panel too, since the panel belongs to owner.
  owner->Free();
  EXPECT_THROW(CreateComponent(L"TTestPlain", nullptr), EClassNotFound);
}

TEST(ClassRegistry, PalettePagesKeepRegistrationOrder) {
  // The second call names TTestPanel again. The page keeps it once, at its first place, and only
  // TTestForm is added at the end.
  RegisterComponents(L"FilerTest", {ClassOf<TTestPanel>(), ClassOf<TTestComp>()});
  RegisterComponents(L"FilerTest", {ClassOf<TTestForm>(), ClassOf<TTestPanel>()});
  std::vector<const TClassInfo*> expected = {ClassOf<TTestPanel>(), ClassOf<TTestComp>(),
                                             ClassOf<TTestForm>()};
  EXPECT_EQ(GetPaletteClasses(L"FilerTest"), expected);
  EXPECT_TRUE(GetPaletteClasses(L"Unknown").empty());
  auto pages = GetPalettePages();
  // Searched for and not compared as a whole list, because registration is global and other pages
  // may exist.
  EXPECT_NE(std::find(pages.begin(), pages.end(), L"FilerTest"), pages.end());
}

}  // namespace
}  // namespace kwtest::published
