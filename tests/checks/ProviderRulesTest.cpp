// The rules of the four provider kinds, their defaults, stored hints and copying.
#include <cmath>
#include <functional>

#include "platform/classes/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "tests/checks/ChecksFixture.h"

namespace {

using namespace kwlog;
using namespace kwlog::vcl;

// Checks what each provider kind decides about a control and what a provider keeps when it is
// configured, assigned or collected. The helpers put a fixture control into a known state and add
// a provider to the processor's collection, which owns it; after a Clear the pointers are dead.
// Rules are covered by a table whose entries build their provider only when their turn comes,
// while the other tests set up providers directly. The helpers are public because the table's
// lambdas call them from outside the class.
class ProviderRulesTest : public kwtest::ChecksTest {
 public:
  template <class Kind>
  Kind* Add(TControl* control) {
    return AddProvider<Kind>(control);
  }
  TEdit* NameWith(const wchar_t* text) {
    Name->SetText(text);
    return Name;
  }
  // Null adds nothing, and a line is appended to what is there, so an empty memo depends on the
  // caller having cleared Notes before.
  TMemo* NotesWith(const wchar_t* line) {
    if (line) Notes->Lines()->Add(line);
    return Notes;
  }
  TCheckBox* TermsIn(TCheckBoxState state) {
    Terms->SetState(state);
    return Terms;
  }
  // With an index of 0 or more the chosen item supplies the text and the text argument is ignored;
  // -1 first drops any earlier selection and then sets the text.
  TComboBox* CountryWith(const wchar_t* text, int itemIndex = -1) {
    Country->SetItemIndex(itemIndex);
    if (itemIndex < 0) Country->SetText(text);
    return Country;
  }
  // Nothing is converted here: text that is no number raises only when the check runs.
  TKwLCheckProviderNumericEdit* Numeric(const wchar_t* text, double min, double max) {
    Age->SetText(text);
    auto* p = Add<TKwLCheckProviderNumericEdit>(Age);
    p->SetMinValue(min);
    p->SetMaxValue(max);
    return p;
  }
  template <class Kind>
  Kind* Optional(TControl* control) {
    auto* p = Add<Kind>(control);
    // Chosen at compile time: the edit and combo kinds have SetRequired, while the check box kind
    // has none and becomes optional through SetChecked(false).
    if constexpr (requires { p->SetRequired(false); })
      p->SetRequired(false);
    else
      p->SetChecked(false);
    return p;
  }
};

using F = ProviderRulesTest;
using Edit = TKwLCheckProviderEdit;
using Box = TKwLCheckProviderCheckbox;
using Combo = TKwLCheckProviderCombobox;

// Arrange is a function because the table is initialised before any fixture exists; each call
// receives the fixture of the running test.
struct TRuleCase {
  const char* Name;
  std::function<TKwLCheckProvider*(F&)> Arrange;
  TKwLCheckStatus Expected;
};

// Both bounds are inclusive: with 1..10, the values 1 and 10 pass while 0.99 and 10.01 fail.
// Spaces count as content, and a greyed box does not count as checked. A kind put on a control
// class it does not handle passes, even when that control is empty.
const TRuleCase RuleCases[] = {
    {"edit required, empty", [](F& f) { return f.Add<Edit>(f.NameWith(L"")); }, csFailed},
    {"edit required, three spaces", [](F& f) { return f.Add<Edit>(f.NameWith(L"   ")); }, csValid},
    {"edit optional, empty", [](F& f) { return f.Optional<Edit>(f.NameWith(L"")); }, csValid},
    {"edit required, empty memo", [](F& f) { return f.Add<Edit>(f.NotesWith(nullptr)); }, csFailed},
    {"edit required, memo line", [](F& f) { return f.Add<Edit>(f.NotesWith(L"x")); }, csValid},
    {"numeric 0..0, 0", [](F& f) { return f.Numeric(L"0", 0, 0); }, csValid},
    {"numeric 0..0, 0.5", [](F& f) { return f.Numeric(L"0.5", 0, 0); }, csFailed},
    {"numeric required, empty", [](F& f) { return f.Numeric(L"", 0, 0); }, csFailed},
    {"numeric 1..10, 1", [](F& f) { return f.Numeric(L"1", 1, 10); }, csValid},
    {"numeric 1..10, 10", [](F& f) { return f.Numeric(L"10", 1, 10); }, csValid},
    {"numeric 1..10, 0.99", [](F& f) { return f.Numeric(L"0.99", 1, 10); }, csFailed},
    {"numeric 1..10, 10.01", [](F& f) { return f.Numeric(L"10.01", 1, 10); }, csFailed},
    {"numeric, NaN lower bound", [](F& f) { return f.Numeric(L"5", std::nan(""), 10); }, csFailed},
    {"numeric on a memo",
     [](F& f) {
       // The provider starts on Age and is then moved to the memo. 12 lies above 10, and the
       // failure shows that the rule covers memos, since a control class it ignores would pass.
       auto* p = f.Numeric(L"", 1, 10);
       p->SetCheckControl(f.NotesWith(L"12"));
       return p;
     },
     csFailed},
    {"box required, unchecked", [](F& f) { return f.Add<Box>(f.TermsIn(cbUnchecked)); }, csFailed},
    {"box required, checked", [](F& f) { return f.Add<Box>(f.TermsIn(cbChecked)); }, csValid},
    {"box required, greyed", [](F& f) { return f.Add<Box>(f.TermsIn(cbGrayed)); }, csFailed},
    {"box optional, unchecked", [](F& f) { return f.Optional<Box>(f.TermsIn(cbUnchecked)); },
     csValid},
    {"box optional, checked", [](F& f) { return f.Optional<Box>(f.TermsIn(cbChecked)); }, csValid},
    {"combo required, empty", [](F& f) { return f.Add<Combo>(f.CountryWith(L"")); }, csFailed},
    {"combo required, typed text", [](F& f) { return f.Add<Combo>(f.CountryWith(L"Chile")); },
     csValid},
    {"combo required, item chosen", [](F& f) { return f.Add<Combo>(f.CountryWith(L"", 1)); },
     csValid},
    {"combo optional, empty", [](F& f) { return f.Optional<Combo>(f.CountryWith(L"")); }, csValid},
    {"combo kind on an empty edit", [](F& f) { return f.Add<Combo>(f.NameWith(L"")); }, csValid},
    {"edit kind on an empty combo", [](F& f) { return f.Add<Edit>(f.CountryWith(L"")); }, csValid},
    {"box kind on an empty edit", [](F& f) { return f.Add<Box>(f.NameWith(L"")); }, csValid},
    {"numeric kind on a box",
     [](F& f) { return f.Add<TKwLCheckProviderNumericEdit>(f.TermsIn(cbUnchecked)); }, csValid},
    {"edit kind without control", [](F& f) { return f.Add<Edit>(nullptr); }, csValid},
    {"base kind on an empty edit", [](F& f) { return f.Add<TKwLCheckProvider>(f.NameWith(L"")); },
     csValid},
};

TEST_F(ProviderRulesTest, EachKindAppliesItsRuleToItsControlClassOnly) {
  for (const TRuleCase& c : RuleCases) {
    SCOPED_TRACE(c.Name);
    TKwLCheckProvider* p = c.Arrange(*this);
    p->ExecuteCheck();
    EXPECT_EQ(p->CheckStatus(), c.Expected);
    // Frees the provider, so p must not be used after this.
    Processor->GetCheckProviders()->Clear();
    // NotesWith only appends: without this, the "x" of an earlier case would stand before the "12"
    // of the later memo case and the conversion would raise.
    Notes->Lines()->Clear();
  }
}

TEST_F(ProviderRulesTest, NewProvidersStartUnknownWithTheirKindsDefaults) {
  // The casts below pick entries by index, so the order here matters: 1 is the edit kind, 2
  // numeric, 3 the check box and 4 the combo.
  struct {
    TKwLCheckProvider* Provider;
    const wchar_t* Hint;
  } kinds[] = {
      {Add<TKwLCheckProvider>(nullptr), L"Check failed."},
      {Add<Edit>(nullptr), L"Editbox can not be empty"},
      {Add<TKwLCheckProviderNumericEdit>(nullptr),
       L"Editbox must contain the value in range betwen %f and %f"},
      {Add<Box>(nullptr), L"Checkbox must be checked"},
      {Add<Combo>(nullptr), L"Editbox can not be empty"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Provider->ClassName());
    EXPECT_EQ(k.Provider->CheckStatus(), csUnknown);
    EXPECT_TRUE(k.Provider->FocusOnError());
    EXPECT_EQ(k.Provider->LinkedImage(), nullptr);
    // For the numeric kind HintText is the raw format with its two %f places; only GetHintText
    // fills in the bounds.
    EXPECT_EQ(k.Provider->HintText(), k.Hint);
    EXPECT_FALSE(k.Provider->HintMustBeStored());
    EXPECT_FALSE(k.Provider->OnCheck().Assigned());
  }
  auto* numeric = static_cast<TKwLCheckProviderNumericEdit*>(kinds[2].Provider);
  EXPECT_TRUE(numeric->Required());
  // With both bounds at 0, a numeric provider left as it is accepts nothing but zero.
  EXPECT_EQ(numeric->MinValue(), 0);
  EXPECT_EQ(numeric->MaxValue(), 0);
  EXPECT_TRUE(static_cast<Edit*>(kinds[1].Provider)->Required());
  EXPECT_TRUE(static_cast<Box*>(kinds[3].Provider)->Checked());
  EXPECT_TRUE(static_cast<Combo*>(kinds[4].Provider)->Required());
  // Unknown is not counted as failed, so providers that have not run yet add nothing.
  EXPECT_EQ(Processor->FailedCount(), 0);
}

// The comparison is with the provider's own kind and is case-sensitive: a lower-case "editbox" is
// stored, and so is another kind's default. The combo kind shares the edit kind's text, so that
// text is not stored for it.
TEST_F(ProviderRulesTest, HintIsStoredExactlyWhenItDiffersFromTheKindsOwnDefault) {
  struct {
    TKwLCheckProvider* Provider;
    const wchar_t* Hint;
    bool Stored;
  } cases[] = {
      {Add<Edit>(nullptr), L"Check failed.", true},
      {Add<Edit>(nullptr), L"editbox can not be empty", true},
      {Add<Combo>(nullptr), L"Editbox can not be empty", false},
      {Add<Box>(nullptr), L"Editbox can not be empty", true},
      {Add<TKwLCheckProvider>(nullptr), L"Checkbox must be checked", true},
      {Add<TKwLCheckProviderNumericEdit>(nullptr), L"Editbox can not be empty", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Provider->ClassName());
    c.Provider->SetHintText(c.Hint);
    EXPECT_EQ(c.Provider->HintMustBeStored(), c.Stored);
  }
}

TEST_F(ProviderRulesTest, NumericHintShowsBothBoundsWhateverHintTextHolds) {
  auto* p = Numeric(L"", 1, 10);
  p->SetHintText(L"Age please");
  EXPECT_EQ(p->GetHintText(), L"Editbox must contain the value in range betwen 1.00 and 10.00");
  EXPECT_EQ(p->HintText(), L"Age please");
  // Two decimals with rounding and no thousands separator: 1234.567 becomes 1234.57. The point is
  // the locale's decimal separator, so these texts need a locale that uses one.
  p->SetMaxValue(1234.567);
  EXPECT_EQ(p->GetHintText(), L"Editbox must contain the value in range betwen 1.00 and 1234.57");
}

// An empty text raises only when it is optional. When required it fails before any conversion, as
// the table shows; when optional it goes on to the conversion like "abc" does.
TEST_F(ProviderRulesTest, TextThatIsNoNumberRaisesAndLeavesTheCheckHalfDone) {
  int calls = 0;
  TObject sink;
  for (auto [text, required] : {std::pair{L"abc", true}, std::pair{L"", false}}) {
    SCOPED_TRACE(testing::Message() << "text '" << text << "'");
    auto* p = Numeric(text, 0, 10);
    p->SetRequired(required);
    p->SetOnCheck(TNotifyEvent::Bind(&sink, [&](TObject*) { ++calls; }));
    EXPECT_THROW(p->ExecuteCheck(), EConvertError);
    EXPECT_EQ(p->CheckStatus(), csValid) << "set by the base rule before converting";
  }
  // The handler runs after the conversion, so neither exception lets it be called.
  EXPECT_EQ(calls, 0);
}

// The handler is called once the status is set, and what it writes is final: the base rule gives
// csValid, the handler makes it csFailed, and FailedCount then reports 1.
TEST_F(ProviderRulesTest, OnCheckSeesTheRulesResultAndMayOverwriteIt) {
  TObject sink;
  TKwLCheckStatus seen = csUnknown;
  auto* p = Add<TKwLCheckProvider>(nullptr);
  p->SetOnCheck(TNotifyEvent::Bind(&sink, [&](TObject* sender) {
    auto* self = static_cast<TKwLCheckProvider*>(sender);
    seen = self->CheckStatus();
    self->SetCheckStatus(csFailed);
  }));
  p->ExecuteCheck();
  EXPECT_EQ(seen, csValid);
  EXPECT_EQ(p->CheckStatus(), csFailed);
  EXPECT_EQ(Processor->FailedCount(), 1);
}

TEST_F(ProviderRulesTest, AssignCopiesTheCommonPropertiesAndOnlyTheSameKindsOwn) {
  auto* box = Add<Box>(Terms);
  box->Picture()->Bitmap()->SetSize(4, 4);
  box->SetHintText(L"Tick it");
  box->SetFocusOnError(false);
  box->SetChecked(false);
  // The status and the handler are given to the source so that the checks below can show that
  // Assign leaves both behind.
  box->SetCheckStatus(csFailed);
  TObject sink;
  box->SetOnCheck(TNotifyEvent::Bind(&sink, [](TObject*) {}));
  auto* edit = Add<Edit>(Name);
  // Set away from its default of true, so an Assign that reset it would be noticed.
  edit->SetRequired(false);

  edit->Assign(box);
  EXPECT_EQ(edit->GetCheckControl(), Terms);
  EXPECT_EQ(edit->HintText(), L"Tick it");
  EXPECT_FALSE(edit->FocusOnError());
  EXPECT_EQ(edit->Picture()->Width(), 4);
  EXPECT_FALSE(edit->Required()) << "a check box provider has no Required to give";
  EXPECT_EQ(edit->CheckStatus(), csUnknown);
  EXPECT_FALSE(edit->OnCheck().Assigned());

  auto* from = Numeric(L"", 2, 9);
  from->SetRequired(false);
  auto* to = Add<TKwLCheckProviderNumericEdit>(nullptr);
  // Setting an item by index assigns into the provider already there and does not replace it, so
  // the pointer in to stays valid. Between two numeric providers Required and both bounds are
  // copied too.
  Processor->GetCheckProviders()->SetCheckProvider(to->Index(), from);
  EXPECT_EQ(Processor->GetCheckProviders()->GetCheckProvider(to->Index()), to);
  EXPECT_FALSE(to->Required());
  EXPECT_EQ(to->MinValue(), 2);
  EXPECT_EQ(to->MaxValue(), 9);

  TOwned<TStringList> notAProvider(new TStringList());
  EXPECT_THROW(edit->Assign(notAProvider.get()), EConvertError);
}

TEST_F(ProviderRulesTest, CollectionHandlingMakesProvidersOfTheBaseKind) {
  TKwLCheckProviders* providers = Processor->GetCheckProviders();
  EXPECT_EQ(providers->Processor(), Processor);
  EXPECT_EQ(providers->GetOwner(), Processor);
  EXPECT_STREQ(providers->Add()->ClassName(), L"TKwLCheckProvider");
  // The collection holds one provider at this point, so index 5 is out of range and raises instead
  // of returning null.
  EXPECT_THROW(providers->GetCheckProvider(5), EListError);

  TOwned<TKwLCheckProviders> copy(new TKwLCheckProviders(nullptr));
  // The numeric provider becomes item 1 after the base one added above. In the copy it keeps its
  // hint and its control, but as the base kind it has no bounds, so 3 and 4 are lost.
  Numeric(L"", 3, 4)->SetHintText(L"Age");
  copy->Assign(providers);
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_STREQ(copy->GetCheckProvider(1)->ClassName(), L"TKwLCheckProvider");
  EXPECT_EQ(copy->GetCheckProvider(1)->HintText(), L"Age");
  EXPECT_EQ(copy->GetCheckProvider(1)->GetCheckControl(), Age);
}

}  // namespace
