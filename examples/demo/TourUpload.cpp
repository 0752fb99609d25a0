// Tour stage: the report of one more crash uploaded to a local crash-collection server
// (tests/support/collector, started here when KW_PYTHON and KW_COLLECTOR name it): "Send
// report" pressed in the error dialog, an e-mail address and a comment typed into the
// consent dialog, Send, and the server's answer printed. Both dialogs are photographed.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "examples/demo/Screenshot.h"
#include "examples/demo/TourStage.h"
#include "src/exceptions/LogDlg.h"
#include "src/exceptions/LogDlgOnScreen.h"
#include "src/exceptions/LogSendDlg.h"
#include "tests/support/collector/Collector.h"

namespace kwdemo {

namespace {

using namespace kwlog;
using vcl::String;

constexpr int WaitTicks = 100;

// Posting returns before the click is handled. A sent click that opens a modal dialog would hold
// up the tour's tick until that dialog closed.
void PostClick(vcl::TWinControl* Control) {
  PostMessageW(static_cast<HWND>(Control->Handle()), BM_CLICK, 0, 0);
}

class TUploadStage : public TTourStage {
 public:
  // Covers a stage destroyed before it finished, or one that timed out. After a normal end Restore
  // has already run and returns at once.
  ~TUploadStage() override { Restore(); }

  void Start(const TTourContext& Context) override {
    FContext = Context;
    FCollector = std::make_unique<kwtest::TCollector>(Context.OutputDir + L"collector");
    if (!FCollector->Started()) {
      std::printf("kwlog-demo: no local collector (KW_PYTHON, KW_COLLECTOR): upload skipped\n");
      // With Done set here, the first Step returns true and the tour moves on without touching the
      // logger.
      FStep = TStep::Done;
      return;
    }
    TKwExceptionLog* logger = Context.Form->Logger();
    TKwLSendTo* s = logger->SendTo();
    s->SetUploadURL(FCollector->Url());
    s->SetQueueFolder(Context.OutputDir + L"queue");
    s->UploadFields()->SetText(L"prod=kwlog-demo\r\nver=1.0");
    // The handler captures this stage, so Restore has to detach it before the stage is destroyed.
    logger->SetOnUploaded(TKwLUploadedEvent::Bind(
        nullptr, [this](vcl::TObject*, const String&, int Status, const String& Answer) {
          std::printf("kwlog-demo: the collector answered %d: %s\n", Status,
                      vcl::ToUtf8(vcl::Trim(Answer)).c_str());
          std::fflush(stdout);
          FAnswered = true;
        }));
    PostClick(Context.Form->Button(0));
  }

  // Runs at most one state per tick. A state whose dialog is not up yet does nothing and is tried
  // again on the next tick, so the message loop keeps running between the steps.
  bool Step() override {
    ++FTicks;
    switch (FStep) {
      case TStep::ErrorDialog:
        if (TfrmKwLogErrorDialog* dialog = ErrorDialogOnScreen()) {
          // Kept for the Answer state, which closes this same dialog after the upload.
          FDialog = dialog;
          SaveWindowScreenshot(dialog->Handle(), FContext.OutputDir + L"error-dialog-upload.bmp");
          PostClick(dialog->btnSendReport);
          Next(TStep::Consent);
        }
        break;
      case TStep::Consent:
        if (TfrmKwLogSendReport* consent = SendReportDialogOnScreen()) {
          consent->edEMail->SetText(L"user@example.org");
          consent->meComments->SetText(L"I pressed \"Access violation\" in the demo.");
          FConsent = consent;
          // The picture is left to the next tick, which gives the message loop a turn after the
          // text is typed in.
          Next(TStep::Photograph);
        }
        break;
      case TStep::Photograph:
        SaveWindowScreenshot(FConsent->Handle(), FContext.OutputDir + L"send-report.bmp");
        PostClick(FConsent->btnSend);
        Next(TStep::Answer);
        break;
      case TStep::Answer:
        // FTicks restarts at 0 on entering the state, so without an answer the stage gives up on
        // the 101st tick (101 > 100) and closes the dialog anyway.
        if (FAnswered || FTicks > WaitTicks) {
          if (!FAnswered) std::printf("kwlog-demo: the collector did not answer\n");
          PostClick(FDialog->btnClose);
          Next(TStep::Closed);
        }
        break;
      case TStep::Closed:
        // The report waits until the error dialog is gone. Restore must come after Report, because
        // it destroys the collector that Report reads.
        if (!ErrorDialogOnScreen()) {
          Report();
          Restore();
          FStep = TStep::Done;
        }
        break;
      case TStep::Done:
        break;
    }
    // Bounds the states that have no limit of their own: one that never sees its dialog ends the
    // stage on its 301st tick. FStep is then not Done, and the destructor does the restoring.
    return FStep == TStep::Done || FTicks > 3 * WaitTicks;
  }

 private:
  enum class TStep { ErrorDialog, Consent, Photograph, Answer, Closed, Done };

  // Resetting the counter makes the tick limits count per state, not for the whole stage.
  void Next(TStep Step) {
    FStep = Step;
    FTicks = 0;
  }

  void Report() const {
    for (const kwtest::TReceived& r : FCollector->Received()) {
      // Each field is looked up with count first, since at throws for a missing key; absent fields
      // print as "?" or "nobody".
      std::printf("kwlog-demo: the collector received report %s (count %s) from %s with",
                  r.Fields.count("guid") ? r.Fields.at("guid").c_str() : "?",
                  r.Fields.count("count") ? r.Fields.at("count").c_str() : "?",
                  r.Fields.count("email") ? r.Fields.at("email").c_str() : "nobody");
      for (const auto& [part, file] : r.Files)
        std::printf(" %s=%s (%zu bytes)", part.c_str(), file.first.c_str(), file.second.size());
      std::printf("\n");
    }
    std::fflush(stdout);
  }

  // The later stages find the logger as the tour left it before this one.
  void Restore() {
    // A null Form means that Start never ran or that the logger is already restored, which makes
    // repeated calls harmless.
    if (!FContext.Form) return;
    TKwExceptionLog* logger = FContext.Form->Logger();
    logger->SendTo()->SetUploadURL(L"");
    logger->SetOnUploaded({});
    FContext.Form = nullptr;
    FCollector.reset();
  }

  TTourContext FContext;
  std::unique_ptr<kwtest::TCollector> FCollector;
  TStep FStep = TStep::ErrorDialog;
  TfrmKwLogErrorDialog* FDialog = nullptr;
  TfrmKwLogSendReport* FConsent = nullptr;
  bool FAnswered = false;
  int FTicks = 0;
};

const bool registered =
    RegisterTourStage(60, [] { return std::unique_ptr<TTourStage>(new TUploadStage()); });

}  // namespace

}  // namespace kwdemo
