// The check processor and the markers on real windows: marker place, visibility and hint
// as the windows show them, the focus as the system reports it, one sound per failing run.
#include <windows.h>

#include "platform/rtl/Exceptions.h"
#include "tests/checks/ChecksFixture.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog;
using namespace kwlog::vcl;

// Runs the check processor over providers attached to the fixture's controls, then asks the system
// for focus, visibility and bounds instead of relying on the components' own properties. Providers
// run in the order they were added, so each test adds them in the order it needs, calls Execute or
// drives one provider through ExecuteCheck and CreateLinkedImage, and then reads statuses, markers
// and Beeps. Processor, controls and Beeps belong to the fixture, so a test that loops over cases
// has to clear the providers and reset the controls between them. ShowForm has to come before
// focus or on-screen visibility is tested, because controls of a hidden form have neither.
class ProcessorTest : public kwtest::ChecksTest {
 protected:
  TKwLCheckProviderEdit* Required(TEdit* edit) { return AddProvider<TKwLCheckProviderEdit>(edit); }
  static bool Focused(TWinControl* c) { return ::GetFocus() == static_cast<HWND>(c->Handle()); }
  // A null control counts as not shown, so EXPECT_TRUE on a marker that was never made fails
  // cleanly. EXPECT_FALSE would pass on null, so a test of hiding must first assert that the
  // marker exists.
  static bool Shown(TControl* c) { return c && kwtest::IsVisible(c->WindowHandle()); }
  // A picture can hold no graphic at all or hold an empty one; both count as no picture.
  static bool HasPicture(TImage* image) {
    return image->Picture()->Graphic() && !image->Picture()->Graphic()->Empty();
  }
};

TEST_F(ProcessorTest, NewProcessorHoldsTheFailedBitmapAndNoProviders) {
  EXPECT_TRUE(Processor->BeepOnError());
  EXPECT_EQ(Processor->GetCheckProviders()->Count(), 0);
  EXPECT_EQ(Processor->GetCheckProviders()->Processor(), Processor);
  TBitmap* bitmap = Processor->DefaultPicture()->Bitmap();
  EXPECT_EQ(bitmap->Width(), 16);
  EXPECT_EQ(bitmap->Height(), 16);
  EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
  EXPECT_TRUE(bitmap->Transparent());
  EXPECT_EQ(bitmap->TransparentColor(), clFuchsia);
  // The corner pixel has the transparent colour, so the parent's background shows through there.
  EXPECT_EQ(bitmap->Canvas()->Pixel(0, 0), clFuchsia);
  EXPECT_NE(bitmap->Canvas()->Pixel(8, 8), clFuchsia) << "the glyph covers the middle";
}

TEST_F(ProcessorTest, MarkerSitsFivePixelsRightOfTheControlAndShowsItsHint) {
  ShowForm();
  TKwLCheckProviderEdit* p = Required(Name);
  p->ExecuteCheck();
  // The rule has just failed the empty Name; overwriting the status shows that CreateLinkedImage
  // goes by the stored status and does not run the rule again.
  p->SetCheckStatus(csValid);
  p->CreateLinkedImage(Processor->DefaultPicture());
  EXPECT_EQ(p->LinkedImage(), nullptr) << "a passing provider gets no marker";

  p->ExecuteCheck();
  p->CreateLinkedImage(Processor->DefaultPicture());
  TImage* marker = p->LinkedImage();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->Owner(), Processor);
  EXPECT_EQ(GetParent(static_cast<HWND>(marker->WindowHandle())), Form->Handle());
  kwtest::Bounds b = kwtest::BoundsOf(marker->WindowHandle());
  EXPECT_EQ(b.Left, Name->Left() + Name->Width() + 5);
  EXPECT_EQ(b.Top, Name->Top());
  EXPECT_EQ(b.Width, 16);
  EXPECT_EQ(b.Height, 16);
  EXPECT_TRUE(Shown(marker));
  EXPECT_TRUE(marker->Transparent());

  int pause = Application->HintPause();
  // The short pause brings the hint up soon after the mouse move. Application is shared by the
  // whole process, so the old pause is put back below.
  Application->SetHintPause(50);
  PostMessageW(static_cast<HWND>(marker->WindowHandle()), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  kwtest::Wnd hint = nullptr;
  // The lambda stores the window it finds, so hint stays null if the wait times out.
  EXPECT_TRUE(kwtest::PumpUntil([&] { return (hint = kwtest::FindTopLevel(L"THintWindow")); }));
  EXPECT_EQ(kwtest::Text(hint), L"Editbox can not be empty");
  Application->CancelHint();
  Application->SetHintPause(pause);

  // The control moves and passes in the same step: the marker is reused, placed at 40 + 100 + 5 =
  // 145 and then hidden. A pass prevents only the making of a new marker, not the placing of an
  // existing one.
  Name->SetBounds(40, 12, 100, Name->Height());
  Name->SetText(L"Ann");
  p->ExecuteCheck();
  p->CreateLinkedImage(Processor->DefaultPicture());
  EXPECT_EQ(p->LinkedImage(), marker);
  EXPECT_EQ(kwtest::BoundsOf(marker->WindowHandle()).Left, 145) << "follows the control";
  EXPECT_FALSE(Shown(marker)) << "hidden once the provider passes";
}

