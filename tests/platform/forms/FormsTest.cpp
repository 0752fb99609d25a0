// Forms as top-level windows: the stored layout, modal showing, the screen's active form
// and control, and screenshots.
#include <windows.h>

#include "platform/classes/Published.h"
#include "platform/classes/StringList.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog::vcl;
using kwtest::FormsTest;

// The form of data/TestForm.dfm, compiled into this test as the resource TTESTFORM.
class TTestForm : public TForm {
  KW_CLASS(TTestForm)
 public:
  // Ties the names used in the stored layout to members of the class. Creating the form looks them
  // up here to fill the control pointers and connect the click handlers, so a name must be the
  // same in the layout and in this list.
  static void Publish(TPublisher<TTestForm>& p) {
    using T = TTestForm;
    p.Field(L"btnOk", &T::btnOk);
    p.Field(L"pnlTop", &T::pnlTop);
    p.Field(L"lblLink", &T::lblLink);
    p.Field(L"memNotes", &T::memNotes);
    p.Field(L"cbAgree", &T::cbAgree);
    p.Field(L"cmbKind", &T::cmbKind);
    p.Method(L"btnOkClick", &T::btnOkClick);
    p.Method(L"lblLinkClick", &T::lblLinkClick);
  }
  // The pointers start as null, so a control that the layout failed to bind shows up in the first
  // assertion of the test.
  TButton* btnOk = nullptr;
  TPanel* pnlTop = nullptr;
  TLabel* lblLink = nullptr;
  TMemo* memNotes = nullptr;
  TCheckBox* cbAgree = nullptr;
  TComboBox* cmbKind = nullptr;
  int OkClicks = 0;
  int LinkClicks = 0;
  void btnOkClick(TObject*) { ++OkClicks; }
  void lblLinkClick(TObject*) { ++LinkClicks; }
};
KW_REGISTER_CLASS(TTestForm, TForm)

class TNoStoredForm : public TForm {
  // Declares nothing besides its class data and comes with no layout, which makes an ordinary
  // creation fail.
  KW_CLASS(TNoStoredForm)
};

// Creates the form once and compares the properties with the stored values, then shows it and
// clicks to prove that the handlers were connected as well.
TEST_F(FormsTest, StoredFormBindsControlsAndConnectsEvents) {
  auto* form = TComponent::New<TTestForm>(nullptr);
  // Stops the test here if a control is missing, since the lines below dereference all six
  // pointers.
  ASSERT_TRUE(form->btnOk && form->pnlTop && form->lblLink && form->memNotes && form->cbAgree &&
              form->cmbKind);
  EXPECT_EQ(form->Name(), L"TestForm");
  EXPECT_EQ(form->Caption(), L"Stored form");
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_TRUE(form->ShowHint());

  EXPECT_EQ(form->btnOk->Caption(), L"&OK");
  EXPECT_TRUE(form->btnOk->Default());
  EXPECT_EQ(form->btnOk->ModalResult(), mrOk);
  EXPECT_EQ(form->btnOk->BoundsRect().Left, 210);
  EXPECT_EQ(form->btnOk->Parent(), form);
  EXPECT_EQ(form->pnlTop->Color(), clHighlightText);
  EXPECT_EQ(form->pnlTop->Width(), 300) << "aligned to the top: the form's client width";
  EXPECT_EQ(form->lblLink->Parent(), form->pnlTop);
  EXPECT_EQ(form->lblLink->Cursor(), crHandPoint);
  EXPECT_EQ(form->lblLink->Font()->Color(), clBlue);
  EXPECT_TRUE(form->lblLink->Font()->Style().Contains(fsUnderline));
  EXPECT_GT(form->lblLink->Width(), 3) << "auto-sized to its caption";
  EXPECT_EQ(form->memNotes->Lines()->Count(), 2);
  EXPECT_EQ(form->memNotes->Text(), L"first line\r\nsecond line");
  EXPECT_TRUE(form->memNotes->ReadOnly());
  EXPECT_EQ(form->memNotes->BorderStyle(), bsNone);
  EXPECT_EQ(form->memNotes->Color(), form->Color()) << "ParentColor";
  // The grayed third state is not the same as checked, so Checked() must be false while State() is
  // cbGrayed.
  EXPECT_EQ(form->cbAgree->State(), cbGrayed);
  EXPECT_FALSE(form->cbAgree->Checked());
  EXPECT_EQ(form->cmbKind->ItemIndex(), 1);
  EXPECT_EQ(form->cmbKind->Text(), L"beta");
  EXPECT_EQ(form->memNotes->TabOrder(), 2);

  // Showing comes before the position check because centring is tested on a visible form. On a
  // screen 1920 wide, a form 306 wide has to start at (1920 - 306) / 2 = 807.
  form->Show();
  EXPECT_EQ(form->Left(), (Screen->Width() - form->Width()) / 2) << "poScreenCenter";
  kwtest::Click(form->btnOk->Handle());
  kwtest::Click(form->lblLink->WindowHandle());
  EXPECT_EQ(form->OkClicks, 1);
  EXPECT_EQ(form->LinkClicks, 1);
  form->Free();
}

