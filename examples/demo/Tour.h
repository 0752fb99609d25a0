// The demo's unattended tour: raises each of the demo form's exceptions through the
// message loop and works the error dialog the way a user would, then runs the other
// components' stages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "examples/demo/DemoForm.h"
#include "examples/demo/TourStage.h"

namespace kwdemo {

/// Drives the demo from a timer on the main thread, so that it keeps running inside the
/// error dialog's modal loop and inside any message box the mail delivery shows.
class TDemoTour {
 public:
  TDemoTour(TDemoForm* Form, vcl::String OutputDir);
  ~TDemoTour();
  TDemoTour(const TDemoTour&) = delete;
  TDemoTour& operator=(const TDemoTour&) = delete;

  /// Starts the tour; the application is terminated when it is done.
  void Start();
  /// The tour went through all exceptions.
  bool Finished() const { return FStep == TStep::Done; }
  /// One step of the tour; runs on every timer tick (not re-entered).
  void OnTimer();

 private:
  enum class TStep {
    Raise,
    WaitDialog,
    Screenshot,
    Tick,
    Mail,
    WaitMail,
    Close,
    WaitClosed,
    Stages,
    Done
  };

  void Tick();
  void Advance();
  void SaveDialogScreenshot();
  void CloseMessageBoxes();
  void StepStages();

  TDemoForm* FForm;
  vcl::String FOutputDir;
  kwlog::TfrmKwLogErrorDialog* FDialog = nullptr;
  int FException = 0;
  TStep FStep = TStep::Raise;
  bool FMailDone = false;
  std::uintptr_t FTimer = 0;
  bool FInTick = false;
  std::vector<std::unique_ptr<TTourStage>> FStages;
  std::size_t FStage = 0;
  bool FStageStarted = false;
};

}  // namespace kwdemo
