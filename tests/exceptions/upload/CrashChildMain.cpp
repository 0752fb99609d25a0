// A host program that crashes and sends the report the way a user does: "Send report" in the
// error dialog, the e-mail address and comment typed into the consent dialog, then Send (or
// Don't send). Its logger writes a minidump with every report. For the tests of the whole
// road and of later runs:
//   exceptions_upload_child crash URL QUEUE LOG COUNT EMAIL COMMENTS
//       COUNT identical faults through the message loop, each sent (the first with a
//       screenshot; '|' in COMMENTS is a line break); ends once the queue is empty or an
//       upload failed
//   exceptions_upload_child refuse URL QUEUE LOG
//       one fault through the message loop, its report not sent
//   exceptions_upload_child fatal URL QUEUE LOG EMAIL COMMENTS
//       a fault on the main thread outside any message loop, its report sent from the error
//       dialog that the process-wide capture shows; the process ends as the runtime ends it
//   exceptions_upload_child thread URL QUEUE LOG
//       a fault in a std::thread, reported by the process-wide capture with no dialog
//   exceptions_upload_child activate URL QUEUE LOG
//       activates the logger and ends once the queue is empty (exit 0) or after 30 s (exit 1)
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/classes/Streams.h"
#include "platform/classes/Thread.h"
#include "src/core/ReportQueue.h"
#include "src/exceptions/LogDlgOnScreen.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/LogSendDlg.h"
#include "tests/exceptions/logger/DialogTestSupport.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog;
using vcl::String;

class TCrashingForm : public vcl::TForm {
  KW_CLASS(TCrashingForm)
 public:
  void Create(vcl::TComponent* AOwner) override {
    vcl::TForm::Create(AOwner);
    SetCaption(L"Crashing host");
    Fault = vcl::TComponent::New<vcl::TButton>(this);
    Fault->SetParent(this);
    Fault->SetBounds(10, 10, 120, 30);
    Fault->SetOnClick(vcl::TNotifyEvent(this, &TCrashingForm::FaultClick));
    Logger = vcl::TComponent::New<TKwExceptionLog>(this);
    Logger->SetFormats(Logger->Formats() + TKwLFormats{lfExceptionClassName});
    Logger->SendTo()->UploadFields()->SetText(L"prod=CrashChild\r\nver=2.0");
    Logger->SetMiniDump(mdNormal);
  }
  void FaultClick(vcl::TObject*) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  TKwExceptionLog* Logger = nullptr;
  vcl::TButton* Fault = nullptr;
};

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  return kwtest::PumpUntil(
      [&] {
        vcl::CheckSynchronize();
        return Done();
      },
      TimeoutMs);
}

// The error dialog of one fault worked through as a user would: Send report, the texts typed,
// Send or Don't send, Close. The screenshot box is ticked when Screenshot says so.
std::unique_ptr<test::DialogSteps> Answering(bool Send, bool Screenshot, const String& EMail,
                                             const String& Comments) {
  auto stage = std::make_shared<int>(0);
  return std::make_unique<test::DialogSteps>([=](TfrmKwLogErrorDialog& d) {
    TfrmKwLogSendReport* consent = SendReportDialogOnScreen();
    switch (*stage) {
      case 0:
        if (Screenshot) kwtest::Click(d.cbAttachScreenshot->Handle());
        test::PostClick(d.btnSendReport);
        break;
      case 1:
        if (!consent) return false;
        kwtest::PostText(consent->edEMail->Handle(), EMail);
        kwtest::PostText(consent->meComments->Handle(), Comments);
        break;
      case 2:
        if (!consent || consent->edEMail->Text() != EMail) return false;
        kwtest::PostClick((Send ? consent->btnSend : consent->btnDontSend)->Handle());
        break;
      case 3:
        if (consent) return false;
        d.SetModalResult(vcl::mrOk);
        ++*stage;
        return true;
    }
    ++*stage;
    return false;
  });
}

bool CrashAndAnswer(TCrashingForm& Form, bool Send, bool Screenshot, const String& EMail,
                    const String& Comments) {
  const std::unique_ptr<test::DialogSteps> steps = Answering(Send, Screenshot, EMail, Comments);
  kwtest::PostClick(Form.Fault->Handle());
  return PumpUntil([&] { return steps->Done() && !ErrorDialogOnScreen(); }, 30000);
}

void NullWrite() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// The worker may be writing the log just then: a read that meets it counts as not yet.
bool LogHas(const String& Log, const char* Text) {
  try {
    return vcl::LoadWholeFile(Log).find(Text) != std::string::npos;
  } catch (const vcl::EFOpenError&) {
    return false;
  }
}

// A '|' in a command-line text stands for a line break, typed as Enter.
String Typed(String Text) {
  for (wchar_t& c : Text)
    if (c == L'|') c = L'\r';
  return Text;
}

vcl::TOwned<TCrashingForm> NewForm(wchar_t** argv) {
  vcl::TOwned<TCrashingForm> form(vcl::TCustomForm::CreateNew<TCrashingForm>(nullptr));
  TKwExceptionLog& logger = *form->Logger;
  logger.SendTo()->SetUploadURL(argv[2]);
  logger.SendTo()->SetQueueFolder(argv[3]);
  logger.SetLogFile(argv[4]);
  return form;
}

// Outside every catch block, so that the process-wide capture reports the fault; the form
// and its logger stay until the process ends.
void CrashOutsideTheLoop(int argc, wchar_t** argv) {
  const std::wstring mode = argv[1];
  TCrashingForm* form = NewForm(argv).release();
  form->Logger->SetActive(true);
  if (mode == L"thread") std::thread(NullWrite).join();
  if (argc != 7) std::exit(2);
  const std::unique_ptr<test::DialogSteps> steps = Answering(true, false, argv[5], argv[6]);
  NullWrite();
}

int Run(int argc, wchar_t** argv) {
  const std::wstring mode = argv[1];
  vcl::TOwned<TCrashingForm> form = NewForm(argv);
  TKwExceptionLog& logger = *form->Logger;
  const upload::TReportQueue queue(argv[3]);
  if (mode == L"activate") {
    logger.SetActive(true);
    return PumpUntil([&] { return queue.Reports().empty(); }, 30000) ? 0 : 1;
  }
  logger.SetActive(true);
  form->Show();
  if (mode == L"refuse") return CrashAndAnswer(*form, false, false, L"", L"") ? 0 : 1;
  if (argc != 8) return 2;
  const int count = _wtoi(argv[5]);
  for (int i = 0; i < count; ++i)
    if (!CrashAndAnswer(*form, true, i == 0, argv[6], Typed(argv[7]))) return 10 + i;
  const std::function<bool()> settled = [&] {
    return queue.Reports().empty() || LogHas(logger.LogFile(), "was not uploaded");
  };
  return PumpUntil(settled, 30000) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  if (argv[1] == std::wstring(L"fatal") || argv[1] == std::wstring(L"thread"))
    CrashOutsideTheLoop(argc, argv);
  try {
    return Run(argc, argv);
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "exceptions_upload_child: %s\n", vcl::ToUtf8(e.Message()).c_str());
    return 4;
  }
}
