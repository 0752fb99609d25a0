/*
 * Turns a message kind and a set of dialog buttons into the flags of the system's message box and
 * shows it. MessageDlg looks both up in constant tables, ShowMessage passes fixed flags, and both
 * end in the local MessageBox helper, whose box is owned by the thread's active window.
 */
#include <windows.h>

#include "platform/forms/Dialogs.h"

#include "platform/forms/Application.h"

#undef MessageBox

namespace kwlog::vcl {

namespace {

struct TButtonSet {
  TMsgDlgButtons Buttons;
  UINT Flags;
};

const TButtonSet kButtonSets[] = {
    {{mbOK}, MB_OK},
    {{mbOK, mbCancel}, MB_OKCANCEL},
    {{mbYes, mbNo}, MB_YESNO},
    {{mbYes, mbNo, mbCancel}, MB_YESNOCANCEL},
    {{mbRetry, mbCancel}, MB_RETRYCANCEL},
    {{mbAbort, mbRetry, mbIgnore}, MB_ABORTRETRYIGNORE},
};

struct TDlgKind {
  const wchar_t* Caption;
  UINT Icon;
};

// Indexed directly by TMsgDlgType, so the rows must keep the order of that enum. The null caption
// of mtCustom makes MessageDlg use the application's title.
const TDlgKind kKinds[] = {
    {L"Warning", MB_ICONWARNING},
    {L"Error", MB_ICONERROR},
    {L"Information", MB_ICONINFORMATION},
    {L"Confirm", MB_ICONQUESTION},
    {nullptr, 0},
};

int MessageBox(const String& Msg, const String& Caption, UINT Flags, int HelpCtx) {
  MSGBOXPARAMSW params = {};
  params.cbSize = sizeof(params);
  params.hwndOwner = GetActiveWindow();
  params.hInstance = GetModuleHandleW(nullptr);
  params.lpszText = Msg.c_str();
  params.lpszCaption = Caption.c_str();
  params.dwStyle = Flags;
  params.dwContextHelpId = static_cast<DWORD_PTR>(HelpCtx);
  return MessageBoxIndirectW(&params);
}

}  // namespace

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  UINT flags = 0;
  if (Buttons.Contains(mbHelp)) flags |= MB_HELP;
  // Sets are compared whole, so Help is first moved into the flags: mbOK with mbHelp matches the
  // mbOK row and gives MB_OK | MB_HELP.
  Buttons.Exclude(mbHelp);
  const TButtonSet* set = nullptr;
  for (const auto& candidate : kButtonSets)
    if (candidate.Buttons == Buttons) set = &candidate;
  if (!set) throw EInvalidOperation(L"MessageDlg: this combination of buttons cannot be shown");
  const TDlgKind& kind = kKinds[DlgType];
  String caption = kind.Caption ? String(kind.Caption) : GetApplication()->Title();
  return MessageBox(Msg, caption, flags | set->Flags | kind.Icon, HelpCtx);
}

void ShowMessage(const String& Msg) { MessageBox(Msg, GetApplication()->Title(), MB_OK, 0); }

}  // namespace kwlog::vcl
