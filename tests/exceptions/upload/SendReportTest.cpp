// The error dialog's "Send report" button and the consent dialog behind it, in process: where
// the button goes, what the consent dialog lists and takes, that Don't send sends nothing,
// and that a double-click opens a listed file with the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/classes/StringList.h"
#include "src/core/ReportQueue.h"
#include "src/exceptions/LogDlgOnScreen.h"
#include "src/exceptions/LogSendDlg.h"
#include "tests/exceptions/logger/DialogTestSupport.h"
#include "tests/exceptions/logger/LoggerTestSupport.h"
#include "tests/support/collector/Collector.h"

namespace kwlog {
namespace {

using test::DialogSteps;
using test::RaiseIntoApplication;
using vcl::String;

// Gives each test a new active logger whose log file and queue lie in a scratch folder, so that a
// test can read on disk what a dialog left behind. WithDialog raises an exception and works
// through the error dialog; WithConsent builds on it and goes one dialog further.
class SendReport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kwtest::ScratchDir(L"sendreport");
    log.reset(vcl::TComponent::New<TKwExceptionLog>(nullptr));
    log->SetLogFile(dir + L"errors.log");
    log->SetActive(true);
    // Nothing listens there: what Send queues stays in the queue to be looked at.
    log->SendTo()->SetUploadURL(L"http://localhost:" + std::to_wstring(kwtest::FreePort()) + L"/");
    log->SendTo()->SetQueueFolder(dir + L"queue");
    log->SendTo()->SetWWW(L"https://support.example.com/");
    log->SendTo()->UploadFields()->Add(L"prod=SendReportTest");
  }
  // Raises an exception and runs Step on the error dialog until it says done; the dialog is
  // then closed.
  void WithDialog(const std::function<bool(TfrmKwLogErrorDialog&)>& Step) {
    // Set up before the raise, since Done is checked as soon as RaiseIntoApplication returns. A
    // Step that returns false is called again, so it must remember what it has already done.
    DialogSteps steps([&](TfrmKwLogErrorDialog& d) {
      if (!Step(d)) return false;
      d.SetModalResult(vcl::mrOk);
      return true;
    });
    RaiseIntoApplication(vcl::EConvertError(L"for the report"));
    EXPECT_TRUE(steps.Done()) << "the error dialog was not worked through";
  }
  // Presses "Send report" and hands the consent dialog to Consent once it is on screen.
  void WithConsent(const std::function<void(TfrmKwLogSendReport&)>& Consent) {
    // Stage 0 presses the button, stage 1 waits for the consent dialog and hands it over once,
    // stage 2 waits until it is gone. Consent must therefore see to it that its dialog closes, or
    // the error dialog stays open.
    int stage = 0;
    WithDialog([&](TfrmKwLogErrorDialog& d) {
      if (stage == 0) {
        test::PostClick(d.btnSendReport);
        ++stage;
        return false;
      }
      TfrmKwLogSendReport* consent = SendReportDialogOnScreen();
      if (stage == 1 && consent) {
        Consent(*consent);
        ++stage;
      }
      return stage == 2 && !consent;
    });
  }
  // Makes a new queue object on the logger's folder for each call, so a step can ask repeatedly
  // until a report has arrived.
  std::vector<upload::TQueuedReport> Queued() {
    return upload::TReportQueue(dir + L"queue").Reports();
  }

  String dir;
  vcl::TOwned<TKwExceptionLog> log;
};

