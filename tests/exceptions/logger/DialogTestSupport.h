// Works the error dialog from inside its modal loop: a thread timer on the main thread
// hands the shown dialog to a test's step function until that reports it is done.
#pragma once

#include <functional>

#include "src/exceptions/LogDlg.h"
#include "src/exceptions/LogDlgOnScreen.h"

namespace kwlog::test {

/// While alive, calls Step with the shown error dialog every 50 ms on the main thread
/// (also inside nested modal loops) until Step returns true. A failing step closes the
/// dialog so that the test goes on.
class DialogSteps {
 public:
  explicit DialogSteps(std::function<bool(TfrmKwLogErrorDialog&)> Step);
  ~DialogSteps();
  DialogSteps(const DialogSteps&) = delete;
  DialogSteps& operator=(const DialogSteps&) = delete;

  /// Step has reported done.
  bool Done() const { return FDone; }
  /// Step has seen a dialog at least once.
  bool Seen() const { return FSeen; }
  void OnTimer();

 private:
  std::function<bool(TfrmKwLogErrorDialog&)> FStep;
  std::uintptr_t FTimer = 0;
  bool FDone = false;
  bool FSeen = false;
  bool FRunning = false;
};

/// Queues a click on a control's window (handled by the modal loop).
void PostClick(vcl::TWinControl* Control);

}  // namespace kwlog::test
