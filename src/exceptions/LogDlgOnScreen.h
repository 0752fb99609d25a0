// Internal, for the tests and the demo's unattended tour, not part of the installed
// interface: finding the error dialog that is on screen in order to drive it.
#pragma once

namespace kwlog {

class TfrmKwLogErrorDialog;

/// The error dialog now on screen, or null.
TfrmKwLogErrorDialog* ErrorDialogOnScreen();

}  // namespace kwlog
