// Standard controls on real windows: class relations, texts, check states, focus,
// alignment and images.
#include <windows.h>

#include "platform/classes/StringList.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog::vcl;
using kwtest::FormsTest;

// Makes the parent the owner as well, so freeing the form at the end of a test also frees what was
// put on it.
template <class T>
T* Put(TWinControl* parent) {
  T* c = TComponent::New<T>(parent);
  c->SetParent(parent);
  return c;
}

TEST_F(FormsTest, ClassRelationsOfTheControls) {
  TForm* form = kwtest::NewForm(L"Classes");
  // The variables are declared as TControl so that the casts below test the run-time class and not
  // what the compiler already knows.
  TControl* memo = Put<TMemo>(form);
  TControl* edit = Put<TEdit>(form);
  TControl* label = Put<TLabel>(form);
  TControl* image = Put<TImage>(form);
  TControl* combo = Put<TComboBox>(form);
  TControl* check = Put<TCheckBox>(form);
  EXPECT_TRUE(dynamic_cast<TCustomEdit*>(memo) && dynamic_cast<TCustomEdit*>(edit));
  EXPECT_FALSE(dynamic_cast<TMemo*>(edit));
  // Labels and images are controls without a window of their own, hence not TWinControl.
  EXPECT_FALSE(dynamic_cast<TWinControl*>(label) || dynamic_cast<TWinControl*>(image));
  EXPECT_TRUE(dynamic_cast<TWinControl*>(combo) && dynamic_cast<TWinControl*>(check));
  EXPECT_FALSE(dynamic_cast<TCustomEdit*>(combo));
  EXPECT_EQ(kwtest::ClassName(memo->WindowHandle()), L"TMemo");
  form->Free();
}

TEST_F(FormsTest, CheckBoxClicksCycleTheStateAndRaiseOnClick) {
  TForm* form = kwtest::NewForm(L"Check");
  auto* box = Put<TCheckBox>(form);
  box->SetCaption(L"Option");
  int clicks = 0;
  TObject owner;
  box->SetOnClick(TNotifyEvent::Bind(&owner, [&](TObject*) { ++clicks; }));
  form->Show();
  kwtest::Click(box->Handle());
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(kwtest::CheckState(box->Handle()), BST_CHECKED);
  kwtest::Click(box->Handle());
  EXPECT_EQ(box->State(), cbUnchecked);
  box->SetState(cbGrayed);
  EXPECT_FALSE(box->Checked()) << "a greyed box is not checked";
  EXPECT_EQ(kwtest::CheckState(box->Handle()), BST_INDETERMINATE);
  kwtest::Click(box->Handle());
  EXPECT_EQ(box->State(), cbChecked);
  // Three clicks and one SetState make four: changing the state from code raises OnClick too. The
  // states run checked, unchecked, greyed, checked.
  EXPECT_EQ(clicks, 4);
  form->Free();
}

TEST_F(FormsTest, EditMemoAndComboBoxTextsFollowTheirWindows) {
  TForm* form = kwtest::NewForm(L"Texts");
  auto* edit = Put<TEdit>(form);
  auto* memo = Put<TMemo>(form);
  auto* combo = Put<TComboBox>(form);
  form->Show();
  // Changes the window directly, as typing would, so Text() passes only if it follows the window
  // and not a stored copy.
  SetWindowTextW(static_cast<HWND>(edit->Handle()), L"typed");
  EXPECT_EQ(edit->Text(), L"typed");
  SetWindowTextW(static_cast<HWND>(memo->Handle()), L"one\r\ntwo");
  ASSERT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Get(1), L"two");
  memo->Lines()->Add(L"three");
  // Lines are joined with CR LF and none follows the last one.
  EXPECT_EQ(kwtest::Text(memo->Handle()), L"one\r\ntwo\r\nthree");
  memo->Lines()->Clear();
  EXPECT_EQ(memo->Text(), L"");

  combo->Items()->Add(L"red");
  combo->Items()->Add(L"green");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), L"green");
  // Text that matches no item is kept as typed and is not added to the list, so the count below
  // stays at 2.
  combo->SetText(L"free text");
  EXPECT_EQ(combo->Text(), L"free text");
  EXPECT_EQ(SendMessageW(static_cast<HWND>(combo->Handle()), CB_GETCOUNT, 0, 0), 2);
  form->Free();
}

