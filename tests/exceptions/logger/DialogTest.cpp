/*
 * Raises exceptions into an active logger and checks the dialog it puts on the screen: geometry,
 * captions, options, actions, keys and the mail it sends. The dialog is modal, so WithDialog sets
 * up a DialogSteps first and then raises; the inspection runs from a timer inside the modal loop,
 * and the raise comes back once the dialog is closed. Expected tops and heights are the stored
 * ones plus HeaderGrowth, because the header's height depends on the font of the machine.
 * ErrorDialogMail adds a mail provider that records its calls, which are read after the dialogs
 * have closed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/classes/StringList.h"
#include "tests/exceptions/logger/DialogTestSupport.h"
#include "tests/exceptions/logger/LoggerTestSupport.h"
#include "tests/support/mapi/MapiRecord.h"

namespace kwlog {
namespace {

using test::DialogSteps;
using test::NewActiveLogger;
using test::RaiseIntoApplication;
using vcl::String;

// Holds width and height, unlike the rectangles of the layout test, which hold right and bottom
// edges.
struct Layout {
  int Left, Top, Width, Height;
  bool Visible;
  String Caption;
};

// Reads the control's own properties. ExpectWindowMatches compares those with the real window, for
// controls that have one.
Layout LayoutOf(vcl::TControl* c) {
  return {c->Left(), c->Top(), c->Width(), c->Height(), c->Visible(), c->Caption()};
}

// The control's own window agrees with what the control says.
void ExpectWindowMatches(vcl::TWinControl* c) {
  // The comparison needs bounds relative to the parent, since Left and Top of a control are.
  kwtest::Bounds b = kwtest::BoundsOf(c->Handle());
  EXPECT_EQ(b.Left, c->Left()) << vcl::ToUtf8(c->Name());
  EXPECT_EQ(b.Top, c->Top()) << vcl::ToUtf8(c->Name());
  EXPECT_EQ(b.Width, c->Width()) << vcl::ToUtf8(c->Name());
  EXPECT_EQ(b.Height, c->Height()) << vcl::ToUtf8(c->Name());
  EXPECT_EQ(kwtest::IsVisible(c->Handle()), c->Visible()) << vcl::ToUtf8(c->Name());
}

// Compared letter for letter with the label's caption and also measured by HeaderGrowth, so a
// change to the dialog's wording or spacing has to be made here as well.
constexpr wchar_t Header[] =
    L"A crash has been detected\r\n\r\nTo help the development process, this program will try "
    L"and gather the information about the crash, andthe state of your machine at the time of "
    L"the crash. This data can then be sent to product support or saved to a file.";

// How far the header's text in the dialog's font, with a blank row under it, reaches below
// the stored label (70 high): everything under the header moves down by as much.
int HeaderGrowth(TfrmKwLogErrorDialog& d) {
  // Measured at the label's stored width of 425. A text height of 78 gives 78 + 1 - 70 = 9, the
  // same shift as the layout test's header that needs 79; a height of 60 would give -9 and is held
  // at 0, because the label does not shrink.
  return std::max(0, vcl::TextExtent(*d.lblHeader->Font(), Header, 425).Height + 1 - 70);
}

// Saves the dialog's screenshot and, beside it, where the header's text lies in it (the
// box list that check-text-edges.py reads after this test: picture, name, left, top,
// width, height).
void SaveShotWithHeaderBox(TfrmKwLogErrorDialog& d, const std::string& name) {
  // On failure this leaves just this helper, before the box list is written, so no list appears
  // without its picture.
  ASSERT_TRUE(kwtest::SaveScreenshot(d.Handle(), vcl::FromUtf8(name + ".bmp")));
  RECT window, label;
  // Both rectangles are in screen coordinates and the window's includes its frame, so the
  // differences below count from the outer corner of the window, not from its client area.
  GetWindowRect(static_cast<HWND>(d.Handle()), &window);
  GetWindowRect(static_cast<HWND>(d.lblHeader->WindowHandle()), &label);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  std::ofstream(name + ".boxes") << name << ".bmp lblHeader " << label.left - window.left << ' '
                                 << label.top - window.top << ' ' << label.right - label.left << ' '
                                 << label.bottom - label.top << '\n';
}

// No two shown controls of the dialog overlap, and each lies inside its parent.
void ExpectNothingOverlaps(TfrmKwLogErrorDialog& d) {
  // Bounds are relative to the parent, so only siblings can be compared with each other: this
  // group lies on the form, the next one on the header panel.
  const std::vector<vcl::TControl*> row{d.pnlHeader, d.gbExceptionReason, d.btnEmail,
                                        d.btnGoWEB,  d.btnClose,          d.cbAttachScreenshot};
  const std::vector<vcl::TControl*> header{d.imgError, d.lblHeader, d.lblProductSite};
  for (const auto* group : {&row, &header}) {
    for (vcl::TControl* a : *group) {
      // Hidden controls are left out because they may share a place with a shown one: without the
      // mail option the web button stands at 8, where the hidden mail button is too.
      if (!a->Visible()) continue;
      vcl::TRect r = a->BoundsRect();
      EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= a->Parent()->ClientWidth() &&
                  r.Bottom <= a->Parent()->ClientHeight())
          << vcl::ToUtf8(a->Name()) << " leaves its parent";
      for (vcl::TControl* b : *group) {
        if (a == b || !b->Visible()) continue;
        vcl::TRect o = b->BoundsRect();
        // Edges that touch count as apart: a control ending at 205 and one starting at 205 do not
        // overlap. One of the four conditions is enough.
        bool apart =
            r.Right <= o.Left || o.Right <= r.Left || r.Bottom <= o.Top || o.Bottom <= r.Top;
        EXPECT_TRUE(apart) << vcl::ToUtf8(a->Name()) << " overlaps " << vcl::ToUtf8(b->Name());
      }
    }
  }
}

// Googletest builds a new fixture for each test, so options changed on the logger in one test do
// not reach the next.
class ErrorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    log.reset(NewActiveLogger(L"dialog", edExtended));
    log->SendTo()->SetWWW(L"https://support.example.com/");
    log->SendTo()->SetEMail(L"support@example.com");
  }
  // Raises an exception into the logger and runs Inspect on the shown dialog, then closes it.
  void WithDialog(const String& message,
                  const std::function<void(TfrmKwLogErrorDialog&)>& inspect) {
    // Must exist before the raise below, which does not return while the dialog is open.
    DialogSteps steps([&](TfrmKwLogErrorDialog& d) {
      inspect(d);
      // Ends the modal loop. It is set after the inspection, so a failed ASSERT inside the
      // inspection, which returns just from that lambda, still closes the dialog.
      d.SetModalResult(vcl::mrOk);
      return true;
    });
    RaiseIntoApplication(vcl::EConvertError(message));
    // Without a dialog the step is not called, and Done stays false.
    EXPECT_TRUE(steps.Done()) << "the error dialog did not appear";
  }
  vcl::TOwned<TKwExceptionLog> log;
};

TEST_F(ErrorDialog, FixedPartsOfTheDefaultDialog) {
  WithDialog(L"Something broke", [&](TfrmKwLogErrorDialog& d) {
    const int down = HeaderGrowth(d);
    EXPECT_EQ(d.Caption(), L"Error");
    EXPECT_EQ(kwtest::Text(d.Handle()), L"Error");
    EXPECT_EQ(d.ClientWidth(), 492);
    EXPECT_EQ(d.BorderStyle(), vcl::bsDialog);
    EXPECT_FALSE(d.Icon()->Empty());
    // Guards the next line, which would otherwise go through a null graphic.
    ASSERT_NE(d.imgError->Picture()->Graphic(), nullptr);
    EXPECT_FALSE(d.imgError->Picture()->Graphic()->Empty());
    // Controls below the header carry the shift: with a growth of 9 the close button is expected
    // at 189. The image and the message do not, since the image stands at the top of the panel and
    // the message counts its top from the reason box that moves with it.
    const struct {
      vcl::TControl* control;
      Layout expected;
    } fixed[] = {
        {d.btnClose, {408, 180 + down, 75, 25, true, L"&Close"}},
        {d.pnlHeader, {0, 0, 492, 100 + down, true, L""}},
        {d.imgError, {10, 10, 32, 32, true, L""}},
        {d.lblHeader, {56, 3, 425, 70 + down, true, Header}},
        {d.gbExceptionReason, {9, 104 + down, 473, 73, true, L" Exception Reason "}},
        {d.lblErrorText, {7, 17, 460, 50, true, L"Something broke"}},
    };
    for (const auto& f : fixed) {
      Layout got = LayoutOf(f.control);
      EXPECT_EQ(got.Left, f.expected.Left) << vcl::ToUtf8(f.control->Name());
      EXPECT_EQ(got.Top, f.expected.Top) << vcl::ToUtf8(f.control->Name());
      EXPECT_EQ(got.Width, f.expected.Width) << vcl::ToUtf8(f.control->Name());
      EXPECT_EQ(got.Height, f.expected.Height) << vcl::ToUtf8(f.control->Name());
      EXPECT_EQ(got.Visible, f.expected.Visible) << vcl::ToUtf8(f.control->Name());
      EXPECT_EQ(got.Caption, f.expected.Caption) << vcl::ToUtf8(f.control->Name());
    }
    EXPECT_TRUE(d.btnClose->Default());
    EXPECT_TRUE(d.btnClose->Cancel());
    EXPECT_TRUE(d.lblErrorText->ReadOnly());
    EXPECT_EQ(d.lblProductSite->Hint(), L"Support homepage");
    const std::vector<vcl::TWinControl*> windows{d.btnClose, d.btnEmail, d.btnGoWEB,
                                                 d.cbAttachScreenshot, d.gbExceptionReason};
    // Checks that the sizes set on the controls have reached their windows.
    for (vcl::TWinControl* c : windows) ExpectWindowMatches(c);
    EXPECT_EQ(kwtest::ClientBounds(d.Handle()).Height, 232 + down);
    ExpectNothingOverlaps(d);
    SaveShotWithHeaderBox(d, "error-dialog-default");
  });
}

TEST_F(ErrorDialog, ALargerFontAndALongAddressClipNothing) {
  const String site = L"https://support.example.com/" + String(60, L'x') + L"/index.html";
  // Set before the raise, since the link's text and width are settled by the time the dialog is
  // inspected.
  log->SendTo()->SetWWW(site);
  WithDialog(L"Something broke", [&](TfrmKwLogErrorDialog& d) {
    EXPECT_GT(d.ClientWidth(), 492) << "the link is wider than the stored dialog";
    // The same gap of 9 as in the stored layout, 492 - 483, now measured from the widened edge.
    EXPECT_EQ(d.btnClose->Left() + d.btnClose->Width(), d.ClientWidth() - 9);
    const int before = d.lblHeader->Height();
    // A negative font height means the height of the characters without the internal leading, here
    // 17 pixels.
    d.Font()->SetHeight(-17);
    // The dialog was already fitted when it was shown, so this is a second fit on top of the
    // first, now with larger texts. Pump then lets the windows handle the messages this caused
    // before they are measured.
    d.FitToText();
    kwtest::Pump();
    // Shows that the label took over the font set on the form and that the fit followed it.
    EXPECT_GT(d.lblHeader->Height(), before);
    for (vcl::TControl* c :
         std::vector<vcl::TControl*>{d.btnEmail, d.btnGoWEB, d.btnClose, d.cbAttachScreenshot}) {
      vcl::TSize text = vcl::TextExtent(*c->Font(), c->Caption());
      // Strictly greater, since a caption that fills the whole control would leave no room for its
      // border.
      EXPECT_GT(c->Width(), text.Width) << vcl::ToUtf8(c->Name());
      EXPECT_GT(c->Height(), text.Height) << vcl::ToUtf8(c->Name());
    }
    ExpectNothingOverlaps(d);
    SaveShotWithHeaderBox(d, "error-dialog-large-font");
  });
}

// The first three fields after the name are the settings, the rest is expected. clientHeight is
// without the header's growth, and link is the caption of the address label.
struct LayoutCase {
  const char* name;
  TKwLAOptions options;
  TKwLDialogOptions dialogOptions;
  const wchar_t* www;
  bool email, check, web;
  int webLeft, clientHeight;
  const wchar_t* link;
};

TEST_F(ErrorDialog, ElementsFollowTheOptions) {
  const TKwLDialogOptions all{doScreenshot, doEmail, doWeb};
  const wchar_t* site = L"https://support.example.com/";
  // The mail button needs laShowSendEMail and doEmail, the check box laShowSendEMail and
  // doScreenshot, the web button laShowSupportLink and doWeb. The web button moves from 138 to 8
  // in the case without laShowSendEMail that still shows it; hiding the mail button through the
  // dialog options leaves it at 138. Without the check box the client is 22 lower, 210 instead of
  // 232. An empty address empties the link but keeps the web button.
  const LayoutCase cases[] = {
      {"defaults",
       {laShowSendEMail, laShowSupportLink},
       all,
       site,
       true,
       true,
       true,
       138,
       232,
       site},
      {"no mail option", {laShowSupportLink}, all, site, false, false, true, 8, 210, site},
      {"no mail button",
       {laShowSendEMail, laShowSupportLink},
       {doScreenshot, doWeb},
       site,
       false,
       true,
       true,
       138,
       232,
       site},
      {"empty web address",
       {laShowSendEMail, laShowSupportLink},
       all,
       L"",
       true,
       true,
       true,
       138,
       232,
       L""},
      {"no support link", {laShowSendEMail}, all, site, true, true, false, 138, 232, L""},
      {"no dialog options",
       {laShowSendEMail, laShowSupportLink},
       {},
       site,
       false,
       false,
       false,
       138,
       210,
       site},
      {"nothing", {}, all, site, false, false, false, 138, 210, L""},
  };
  // The cases share one logger, so each sets all three settings and takes nothing over from the
  // case before it.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    log->SetOptions(c.options);
    log->SendTo()->SetOptions(c.dialogOptions);
    log->SendTo()->SetWWW(c.www);
    WithDialog(L"x", [&](TfrmKwLogErrorDialog& d) {
      EXPECT_EQ(d.btnEmail->Visible(), c.email);
      EXPECT_EQ(kwtest::IsVisible(d.btnEmail->Handle()), c.email);
      EXPECT_EQ(d.cbAttachScreenshot->Visible(), c.check);
      EXPECT_EQ(kwtest::IsVisible(d.cbAttachScreenshot->Handle()), c.check);
      EXPECT_EQ(d.btnGoWEB->Visible(), c.web);
      EXPECT_EQ(kwtest::IsVisible(d.btnGoWEB->Handle()), c.web);
      EXPECT_EQ(d.btnGoWEB->Left(), c.webLeft);
      EXPECT_EQ(kwtest::BoundsOf(d.btnGoWEB->Handle()).Left, c.webLeft);
      const int down = HeaderGrowth(d);
      EXPECT_EQ(d.ClientHeight(), c.clientHeight + down);
      EXPECT_EQ(kwtest::ClientBounds(d.Handle()).Height, c.clientHeight + down);
      EXPECT_EQ(d.lblProductSite->Caption(), c.link);
      EXPECT_EQ(d.btnEmail->Left(), 8);
      // The check box keeps its place when hidden; the client's bottom edge then comes up to 210,
      // right at its top.
      EXPECT_EQ(d.cbAttachScreenshot->Top(), 210 + down);
      // The caption depends on the logger's option, not on visibility: with laShowSendEMail set
      // and doEmail missing, the button is hidden but still has its caption.
      EXPECT_EQ(d.btnEmail->Caption(),
                c.options.Contains(laShowSendEMail) ? L"Email to author" : L"");
      EXPECT_EQ(d.cbAttachScreenshot->Caption(), c.check ? L"to attach screenshot" : L"");
      EXPECT_EQ(d.btnGoWEB->Caption(), c.web ? L"Support homepage" : L"");
      EXPECT_FALSE(d.cbAttachScreenshot->Checked());
    });
  }
}

TEST_F(ErrorDialog, SourceLineIsAddedToTheMessage) {
  log->SetOptions(log->Options() + TKwLAOptions{laShowSourceLine});
  WithDialog(L"with source", [&](TfrmKwLogErrorDialog& d) {
    EXPECT_TRUE(log->MapFile()->ExceptionAnalyzed());
    // The exception is analyzed but the source text is a bare line break here, so the message
    // shown is the exception's text followed by that line break.
    EXPECT_EQ(log->GetFormattedSource(), L"\r\n");
    EXPECT_EQ(d.lblErrorText->Lines()->Text(), L"with source\r\n");
  });
}

TEST_F(ErrorDialog, ActionsAreBoundAndKeepTheDialogOpen) {
  WithDialog(L"actions", [&](TfrmKwLogErrorDialog& d) {
    // The handlers belong to the logger that raised the dialog. They are replaced below by
    // recorders, so the clicks open no page and send no mail.
    EXPECT_EQ(d.OnActivateWeb.Data(), log.get());
    EXPECT_EQ(d.OnActivateEMail.Data(), log.get());
    std::vector<vcl::TObject*> web;
    std::vector<bool> mail;
    d.OnActivateWeb = vcl::TNotifyEvent::Bind(nullptr, [&](vcl::TObject* s) { web.push_back(s); });
    d.OnActivateEMail =
        TKwOnActivateMail::Bind(nullptr, [&](vcl::TObject*, bool shot) { mail.push_back(shot); });
    kwtest::Click(d.btnGoWEB->Handle());
    kwtest::Click(d.lblProductSite->WindowHandle());
    kwtest::Click(d.btnEmail->Handle());
    // Ticked between the two clicks on the mail button, so the recorded flags have to be false and
    // then true.
    kwtest::Click(d.cbAttachScreenshot->Handle());
    EXPECT_TRUE(d.cbAttachScreenshot->Checked());
    kwtest::Click(d.btnEmail->Handle());
    // The button and the label share one event, and the sender tells them apart.
    EXPECT_EQ(web, (std::vector<vcl::TObject*>{d.btnGoWEB, d.lblProductSite}));
    EXPECT_EQ(mail, (std::vector<bool>{false, true}));
    EXPECT_TRUE(d.Showing());
  });
}

TEST_F(ErrorDialog, EscapeAndEnterClose) {
  for (unsigned key : {unsigned{VK_ESCAPE}, unsigned{VK_RETURN}}) {
    // This step sets no modal result: the key alone has to close the dialog. It is posted, so the
    // modal loop handles it after the step has returned, and returning true keeps a later tick
    // from posting a second one.
    DialogSteps steps([&](TfrmKwLogErrorDialog& d) {
      kwtest::PostKey(d.Handle(), key);
      return true;
    });
    RaiseIntoApplication(vcl::EConvertError(L"keys"));
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(kwlog::ErrorDialogOnScreen(), nullptr);
  }
}

// The provider is registered once for the suite, while each test gets its own record file, named
// to the provider through the environment.
class ErrorDialogMail : public ErrorDialog {
 protected:
  static void SetUpTestSuite() {
    registration = new kwtest::mapi::ProviderRegistration(kwtest::mapi::ProviderPath());
  }
  static void TearDownTestSuite() { delete registration; }
  void SetUp() override {
    // Creates the logger that the tests use; this override would otherwise replace the base SetUp.
    ErrorDialog::SetUp();
    record = kwtest::ScratchDir(L"dialogmail") + L"mapi.log";
    SetEnvironmentVariableW(L"KWL_MAPI_LOG", record.c_str());
  }
  // Reads the record anew on each call and keeps just the send calls, so it is meant to be used
  // after the mail has been sent.
  std::vector<kwtest::mapi::Call> Sends() {
    return kwtest::mapi::CallsNamed(kwtest::mapi::ReadCalls(record), "MAPISendMail");
  }
  // Clicks "Email to author"; a failure box of the mail delivery fails the test.
  static void ClickMail(TfrmKwLogErrorDialog& d) {
    // Has to be waiting before the click, because a message box opened by the delivery would hold
    // up the click until someone answers it. #32770 is the window class of standard Windows
    // dialogs and message boxes.
    kwtest::ModalAnswer failure(L"#32770", L"", kwtest::PressButton(L"OK"), 10000);
    kwtest::Click(d.btnEmail->Handle());
    if (failure.Answered()) {
      std::string texts;
      for (const auto& t : failure.Texts()) texts += vcl::ToUtf8(t) + " | ";
      ADD_FAILURE() << "mail delivery showed: " << texts;
    }
  }
  static kwtest::mapi::ProviderRegistration* registration;
  std::wstring record;
};
kwtest::mapi::ProviderRegistration* ErrorDialogMail::registration = nullptr;

TEST_F(ErrorDialogMail, ScreenshotOnlyWhenTheBoxIsVisibleAndTicked) {
  // First round: the logger's setting is on and the box is ticked, but without doScreenshot the
  // box is hidden, and the mail must carry no file.
  log->SendTo()->SetAttachScreenShot(true);
  log->SendTo()->SetOptions({doEmail});
  WithDialog(L"hidden box", [&](TfrmKwLogErrorDialog& d) {
    // Ticked through the property, since a hidden box cannot be clicked.
    d.cbAttachScreenshot->SetChecked(true);
    ClickMail(d);
  });
  // Sending from the dialog leaves the logger's own setting as it was, here on and in the second
  // round off.
  EXPECT_TRUE(log->SendTo()->AttachScreenShot());

  log->SendTo()->SetOptions({doEmail, doScreenshot});
  // Second round, the other way about: the setting is off, and the visible, ticked box alone
  // brings the screenshot along. The log is attached too, to check the order: screenshot first,
  // then log.
  log->SendTo()->SetAttachScreenShot(false);
  log->SendTo()->SetAttachLog(true);
  WithDialog(L"ticked box", [&](TfrmKwLogErrorDialog& d) {
    kwtest::Click(d.cbAttachScreenshot->Handle());
    ClickMail(d);
  });
  EXPECT_FALSE(log->SendTo()->AttachScreenShot());

  auto sends = Sends();
  // Stops here on a wrong count, since the lines below index both sends.
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0]["files"], "0");
  EXPECT_EQ(sends[0]["recip1.address"], "R:support@example.com");
  EXPECT_EQ(sends[1]["files"], "2");
  EXPECT_NE(sends[1]["file1.bmp"], "");
  EXPECT_EQ(sends[1]["file2.path"], vcl::ToAnsi(log->LogFile()));
}

}  // namespace
}  // namespace kwlog
