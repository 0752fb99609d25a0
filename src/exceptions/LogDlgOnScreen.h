// Internal, for the tests and the demo's unattended tour, not part of the installed
// interface: finding the error dialog and the consent dialog of "Send report" that are on
// screen in order to drive them.
#pragma once

namespace kwlog {

class TfrmKwLogErrorDialog;
class TfrmKwLogSendReport;

/// The error dialog now on screen, or null.
TfrmKwLogErrorDialog* ErrorDialogOnScreen();
/// The consent dialog now on screen, or null.
TfrmKwLogSendReport* SendReportDialogOnScreen();

}  // namespace kwlog
