// A host form whose button handler dereferences a null pointer, dispatched through the
// real message loop, with the logger, its dialog, mail delivery and the host's map file.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rtl/Format.h"
#include "tests/exceptions/logger/DialogTestSupport.h"
#include "tests/exceptions/logger/LoggerTestSupport.h"
#include "tests/support/mapi/MapiRecord.h"

namespace kwlog {
namespace {

using vcl::String;

// Set by FaultClick just before it faults, so the expected texts built from it are valid after
// RunFault.
int FaultLine = 0;

// Owns two buttons and an active logger. Its OnException handler notes the address and class of
// what the logger reports, which the tests compare with the written report.
class THostForm : public vcl::TForm {
  KW_CLASS(THostForm)
 public:
  void Create(vcl::TComponent* AOwner) override {
    vcl::TForm::Create(AOwner);
    SetName(L"HostForm");
    SetCaption(L"Host");
    Fault = AddButton(L"FaultButton", 10, &THostForm::FaultClick);
    Second = AddButton(L"SecondButton", 50, &THostForm::SecondClick);
    Logger = vcl::TComponent::New<TKwExceptionLog>(this);
    Logger->SetFormats(Logger->Formats() +
                       TKwLFormats{lfExceptionClassName, lfSourceLine, lfCallStack});
    Logger->SetOptions(Logger->Options() + TKwLAOptions{laShowSourceLine});
    Logger->SendTo()->SetEMail(L"support@example.com");
    Logger->SetOnException(vcl::TExceptionEvent(this, &THostForm::Seen));
    // Comes last, when the formats, options, address and handler are in place.
    Logger->SetActive(true);
  }
  vcl::TButton* AddButton(const wchar_t* name, int top, void (THostForm::*click)(vcl::TObject*)) {
    auto* b = vcl::TComponent::New<vcl::TButton>(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(10, top, 120, 30);
    b->SetCaption(name);
    b->SetOnClick(vcl::TNotifyEvent(this, click));
    return b;
  }
  void FaultClick(vcl::TObject*) {
    // Volatile, so that the compiler has to carry out the write through the null pointer.
    volatile int* nowhere = nullptr;
    FaultLine = __LINE__ + 1;
    *nowhere = 42;
  }
  void SecondClick(vcl::TObject*) { throw vcl::EConvertError(L"second while open"); }
  void Seen(vcl::TObject*, vcl::Exception* E) {
    Addresses.push_back(E->RaiseAddress());
    Classes.push_back(E->ClassName());
  }

  TKwExceptionLog* Logger = nullptr;
  vcl::TButton* Fault = nullptr;
  vcl::TButton* Second = nullptr;
  std::vector<void*> Addresses;
  std::vector<String> Classes;
};

// A new form for each test brings a new logger and empty lists, so index 0 is the fault of that
// test.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registration = new kwtest::mapi::ProviderRegistration(kwtest::mapi::ProviderPath());
  }
  static void TearDownTestSuite() { delete registration; }
  void SetUp() override {
    record = kwtest::ScratchDir(L"e2email") + L"mapi.log";
    SetEnvironmentVariableW(L"KWL_MAPI_LOG", record.c_str());
    form.reset(vcl::TCustomForm::CreateNew<THostForm>(nullptr));
    form->Show();
  }