// The expected left edge is 8 plus 130 for each button that the logger's options show before this
// one: none gives 8, one 138, two 268. The "no mail button" case stays at 268: its logger options
// still name both, and only its dialog options lack doEmail. Where the button is hidden, the left
// edge is not checked.
TEST_F(SendReport, TheButtonFollowsTheShownButtonsAndNeedsAnAddress) {
  const TKwLDialogOptions all{doScreenshot, doEmail, doWeb, doUpload};
  const struct {
    const char* name;
    TKwLAOptions options;
    TKwLDialogOptions dialogOptions;
    bool url;
    bool visible;
    int left;
  } cases[] = {
      {"defaults", {laShowSendEMail, laShowSupportLink}, all, true, true, 268},
      {"no address", {laShowSendEMail, laShowSupportLink}, all, false, false, 268},
      {"no upload option",
       {laShowSendEMail, laShowSupportLink},
       {doScreenshot, doEmail, doWeb},
       true,
       false,
       268},
      {"no mail option", {laShowSupportLink}, all, true, true, 138},
      {"no mail button",
       {laShowSendEMail, laShowSupportLink},
       {doScreenshot, doWeb, doUpload},
       true,
       true,
       268},
      {"mail only", {laShowSendEMail}, all, true, true, 138},
      {"alone", {}, all, true, true, 8},
  };
  // Kept because the "no address" case clears the URL and the cases after it need it back.
  const String url = log->SendTo()->UploadURL();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log->SetOptions(c.options);
    log->SendTo()->SetOptions(c.dialogOptions);
    log->SendTo()->SetUploadURL(c.url ? url : L"");
    WithDialog([&](TfrmKwLogErrorDialog& d) {
      EXPECT_EQ(d.btnSendReport->Visible(), c.visible);
      EXPECT_EQ(kwtest::IsVisible(d.btnSendReport->Handle()), c.visible);
      if (c.visible) {
        EXPECT_EQ(d.btnSendReport->Caption(), L"Send report");
        EXPECT_EQ(kwtest::BoundsOf(d.btnSendReport->Handle()).Left, c.left);
        EXPECT_EQ(d.btnSendReport->BoundsRect().Top, d.btnClose->BoundsRect().Top) << "in the row";
        EXPECT_EQ(d.btnSendReport->Height(), d.btnClose->Height());
      }
      EXPECT_EQ(d.OnActivateUpload.Data(), log.get());
      return true;
    });
  }
}

TEST_F(SendReport, TheConsentDialogListsTheFilesAndDontSendSendsNothing) {
  WithConsent([&](TfrmKwLogSendReport& consent) {
    EXPECT_EQ(consent.Caption(), L"Send report");
    EXPECT_EQ(consent.lblEMail->Caption(), L"Your e-mail");
    EXPECT_EQ(consent.lblComments->Caption(), L"What were you doing?");
    EXPECT_EQ(consent.btnSend->Caption(), L"Send");
    EXPECT_EQ(consent.btnDontSend->Caption(), L"Don't send");
    ASSERT_EQ(consent.lbFiles->Items()->Count(), 2);
    EXPECT_EQ(consent.lbFiles->Items()->Get(0).rfind(L"report.txt (", 0), 0u);
    EXPECT_EQ(consent.lbFiles->Items()->Get(1).rfind(L"errors.log (", 0), 0u);
    EXPECT_EQ(SendMessageW(static_cast<HWND>(consent.lbFiles->Handle()), LB_GETCOUNT, 0, 0), 2);
    kwtest::PostText(consent.edEMail->Handle(), L"nobody@example.org");
    kwtest::PostClick(consent.btnDontSend->Handle());
  });
  EXPECT_TRUE(Queued().empty());
  WIN32_FIND_DATAW found{};
  // The listed files lie in a temporary folder under the queue folder while the dialog is open; no
  // such folder may be left.
  HANDLE any = FindFirstFileW((dir + L"queue\\.tmp-*").c_str(), &found);
  EXPECT_EQ(any, INVALID_HANDLE_VALUE) << "the report shown is removed again";
  if (any != INVALID_HANDLE_VALUE) FindClose(any);
}

TEST_F(SendReport, SendQueuesTheReportWithWhatTheUserTyped) {
  WithConsent([&](TfrmKwLogSendReport& consent) {
    // The blanks around the address must be trimmed, and the \r typed as Enter must arrive as \r\n
    // in the queued comments.
    kwtest::PostText(consent.edEMail->Handle(), L" user@example.org ");
    kwtest::PostText(consent.meComments->Handle(), L"I pressed\rthe button");
    kwtest::PostClick(consent.btnSend->Handle());
  });
  const std::vector<upload::TQueuedReport> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  const upload::TManifest& m = queued[0].Manifest;
  using Field = std::pair<String, String>;
  // Order counts in this comparison: the logger's own upload fields come first, then what the user
  // typed.
  EXPECT_EQ(m.Fields, (std::vector<Field>{{L"prod", L"SendReportTest"},
                                          {L"email", L"user@example.org"},
                                          {L"comments", L"I pressed\r\nthe button"}}));
  EXPECT_EQ(m.Signature.rfind(L"EConvertError|", 0), 0u) << vcl::ToUtf8(m.Signature);
  ASSERT_EQ(m.Files.size(), 2u);
  const String report = vcl::FromUtf8(kwtest::ReadFileBytes(
      upload::TReportQueue::PartPath(dir + L"queue\\" + queued[0].Name + L"\\", m.Files[0])));
  EXPECT_NE(report.find(L"for the report"), String::npos) << vcl::ToUtf8(report);
  EXPECT_NE(vcl::FromUtf8(kwtest::ReadFileBytes(dir + L"errors.log")).find(report), String::npos)
      << "the report sent is the report logged";
}

