// Message dialogs.
#pragma once

#include "platform/forms/Controls.h"

namespace kwlog::vcl {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

/// Shows Msg in a modal message box of the given kind ("Error", "Warning", ... caption and
/// icon) with the given buttons; returns the modal result of the button pressed (mrOk, ...).
/// The buttons are those of the system's message box: OK, OK+Cancel, Yes+No,
/// Yes+No+Cancel, Retry+Cancel or Abort+Retry+Ignore (Help may be added to any);
/// other combinations raise EInvalidOperation.
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

/// Shows Msg in a message box with the application's title and one OK button.
void ShowMessage(const String& Msg);

}  // namespace kwlog::vcl