// New looks for a layout that belongs to the derived class and raises when there is none.
// CreateNew does without the layout, so the form comes out with no controls.
TEST_F(FormsTest, DerivedFormWithoutStoredLayoutRaisesUnlessCreatedNew) {
  EXPECT_THROW(TComponent::New<TNoStoredForm>(nullptr), EResNotFound);
  auto* form = TCustomForm::CreateNew<TNoStoredForm>(nullptr);
  EXPECT_EQ(form->ControlCount(), 0);
  form->Free();
}

// A modal form with an OK and a Cancel button next to a second, ordinary form.
struct TModalSetup {
  // Members are initialised in the order of declaration, so Dialog has to stand before the two
  // buttons that take it as their owner.
  TForm* Other = kwtest::NewForm(L"Other");
  TForm* Dialog = kwtest::NewForm(L"Modal dialog");
  TButton* Ok = TComponent::New<TButton>(Dialog);
  TButton* Cancel = TComponent::New<TButton>(Dialog);
  TModalSetup() {
    Ok->SetParent(Dialog);
    Ok->SetCaption(L"&OK");
    Ok->SetModalResult(mrOk);
    // Default lets Enter press this button and Cancel does the same for Escape on the other one;
    // the keyboard cases below depend on both.
    Ok->SetDefault(true);
    Cancel->SetParent(Dialog);
    Cancel->SetCaption(L"Cancel");
    Cancel->SetLeft(100);
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    // Other must be on screen before the dialog opens, so that ShowModal has a second window to
    // disable.
    Other->Show();
  }
  // The buttons are not freed here, because Dialog owns them and releases them with itself.
  ~TModalSetup() {
    Dialog->Free();
    Other->Free();
  }
};