TEST_F(FormsTest, ListBoxItemsFollowTheWindowAndADoubleClickOnAnItemIsReported) {
  TForm* form = kwtest::NewForm(L"List");
  auto* list = Put<TListBox>(form);
  // One item is added before the form is shown and one after; both must be in the window's list.
  list->Items()->Add(L"report.txt");
  // Starts at -2, which is neither an index nor the -1 for no selection, so a handler that did not
  // run can be told apart.
  int doubleClicks = 0, indexSeen = -2;
  list->SetOnDblClick(TNotifyEvent::Bind(nullptr, [&](TObject* Sender) {
    ++doubleClicks;
    indexSeen = static_cast<TListBox*>(Sender)->ItemIndex();
  }));
  form->Show();
  list->Items()->Add(L"app.log");
  HWND wnd = static_cast<HWND>(list->Handle());
  ASSERT_EQ(SendMessageW(wnd, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(list->ItemIndex(), -1);
  // Selects the other item first, so that the double click has to move the selection to 1 before
  // the event is raised.
  list->SetItemIndex(0);
  EXPECT_EQ(SendMessageW(wnd, LB_GETCURSEL, 0, 0), 0);
  RECT item{};
  SendMessageW(wnd, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  // The order in which Windows delivers a double click: down, up, double click, up. MK_LBUTTON is
  // set only while the button is held.
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    SendMessageW(wnd, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_EQ(indexSeen, 1);
  list->Items()->Clear();
  EXPECT_EQ(SendMessageW(wnd, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
  form->Free();
}

TEST_F(FormsTest, CanFocusNeedsAShownEnabledControlOnAShownForm) {
  TForm* form = kwtest::NewForm(L"Focus");
  auto* panel = Put<TPanel>(form);
  auto* edit = Put<TEdit>(panel);
  EXPECT_FALSE(edit->CanFocus()) << "form not shown";
  // SetFocus raises an exception where CanFocus is false instead of ignoring the request.
  EXPECT_THROW(edit->SetFocus(), EInvalidOperation);
  form->Show();
  EXPECT_TRUE(edit->CanFocus());
  edit->SetFocus();
  EXPECT_TRUE(edit->Focused());
  panel->SetEnabled(false);
  EXPECT_FALSE(edit->CanFocus()) << "disabled parent";
  // Enabled again so that hiding the edit is the only reason left for the next refusal.
  panel->SetEnabled(true);
  edit->Hide();
  EXPECT_FALSE(edit->CanFocus());
  form->Free();
}

TEST_F(FormsTest, TopAlignedControlsStackAndFollowTheParentsWidth) {
  TForm* form = kwtest::NewForm(L"Align", 300, 200);
  auto* first = Put<TPanel>(form);
  first->SetHeight(30);
  first->SetAlign(alTop);
  auto* second = Put<TPanel>(form);
  second->SetHeight(20);
  second->SetAlign(alTop);
  EXPECT_EQ(first->BoundsRect().Top, 0);
  // The first panel takes rows 0 to 29, so the second starts at its height of 30. Both span the
  // client width of 300.
  EXPECT_EQ(second->BoundsRect().Top, 30);
  EXPECT_EQ(second->Width(), 300);
  form->SetClientWidth(400);
  EXPECT_EQ(first->Width(), 400);
  // Checks the real window as well, since the object's stored bounds could change without the
  // window being moved.
  kwtest::Bounds b = kwtest::BoundsOf(second->Handle());
  EXPECT_EQ(b.Width, 400);
  EXPECT_EQ(b.Top, 30);
  form->Free();
}

TEST_F(FormsTest, ControlsPropertiesReachTheirWindows) {
  TForm* form = kwtest::NewForm(L"Properties");
  auto* button = Put<TButton>(form);
  button->SetBounds(10, 20, 90, 30);
  button->SetCaption(L"&Send");
  auto* hidden = Put<TButton>(form);
  // Hidden and disabled before the form is shown, so both states must still hold once the windows
  // are up.
  hidden->Hide();
  hidden->SetEnabled(false);
  form->Show();
  // The search text has no ampersand although the caption does; the mark only names the shortcut
  // key.
  kwtest::Wnd found = kwtest::FindChild(form->Handle(), L"TButton", L"Send");
  ASSERT_EQ(found, button->Handle());
  kwtest::Bounds b = kwtest::BoundsOf(found);
  EXPECT_EQ(std::vector<int>({b.Left, b.Top, b.Width, b.Height}),
            std::vector<int>({10, 20, 90, 30}));
  EXPECT_TRUE(kwtest::IsVisible(found));
  EXPECT_FALSE(kwtest::IsVisible(hidden->Handle()));
  EXPECT_FALSE(kwtest::IsEnabled(hidden->Handle()));
  EXPECT_EQ(kwtest::FindTopLevel(L"TForm", L"Properties"), form->Handle());
  form->Free();
}

TEST_F(FormsTest, ImageTakesThePicturesSizeAndClearsWithNone) {
  TForm* form = kwtest::NewForm(L"Image");
  auto* image = Put<TImage>(form);
  image->SetAutoSize(true);
  image->SetTransparent(true);
  TPicture picture;
  // A null module means the running program, so the bitmap must be linked into the test
  // executable.
  picture.Bitmap()->LoadFromResourceName(nullptr, L"KW_TEST_MARKER");
  image->SetPicture(&picture);
  EXPECT_EQ(image->Width(), 16);
  EXPECT_EQ(image->Height(), 16);
  // Transparency was set before there was a picture and must be passed on to the graphic that
  // arrives later.
  EXPECT_TRUE(image->Picture()->Graphic()->Transparent());
  image->Picture()->Assign(nullptr);
  EXPECT_EQ(image->Picture()->Graphic(), nullptr);
  // After clearing, Graphic() is null but Bitmap() still returns an object, an empty one, so
  // callers can use it without a null check.
  EXPECT_TRUE(image->Picture()->Bitmap()->Empty());
  form->Free();
}

TEST_F(FormsTest, FreeingAParentFreesItsControls) {
  TForm* form = kwtest::NewForm(L"Owner");
  // Owner and parent differ here on purpose: the panel and the edit are both owned by this
  // component, so only the parent link can take the edit along when the panel is freed.
  TComponent owner;
  auto* panel = TComponent::New<TPanel>(&owner);
  panel->SetParent(form);
  auto* edit = TComponent::New<TEdit>(&owner);
  edit->SetParent(panel);
  panel->Free();
  // Zero also shows that freed controls remove themselves from their owner, which would otherwise
  // free them a second time.
  EXPECT_EQ(owner.ComponentCount(), 0) << "the edit went with its parent panel";
  EXPECT_EQ(form->ControlCount(), 0);
  form->Free();
}

}  // namespace