  // Clicks the fault button through the message loop and works the dialog: screenshot
  // box ticked, a second exception raised while it is open, "Email to author", close.
  void RunFault() {
    int stage = 0;
    test::DialogSteps steps([&](TfrmKwLogErrorDialog& d) {
      // Each tick of the steps moves one stage on. A stage that has to wait takes the increment
      // back: in case 1 the counter goes from 1 to 2 and back to 1, so the next tick looks for the
      // box again.
      switch (stage++) {
        case 0:
          dialogText = d.lblErrorText->Lines()->Text();
          // Posted rather than called, so the second handler runs from the dialog's message loop
          // after this step has returned, and its exception does not pass through the step.
          test::PostClick(form->Second);
          return false;
        case 1:
          if (kwtest::Wnd box = kwtest::FindTopLevel(L"#32770")) {
            secondTexts = kwtest::ChildTexts(box);
            kwtest::PostClick(kwtest::FindChild(box, L"Button", L"OK"));
          } else {
            --stage;
          }
          return false;
        case 2:
          // Waits until the box is gone, because the dialog's controls are worked next.
          if (kwtest::FindTopLevel(L"#32770")) --stage;
          return false;
        default:
          // The box has to be ticked before the mail button is clicked, as the click takes the
          // tick with it. The log file is attached just where a test asks for it.
          kwtest::Click(d.cbAttachScreenshot->Handle());
          kwtest::Click(d.btnEmail->Handle());
          d.SetModalResult(vcl::mrOk);
          return true;
      }
    });
    // Also posted: the handler faults inside the message loop that PumpUntil runs below, as it
    // would for a real click.
    kwtest::PostClick(form->Fault->Handle());
    ASSERT_TRUE(
        kwtest::PumpUntil([&] { return steps.Done() && !kwlog::ErrorDialogOnScreen(); }, 20000))
        << "the error dialog was not worked through (stage " << stage << ")";
  }
  String ReadLog() { return vcl::FromUtf8(kwtest::ReadFileBytes(form->Logger->LogFile())); }
  std::vector<kwtest::mapi::Call> Sends() {
    return kwtest::mapi::CallsNamed(kwtest::mapi::ReadCalls(record), "MAPISendMail");
  }
  void ExpectOneFault() {
    // A single entry: the exception raised while the dialog was open got a message box and did not
    // reach the logger's event.
    ASSERT_EQ(form->Classes, std::vector<String>{L"EAccessViolation"});
    EXPECT_TRUE(test::AnyContains(secondTexts, L"second while open"));
  }
  // The source lines as the report and the dialog give them, ending with the line noted by
  // FaultClick.
  String SourceLines() {
    return L"Unit: EndToEndTest\r\nProcedure: kwlog::(anonymous namespace)::THostForm::FaultClick("
           L"kwlog::vcl::TObject*)\r\nLine No: " +
           vcl::IntToStr(FaultLine);
  }

  // The call stack's first frame: the fault in the handler, named like the source line.
  String FirstFrame() {
    // Stops after the plus sign, since the offset that follows is not predicted. The rest of the
    // frame is looked for separately with FirstFrameSource.
    return L"Frame 0: " + vcl::Format(L"%p", {form->Addresses[0]}) + L" test_exceptions_e2e.exe+";
  }
  // Runs on into the start of frame 1, which ties the source position to frame 0 and not to a
  // deeper frame.
  String FirstFrameSource() {
    return L" Unit: EndToEndTest Procedure: kwlog::(anonymous namespace)::THostForm::FaultClick("
           L"kwlog::vcl::TObject*) Line No: " +
           vcl::IntToStr(FaultLine) + L"\r\nFrame 1: ";
  }