// Each of the four providers lacks one thing a marker needs: a collection of the right class, a
// processor behind that collection, a control, or a parent for the control.
TEST_F(ProcessorTest, MarkerNeedsAProcessorAndAControlOnAParent) {
  TOwned<TCollection> plain(new TCollection(ItemClassOf<TKwLCheckProvider>));
  TOwned<TKwLCheckProviders> orphans(new TKwLCheckProviders(nullptr));
  auto* inPlain = TCollectionItem::New<TKwLCheckProviderEdit>(plain.get());
  auto* inOrphans = TCollectionItem::New<TKwLCheckProviderEdit>(orphans.get());
  TKwLCheckProviderEdit* noControl = Required(nullptr);
  TOwned<TEdit> unparented(TComponent::New<TEdit>(nullptr));
  TKwLCheckProviderEdit* noParent = Required(unparented.get());
  inPlain->SetCheckControl(Name);
  inOrphans->SetCheckControl(Name);
  // The failed status is set by hand because a passing provider gets no marker anyway, and a
  // missing one would then prove nothing.
  for (TKwLCheckProvider* p : {inPlain, inOrphans, noControl, noParent})
    p->SetCheckStatus(csFailed);
  // Only the wrong collection class raises, since the provider casts its collection to reach the
  // processor. The other three cases return quietly without a marker.
  EXPECT_THROW(inPlain->CreateLinkedImage(Processor->DefaultPicture()), EInvalidCast);
  for (TKwLCheckProvider* p : {inPlain, inOrphans, noControl, noParent}) {
    if (p != inPlain) p->CreateLinkedImage(Processor->DefaultPicture());
    EXPECT_EQ(p->LinkedImage(), nullptr);
  }

  TKwLCheckProviderEdit* moved = Required(Name);
  moved->ExecuteCheck();
  moved->CreateLinkedImage(Processor->DefaultPicture());
  ASSERT_NE(moved->LinkedImage(), nullptr);
  // Taking the control away does not free a marker already made; the next CreateLinkedImage hides
  // it. Visible is read here because the form was not shown.
  moved->SetCheckControl(nullptr);
  moved->CreateLinkedImage(Processor->DefaultPicture());
  EXPECT_FALSE(moved->LinkedImage()->Visible()) << "the marker of a provider without place hides";
}

TEST_F(ProcessorTest, WithoutProvidersExecutePassesSilently) {
  ShowForm();
  // Focus is parked on Terms, so a run that moved it would be noticed.
  Terms->SetFocus();
  EXPECT_TRUE(Processor->Execute());
  EXPECT_TRUE(Beeps.empty());
  EXPECT_TRUE(Focused(Terms));
}

TEST_F(ProcessorTest, TwoFailuresMakeOneSoundTwoMarkersAndFocusTheFirst) {
  ShowForm();
  for (bool beep : {true, false}) {
    SCOPED_TRACE(beep ? "BeepOnError" : "no BeepOnError");
    Beeps.clear();
    Processor->SetBeepOnError(beep);
    // Without this the second pass would still hold the first pass's providers and count four
    // failures instead of two.
    Processor->GetCheckProviders()->Clear();
    // A checked Terms makes the middle provider pass, so the run has to continue past a success to
    // reach the second failure, and index 1 must stay without a marker.
    Terms->SetChecked(true);
    Terms->SetFocus();
    TKwLCheckProviderEdit* name = Required(Name);
    AddProvider<TKwLCheckProviderCheckbox>(Terms);
    TKwLCheckProviderEdit* age = Required(Age);
    EXPECT_FALSE(Processor->Execute());
    EXPECT_EQ(Processor->FailedCount(), 2);
    EXPECT_EQ(Beeps, beep ? std::vector<unsigned>{MB_ICONERROR} : std::vector<unsigned>{});
    EXPECT_TRUE(Shown(name->LinkedImage()));
    EXPECT_TRUE(Shown(age->LinkedImage()));
    EXPECT_EQ(Processor->GetCheckProviders()->GetCheckProvider(1)->LinkedImage(), nullptr);
    EXPECT_TRUE(Focused(Name));
  }
}