// Runs the same dialog once for each way of closing it. Every round checks the result, the state
// of the other window during and after the modal loop, and that the dialog is hidden again.
TEST_F(FormsTest, ShowModalReturnsTheModalResultAndDisablesOtherWindows) {
  struct TCase {
    const wchar_t* Name;
    // Called with the dialog's window while ShowModal is still running; it has to do something
    // that closes the dialog.
    std::function<void(kwtest::Wnd)> Answer;
    TModalResult Expected;
  };
  const TCase cases[] = {
      {L"OK button", kwtest::PressButton(L"OK"), mrOk},
      {L"Cancel button", kwtest::PressButton(L"Cancel"), mrCancel},
      {L"close box", kwtest::CloseWindow(), mrCancel},
      {L"Enter presses the default button", [](kwtest::Wnd w) { kwtest::PostKey(w, VK_RETURN); },
       mrOk},
      {L"Escape",
       [](kwtest::Wnd w) { kwtest::PostKey(kwtest::FindChild(w, L"", L"&OK"), VK_ESCAPE); },
       mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Built anew for each case, so no modal result or focus is carried over from the round before.
    TModalSetup setup;
    // Starts as true, so the check below fails if the callback never ran.
    bool otherEnabled = true;
    HWND other = static_cast<HWND>(setup.Other->Handle());
    // Has to be set up before ShowModal, which does not return until something has closed the
    // dialog.
    kwtest::ModalAnswer answer(L"TForm", L"Modal dialog", [&](kwtest::Wnd w) {
      // Read inside the modal loop, because the other window is enabled again by the time
      // ShowModal returns.
      otherEnabled = IsWindowEnabled(other);
      c.Answer(w);
    });
    EXPECT_EQ(setup.Dialog->ShowModal(), c.Expected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_FALSE(setup.Dialog->Visible());
  }
}

// Here the key goes to the button's own window, while the table above posts Enter to the form.
TEST_F(FormsTest, EnterOnAFocusedButtonPressesThatButton) {
  TModalSetup setup;
  kwtest::ModalAnswer answer(L"TForm", L"Modal dialog", [](kwtest::Wnd w) {
    kwtest::Wnd ok = kwtest::FindChild(w, L"", L"&OK");
    kwtest::PostKey(ok, VK_RETURN);
  });
  EXPECT_EQ(setup.Dialog->ShowModal(), mrOk);
}

TEST_F(FormsTest, RunShowsTheMainFormAndEndsWhenItCloses) {
  // CreateForm also makes the first form the main form, and closing that form is what ends Run
  // below.
  auto* form = Application->CreateForm<TForm>();
  EXPECT_EQ(Application->MainForm(), form) << "the first form made with CreateForm";
  form->SetCaption(L"Main window");
  TButton* quit = TComponent::New<TButton>(form);
  quit->SetParent(form);
  std::vector<String> events;
  // Only serves as the object the handlers are bound to. It lives until the end of the test,
  // longer than the form.
  TObject owner;
  quit->SetOnClick(TNotifyEvent::Bind(&owner, [&](TObject*) { form->Close(); }));
  form->SetOnShow(TNotifyEvent::Bind(&owner, [&](TObject*) { events.push_back(L"show"); }));
  // The action is passed by reference, and setting it to caFree asks for the form to be destroyed
  // rather than just hidden.
  form->SetOnClose(TCloseEvent::Bind(&owner, [&](TObject*, TCloseAction& action) {
    events.push_back(L"close");
    action = caFree;
  }));
  form->SetOnDestroy(TNotifyEvent::Bind(&owner, [&](TObject*) { events.push_back(L"destroy"); }));
  // Posted before Run because Run blocks until the main form closes; the click waits in the
  // message queue until the loop picks it up.
  kwtest::PostClick(quit->Handle());
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  // Lets messages still queued after Run be handled, so that a delayed release of the form is
  // finished before the events are compared.
  kwtest::Pump();
  EXPECT_EQ(events, (std::vector<String>{L"show", L"close", L"destroy"})) << "caFree releases it";
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormsTest, ScreenFollowsTheActiveFormAndControl) {
  int formChanges = 0, controlChanges = 0;
  TObject owner;
  Screen->SetOnActiveFormChange(TNotifyEvent::Bind(&owner, [&](TObject*) { ++formChanges; }));
  Screen->SetOnActiveControlChange(TNotifyEvent::Bind(&owner, [&](TObject*) { ++controlChanges; }));
  TForm* form = kwtest::NewForm(L"Active");
  form->SetName(L"frmActive");
  TEdit* first = TComponent::New<TEdit>(form);
  first->SetParent(form);
  TEdit* second = TComponent::New<TEdit>(form);
  second->SetParent(form);
  second->SetTop(40);
  form->Show();
  // Activation comes through window messages, so the test pumps until the screen reports the form
  // instead of checking at once.
  EXPECT_TRUE(kwtest::PumpUntil([&] { return Screen->ActiveForm() == form; }));
  EXPECT_EQ(Screen->ActiveCustomForm(), form);
  // Only a lower bound, as other activations may be counted too.
  EXPECT_GE(formChanges, 1);
  second->SetFocus();
  kwtest::Pump();
  EXPECT_EQ(Screen->ActiveControl(), second);
  EXPECT_EQ(form->ActiveControl(), second);
  // Showing the form and the first SetFocus have already raised the counter, so the next change is
  // measured from this value.
  int before = controlChanges;
  first->SetFocus();
  kwtest::Pump();
  EXPECT_EQ(Screen->ActiveControl(), first);
  EXPECT_EQ(controlChanges, before + 1);
  // Freeing the form must also clear what the screen remembers, or ActiveControl and ActiveForm
  // would point to destroyed objects.
  form->Free();
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
  EXPECT_EQ(Screen->Width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Screen->Height(), GetSystemMetrics(SM_CYSCREEN));
}

// Saves a visible form to a file and reads the bitmap header back by hand, so the result is
// checked without the bitmap classes.
TEST_F(FormsTest, ScreenshotOfAFormIsABitmapOfTheFormsSize) {
  TForm* form = kwtest::NewForm(L"Screenshot", 240, 120);
  TPanel* panel = TComponent::New<TPanel>(form);
  panel->SetParent(form);
  panel->SetAlign(alTop);
  panel->SetColor(clRed);
  form->Show();
  kwtest::Pump();
  std::wstring path = kwtest::ScratchDir(L"shot") + L"form.bmp";
  ASSERT_TRUE(kwtest::SaveScreenshot(form->Handle(), path));
  std::string bytes = kwtest::ReadFileBytes(path);
  // A bitmap file starts with a 14-byte file header and a 40-byte info header, so pixels exist
  // only beyond byte 54. The assertion also keeps the reads below inside the data.
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Reads a 32-bit header field at a byte offset: 2 holds the file size, 18 the width and 22 the
  // height. The 16-bit field at 28 holds the bits per pixel.
  auto field = [&](size_t at) { return *reinterpret_cast<const std::int32_t*>(bytes.data() + at); };
  EXPECT_EQ(static_cast<size_t>(field(2)), bytes.size());
  // The size to expect is that of the whole window with its frame, not the 240 by 120 client area.
  EXPECT_EQ(field(18), form->Width());
  EXPECT_EQ(field(22), form->Height());
  EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(bytes.data() + 28), 24);
  form->Hide();
  EXPECT_FALSE(kwtest::SaveScreenshot(form->Handle(), path)) << "hidden windows are not on screen";
  form->Free();
}

}  // namespace