  static kwtest::mapi::ProviderRegistration* registration;
  std::wstring record;
  vcl::TOwned<THostForm> form;
  String dialogText;
  std::vector<std::wstring> secondTexts;
};
kwtest::mapi::ProviderRegistration* EndToEnd::registration = nullptr;

TEST_F(EndToEnd, TextReportDialogAndMail) {
  form->Logger->SetLogFile(L"e2e-report.log");
  // Removes the report of an earlier run, which could otherwise satisfy the searches below. The
  // other tests do the same with their files.
  DeleteFileW(L"e2e-report.log");
  RunFault();
  ExpectOneFault();
  String text = ReadLog();
  String address = vcl::Format(L"%p", {form->Addresses[0]});
  EXPECT_NE(text.find(L"\r\nPhys.addr: " + address + L" \r\n"), String::npos) << vcl::ToUtf8(text);
  EXPECT_NE(text.find(L"\r\nClassname: EAccessViolation \r\n"), String::npos);
  EXPECT_NE(text.find(L"\r\n\r\n" + SourceLines() + L" \r\n"), String::npos) << vcl::ToUtf8(text);
  EXPECT_NE(text.find(L"\r\n" + FirstFrame()), String::npos) << vcl::ToUtf8(text);
  EXPECT_NE(text.find(FirstFrameSource()), String::npos);
  EXPECT_NE(text.find(L"Active Form: HostForm, Host"), String::npos);
  // The second exception must leave no trace in the log, although it was raised while this
  // report's dialog was open.
  EXPECT_EQ(text.find(L"second while open"), String::npos);
  EXPECT_NE(dialogText.find(SourceLines()), String::npos) << vcl::ToUtf8(dialogText);

  auto sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  // Just the screenshot: this test does not switch the log attachment on.
  EXPECT_EQ(sends[0]["files"], "1");
  EXPECT_EQ(sends[0]["file1.exists"], "1");
  EXPECT_NE(sends[0]["file1.bmp"], "");
  EXPECT_EQ(sends[0]["recip1.address"], "R:support@example.com");
}

TEST_F(EndToEnd, XmlReportWithTheLogAttached) {
  form->Logger->SetLogFile(L"e2e-report.xml");
  DeleteFileW(L"e2e-report.xml");
  form->Logger->SetFormatting(kwlfXML);
  form->Logger->SendTo()->SetAttachLog(true);
  RunFault();
  ExpectOneFault();
  String text = ReadLog();
  EXPECT_NE(text.find(L"<CLASSNAME>Classname: EAccessViolation</CLASSNAME>"), String::npos);
  EXPECT_NE(
      text.find(L"<ADDRESS>Phys.addr: " + vcl::Format(L"%p", {form->Addresses[0]}) + L"</ADDRESS>"),
      String::npos);
  EXPECT_NE(text.find(L"<LINE>\r\n" + SourceLines() + L"</LINE>"), String::npos)
      << vcl::ToUtf8(text);
  // In the XML form the first frame follows the tag directly, where the text report starts it on a
  // new line.
  EXPECT_NE(text.find(L"<STACK>" + FirstFrame()), String::npos) << vcl::ToUtf8(text);
  EXPECT_NE(text.find(FirstFrameSource()), String::npos);
  EXPECT_EQ(text.find(L"======"), String::npos);

  auto sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  // The screenshot comes first and the log second, which is why the log is looked up as file2.
  EXPECT_EQ(sends[0]["files"], "2");
  EXPECT_NE(sends[0]["file1.bmp"], "");
  EXPECT_EQ(sends[0]["file2.name"], "e2e-report.xml");
}

// The report's minidump belongs with the log: mailed behind it, and named for
// OnSaveException before the report is written.
TEST_F(EndToEnd, MiniDumpIsMailedWithTheLog) {
  form->Logger->SetLogFile(L"e2e-dump.log");
  DeleteFileW(L"e2e-dump.log");
  form->Logger->SetMiniDump(mdNormal);
  form->Logger->SendTo()->SetAttachLog(true);
  RunFault();
  ExpectOneFault();
  // Read after the fault. The name starts with the log's name without its extension, e2e-dump, and
  // a hyphen; the part between that and .dmp is left open.
  const String dump = form->Logger->MiniDumpFile();
  EXPECT_TRUE(dump.starts_with(L"e2e-dump-") && dump.ends_with(L".dmp")) << vcl::ToUtf8(dump);
  // MDMP is the signature at the start of a Windows minidump, so this shows that a real dump was
  // written and not an empty file.
  EXPECT_EQ(kwtest::ReadFileBytes(dump).substr(0, 4), "MDMP");
  EXPECT_EQ(ReadLog().find(L"Minidump not written"), String::npos);
  auto sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  // Screenshot, log and dump, in that order.
  EXPECT_EQ(sends[0]["files"], "3");
  EXPECT_EQ(sends[0]["file2.name"], "e2e-dump.log");
  EXPECT_EQ(sends[0]["file3.name"], vcl::ToUtf8(dump));
  EXPECT_EQ(sends[0]["file3.exists"], "1");
}

}  // namespace
}  // namespace kwlog