// FocusOnError says whether a control may take the focus; being enabled and visible says whether
// it can. A failed provider lacking either is passed over for the next failed one, and if none is
// left the focus stays where it was.
TEST_F(ProcessorTest, FocusGoesToTheFirstFailedControlThatMayAndCanTakeIt) {
  enum TBlock { Open, NoFocusOnError, Disabled, Hidden };
  // The values are indexes into focusOf below, so both must keep the same order; Unmoved maps to
  // Terms, which holds the focus before each run.
  enum TFocus { OnName, OnAge, Unmoved };
  struct {
    const char* Name;
    TBlock First, Second;
    TFocus Expected;
  } cases[] = {
      {"both open", Open, Open, OnName},
      {"first without FocusOnError", NoFocusOnError, Open, OnAge},
      {"first disabled", Disabled, Open, OnAge},
      {"first hidden", Hidden, Open, OnAge},
      {"neither can", Disabled, NoFocusOnError, Unmoved},
      {"neither may", NoFocusOnError, Hidden, Unmoved},
  };
  TWinControl* const focusOf[] = {Name, Age, Terms};
  ShowForm();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Processor->GetCheckProviders()->Clear();
    // Blocking takes two loops. The first reopens both edits after the previous case, then Terms
    // takes the focus, and only then are edits disabled or hidden, because doing that to a focused
    // edit would itself move the focus.
    for (auto [edit, block] : {std::pair{Name, c.First}, std::pair{Age, c.Second}}) {
      edit->SetEnabled(true);
      edit->SetVisible(true);
      Required(edit)->SetFocusOnError(block != NoFocusOnError);
    }
    Terms->SetFocus();
    for (auto [edit, block] : {std::pair{Name, c.First}, std::pair{Age, c.Second}}) {
      if (block == Disabled) edit->SetEnabled(false);
      if (block == Hidden) edit->SetVisible(false);
    }
    EXPECT_FALSE(Processor->Execute());
    EXPECT_TRUE(Focused(focusOf[c.Expected]));
  }
  // Beeps is not cleared between the cases, so six failing runs leave six sounds, including the
  // two runs where no control could take the focus.
  EXPECT_EQ(Beeps.size(), std::size(cases));
}

// Three runs on the same two providers: only Name fails, then only Age, then neither. The second
// still highlights because something failed; the third does not, which leaves Age's marker visible
// but empty.
TEST_F(ProcessorTest, LaterRunsHideOrEmptyTheMarkersOfProvidersThatNowPass) {
  ShowForm();
  TKwLCheckProviderEdit* name = Required(Name);
  TKwLCheckProviderEdit* age = Required(Age);
  Age->SetText(L"x");
  EXPECT_FALSE(Processor->Execute());
  TImage* nameMarker = name->LinkedImage();
  // Needed before the later check for hiding, which a null marker would also satisfy.
  ASSERT_NE(nameMarker, nullptr);
  EXPECT_EQ(age->LinkedImage(), nullptr);

  Name->SetText(L"Ann");
  Age->SetText(L"");
  EXPECT_FALSE(Processor->Execute());
  EXPECT_FALSE(Shown(nameMarker)) << "a provider that passes now has its marker hidden";
  EXPECT_TRUE(Shown(age->LinkedImage()));

  Age->SetText(L"x");
  Beeps.clear();
  EXPECT_TRUE(Processor->Execute());
  TImage* ageMarker = age->LinkedImage();
  EXPECT_TRUE(Shown(ageMarker)) << "no highlight when all pass: the marker stays in place";
  EXPECT_EQ(ageMarker->Hint(), L"Editbox can not be empty");
  EXPECT_FALSE(HasPicture(ageMarker)) << "but shows no picture";
  EXPECT_TRUE(Beeps.empty());
}

TEST_F(ProcessorTest, OwnBitmapWinsOverTheDefaultPicture) {
  TKwLCheckProviderEdit* own = Required(Name);
  own->Picture()->Bitmap()->SetSize(24, 20);
  TKwLCheckProviderEdit* iconOnly = Required(Age);
  // LoadIconW with a null instance returns a shared system icon, which nobody has to destroy.
  iconOnly->Picture()->Icon()->SetHandle(LoadIconW(nullptr, IDI_ERROR));
  Processor->Execute();
  EXPECT_EQ(own->LinkedImage()->Width(), 24);
  EXPECT_EQ(own->LinkedImage()->Height(), 20);
  EXPECT_EQ(iconOnly->LinkedImage()->Width(), 16) << "a picture without a bitmap counts as empty";
  // The graphic is a bitmap, so the marker took the default picture and not the icon.
  EXPECT_NE(dynamic_cast<TBitmap*>(iconOnly->LinkedImage()->Picture()->Graphic()), nullptr);
}