TEST_F(SendReport, TheScreenshotBoxAddsAScreenshot) {
  // Steps keep coming while the consent dialog is on screen, so this flag lets Send be clicked
  // only once.
  bool sent = false;
  WithDialog([&](TfrmKwLogErrorDialog& d) {
    if (TfrmKwLogSendReport* consent = SendReportDialogOnScreen()) {
      if (!std::exchange(sent, true)) {
        EXPECT_EQ(consent->lbFiles->Items()->Get(2).rfind(L"screenshot.bmp (", 0), 0u);
        kwtest::PostClick(consent->btnSend->Handle());
      }
      return false;
    }
    // The box doubles as the memory of the first step: unticked means that nothing has been
    // pressed yet. Once it is ticked, the step waits until Send has put a report in the queue.
    if (!d.cbAttachScreenshot->Checked()) {
      kwtest::Click(d.cbAttachScreenshot->Handle());
      test::PostClick(d.btnSendReport);
      return false;
    }
    return !Queued().empty();
  });
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].Manifest.Files.back(),
            (upload::TManifestFile{L"screenshot", L"screenshot.bmp"}));
}

// Kilobytes are rounded up, so 1025 bytes make 2 KB and 1048575 make 1024 KB. From 1048576 on, the
// size is in megabytes with one decimal: 5 * 1048576 + 524288 gives 5.5. Of the path, only the
// file name is shown.
TEST(SendReportLines, NameAndSize) {
  const struct {
    std::int64_t size;
    const wchar_t* line;
  } cases[] = {{0, L"a.log (0 bytes)"},       {1, L"a.log (1 byte)"},
               {1023, L"a.log (1023 bytes)"}, {1024, L"a.log (1 KB)"},
               {1025, L"a.log (2 KB)"},       {1048575, L"a.log (1024 KB)"},
               {1048576, L"a.log (1.0 MB)"},  {5 * 1048576 + 524288, L"a.log (5.5 MB)"}};
  for (const auto& c : cases)
    EXPECT_EQ(ReportFileLine({L"C:\\queue\\.tmp-x\\log\\a.log", c.size}), c.line) << c.size;
}

// The shell opens a listed file with what its type is registered to: here a recording
// program for a private extension.
class SendReportShell : public SendReport {
 protected:
  void SetUp() override {
    // The base comes first, since it makes the folder and the logger used here; the log file it
    // set is then replaced by one with the private extension.
    SendReport::SetUp();
    log->SetLogFile(dir + L"errors.kwluploadtest");
    received = dir + L"opened.txt";
    const char* recorder = std::getenv("KW_URL_RECORDER");
    ASSERT_TRUE(recorder && *recorder);
    // The shell puts the path of the opened file in place of %1; the quotes keep paths with blanks
    // in one piece.
    const std::wstring command =
        L"\"" + kwtest::WinPath(recorder) + L"\" \"" + received + L"\" \"%1\"";
    SetKey(L".kwluploadtest", L"KwLogUploadTest.File");
    SetKey(L"KwLogUploadTest.File\\shell\\open\\command", command);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".kwluploadtest");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"KwLogUploadTest.File");
    SendReport::TearDown();
  }
  static void SetKey(const std::wstring& Path, const std::wstring& Value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    // The null name sets the key's default value. The size is in bytes and includes the closing
    // null: 20 characters make 21 * 2 = 42.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                   static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  std::wstring received;
};

TEST_F(SendReportShell, ADoubleClickOpensTheListedCopyWithTheShell) {
  String shown;
  WithConsent([&](TfrmKwLogSendReport& consent) {
    HWND list = static_cast<HWND>(consent.lbFiles->Handle());
    RECT item{};
    // Entry 1 is the log; its rectangle is in client coordinates, as the mouse messages expect.
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
      SendMessageW(list, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    // Waits while the dialog is still open, because Don't send removes the listed copy.
    kwtest::PumpUntil([&] { return vcl::FileExists(received); }, 20000);
    kwtest::PostClick(consent.btnDontSend->Handle());
  });
  const std::string opened = kwtest::ReadFileBytes(received);
  // The path must lie in the temporary folder, which shows that the shell got the copy and not the
  // log itself.
  EXPECT_EQ(opened.rfind(vcl::ToUtf8(dir + L"queue\\.tmp-"), 0), 0u) << opened;
  EXPECT_NE(opened.find("\\log\\errors.kwluploadtest"), std::string::npos) << opened;
}

}  // namespace
}  // namespace kwlog