// The providers run in order: the empty Name fails, the text "old" raises during conversion, and
// Notes is never reached. The exception leaves Execute before the markers, the sound and the focus
// are dealt with.
TEST_F(ProcessorTest, ConversionErrorStopsTheRunBeforeLaterProvidersAndHighlights) {
  TKwLCheckProviderEdit* before = Required(Name);
  auto* numeric = AddProvider<TKwLCheckProviderNumericEdit>(Age);
  Age->SetText(L"old");
  auto* after = AddProvider<TKwLCheckProviderEdit>(Notes);
  // Notes is empty, so running this provider would turn the status into csFailed; a csValid that
  // survives proves it was skipped.
  after->SetCheckStatus(csValid);
  EXPECT_THROW(Processor->Execute(), EConvertError);
  EXPECT_EQ(before->CheckStatus(), csFailed);
  EXPECT_EQ(numeric->CheckStatus(), csValid);
  EXPECT_EQ(after->CheckStatus(), csValid) << "keeps its previous status: it did not run";
  EXPECT_EQ(before->LinkedImage(), nullptr) << "nothing is highlighted";
  EXPECT_TRUE(Beeps.empty());
}

// A marker is a child of its control's parent, so it can be destroyed while its provider lives on.
// The provider then has to drop its pointer, or the next run would use a freed image.
TEST_F(ProcessorTest, MarkerFreedByItsParentIsForgottenAndMadeAnew) {
  TPanel* panel = kwtest::PutControl<TPanel>(Form.get(), 180, 10, 170);
  TEdit* inPanel = kwtest::PutControl<TEdit>(panel, 5, 5, 100);
  TKwLCheckProviderEdit* p = Required(inPanel);
  Processor->Execute();
  ASSERT_NE(p->LinkedImage(), nullptr);
  EXPECT_EQ(p->LinkedImage()->Parent(), panel);

  // The control is detached first, so this test covers the marker's pointer alone.
  p->SetCheckControl(nullptr);
  panel->Free();  // frees the edit and the marker, its children
  EXPECT_EQ(p->LinkedImage(), nullptr);
  p->SetCheckControl(Name);
  Processor->Execute();
  ASSERT_NE(p->LinkedImage(), nullptr);
  EXPECT_EQ(p->LinkedImage()->Parent(), Form.get());
}

TEST_F(ProcessorTest, CheckControlFreedWhileCheckedIsForgotten) {
  TKwLCheckProviderEdit* sameOwner = Required(Name);
  // This processor has no owner, so its provider must learn of Age's destruction without a common
  // owner to pass the news on.
  TOwned<TKwLCheckProcessor> lone(TComponent::New<TKwLCheckProcessor>(nullptr));
  auto* otherOwner = TCollectionItem::New<TKwLCheckProviderEdit>(lone->GetCheckProviders());
  otherOwner->SetCheckControl(Age);
  EXPECT_FALSE(Processor->Execute());
  EXPECT_FALSE(lone->Execute());

  Name->Free();
  Age->Free();
  EXPECT_EQ(sameOwner->GetCheckControl(), nullptr);
  EXPECT_EQ(otherOwner->GetCheckControl(), nullptr);
  EXPECT_TRUE(Processor->Execute()) << "a provider without control passes";
  EXPECT_TRUE(lone->Execute());
}

// The items are made anew as the base kind, so common properties such as the hint arrive but the
// kind's rule does not: the empty Name would fail in the source and passes in the copy.
TEST_F(ProcessorTest, SettingTheProvidersCopiesThemAsTheBaseKind) {
  Required(Name)->SetHintText(L"Name?");
  TOwned<TKwLCheckProcessor> other(TComponent::New<TKwLCheckProcessor>(nullptr));
  other->SetCheckProviders(Processor->GetCheckProviders());
  ASSERT_EQ(other->GetCheckProviders()->Count(), 1);
  TKwLCheckProvider* copy = other->GetCheckProviders()->GetCheckProvider(0);
  EXPECT_STREQ(copy->ClassName(), L"TKwLCheckProvider");
  EXPECT_EQ(copy->HintText(), L"Name?");
  EXPECT_TRUE(other->Execute()) << "the base kind's rule always passes";
}

}  // namespace
