/*
 * Carries a form from creation to release. Create makes the hidden window and loads the stored
 * form before OnCreate fires; SetVisible then places the form, fires OnShow and sets the focus.
 * WndProc turns system messages into calls of Close, DoActivate and Free. A modal form differs in
 * that Close only sets the modal result, and the loop in ShowModal asks CloseQuery, fires OnClose
 * and hides the form.
 */
#include "platform/forms/WindowClass.h"

#include <vector>

#include "platform/classes/Streams.h"
#include "platform/filer/FormFile.h"
#include "platform/forms/Application.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Screen.h"

namespace kwlog::vcl {

namespace {

// WM_APP is 0x8000, so this is 0xBF01, inside the range for application messages, which ends at
// 0xBFFF.
constexpr UINT kReleaseMessage = WM_APP + 0x3F01;

HWND Wnd(const TControl* Control) { return static_cast<HWND>(Control->WindowHandle()); }

// Holds just the windows that one ShowModal call disabled. If form A shows B and B shows C, the
// list for C contains B but not A, which was disabled already; closing C therefore frees B and
// leaves A blocked.
struct TDisabledWindows {
  HWND Keep = nullptr;
  std::vector<HWND> Windows;
};

BOOL CALLBACK DisableWindow(HWND Window, LPARAM Param) {
  auto* state = reinterpret_cast<TDisabledWindows*>(Param);
  if (Window != state->Keep && IsWindowVisible(Window) && IsWindowEnabled(Window)) {
    state->Windows.push_back(Window);
    EnableWindow(Window, FALSE);
  }
  return TRUE;
}

void EnableAgain(const TDisabledWindows& State) {
  // A window may have been destroyed while the modal loop ran, hence the check on each handle.
  for (HWND w : State.Windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

// Climbs from the given window through its parents to the nearest control with a nonzero help
// context, so a control without one inherits its container's help.
TControl* HelpControl(HWND Wnd) {
  for (; Wnd; Wnd = GetParent(Wnd))
    if (TControl* c = TControl::FromHandle(Wnd); c && c->HelpContext()) return c;
  return nullptr;
}

}  // namespace

TCustomForm::~TCustomForm() {
  GetScreen()->RemoveForm(this);
  if (GetApplication()->MainForm() == this) GetApplication()->SetMainForm(nullptr);
}

void TCustomForm::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  FIcon.reset(new TIcon());
  FIcon->SetOnChange(TNotifyEvent::Bind(this, [this](TObject*) {
    if (HandleAllocated())
      SendMessageW(Wnd(this), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon->Handle()));
  }));
  // Hidden before Handle() creates the window; CreateWnd would otherwise show the form while it is
  // still being loaded.
  SetVisible(false);
  SetBounds(100, 100, 320, 240);
  GetScreen()->AddForm(this);
  RegisterFormClasses();
  Handle();
  // Plain TForm and TCustomForm objects have no stored form to read. For a derived class it is
  // required unless FCreatingNew is set.
  bool derived = String(ClassName()) != L"TForm" && String(ClassName()) != L"TCustomForm";
  if (derived && !FCreatingNew && !ReadStoredForm())
    throw EResNotFound(L"Resource " + String(ClassName()) + L" not found");
  FOnCreate(this);
}

bool TCustomForm::ReadStoredForm() {
  // The resource is named after the class in capitals, so TMainForm is looked up as TMAINFORM,
  // among the RCDATA resources (type 10).
  String name = UpperCase(ClassName());
  auto module = static_cast<HMODULE>(FindClassHInstance(this));
  if (!FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10))) return false;
  ReadComponentRes(name, this);
  return true;
}

void TCustomForm::BeforeDestruction() {
  FOnDestroy(this);
  TWinControl::BeforeDestruction();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  // Frames differ in thickness, so the client size is read before the window is recreated and
  // restored afterwards; otherwise the controls would gain or lose room.
  int clientWidth = ClientWidth(), clientHeight = ClientHeight();
  FBorderStyle = Value;
  RecreateWnd();
  SetClientWidth(clientWidth);
  SetClientHeight(clientHeight);
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (Value == FActiveControl) return;
  FActiveControl = Value;
  // Asks to be told when the control is destroyed, so that Notification can clear FActiveControl
  // before it dangles.
  if (Value) Value->FreeNotification(this);
  if (FActive || GetScreen()->ActiveCustomForm() == this) GetScreen()->SetActiveControl(Value);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FActiveControl) FActiveControl = nullptr;
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::SetVisible(bool Value) {
  if (Value == Visible()) return;
  if (!Value) {
    FOnHide(this);
    TWinControl::SetVisible(false);
    return;
  }
  Handle();
  // Placement and OnShow come before the window appears, so neither a jump nor a handler's changes
  // are seen. The focus comes last because FocusFirstControl does nothing on an invisible form.
  PlaceOnShow();
  FOnShow(this);
  TWinControl::SetVisible(true);
  ShowWindow(Wnd(this), SW_SHOW);
  FocusFirstControl();
}

void TCustomForm::BringToFront() {
  if (!HandleAllocated()) return;
  SetForegroundWindow(Wnd(this));
  SetActiveWindow(Wnd(this));
}

void TCustomForm::PlaceOnShow() {
  // Centring happens on the first show only, so a form moved by the user stays there when shown
  // again.
  if (FPlaced) return;
  FPlaced = true;
  const TControl* over = nullptr;
  if (FPosition == poMainFormCenter) over = GetApplication()->MainForm();
  if (FPosition == poOwnerFormCenter) over = dynamic_cast<TCustomForm*>(Owner());
  if (over == this) over = nullptr;
  if (over) {
    // For a form 320 wide over one at Left 100 and 800 wide, Left becomes 100 + (800 - 320) / 2 =
    // 340.
    SetBounds(over->Left() + (over->Width() - Width()) / 2,
              over->Top() + (over->Height() - Height()) / 2, Width(), Height());
  } else if (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
             FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
    SetBounds((GetScreen()->Width() - Width()) / 2, (GetScreen()->Height() - Height()) / 2, Width(),
              Height());
  }
}

void TCustomForm::FocusFirstControl() {
  if (!Visible() || !HandleAllocated()) return;
  if (FActiveControl && FActiveControl->CanFocus()) {
    ::SetFocus(static_cast<HWND>(FActiveControl->Handle()));
    return;
  }
  if (HWND first = GetNextDlgTabItem(Wnd(this), nullptr, FALSE)) ::SetFocus(first);
}

void TCustomForm::Close() {
  if (FModal) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  FOnClose(this, action);
  if (action == caNone) return;
  // Any action except caNone on the main form ends the application.
  bool mainForm = GetApplication()->MainForm() == this;
  if (action == caHide) Hide();
  if (action == caMinimize && HandleAllocated()) ShowWindow(Wnd(this), SW_MINIMIZE);
  if (action == caFree) Release();
  if (mainForm) GetApplication()->Terminate();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  FOnCloseQuery(this, canClose);
  return canClose;
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || FModal) throw EInvalidOperation(L"Cannot make a visible window modal");
  HWND before = GetActiveWindow();
  TDisabledWindows disabled;
  disabled.Keep = static_cast<HWND>(Handle());
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabled));
  FModal = true;
  FModalResult = mrNone;
  try {
    Show();
    while (FModalResult == mrNone) {
      GetApplication()->HandleMessage();
      if (GetApplication()->Terminated()) FModalResult = mrCancel;
      // A refusal from CloseQuery resets the result to mrNone, which keeps the loop and the form
      // going.
      if (FModalResult != mrNone && !CloseQuery()) FModalResult = mrNone;
    }
    TCloseAction action = caHide;
    FOnClose(this, action);
  } catch (...) {
    FModal = false;
    EnableAgain(disabled);
    Hide();
    throw;
  }
  FModal = false;
  // The other windows must be enabled before this one is hidden; with all of them still disabled,
  // Windows would activate a window of another program.
  EnableAgain(disabled);
  Hide();
  if (before && IsWindow(before)) SetActiveWindow(before);
  return FModalResult;
}

void TCustomForm::Release() {
  // Posted rather than freed at once, because the caller may be running inside one of the form's
  // own message handlers.
  if (HandleAllocated()) PostMessageW(Wnd(this), kReleaseMessage, 0, 0);
}

TButton* TCustomForm::FindDefaultButton(bool CancelButton) const {
  std::vector<const TWinControl*> pending{this};
  while (!pending.empty()) {
    const TWinControl* parent = pending.back();
    pending.pop_back();
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      // A hidden or disabled container is skipped with everything in it. Buttons directly on a
      // parent are found before those nested deeper.
      if (!c->Visible() || !c->Enabled()) continue;
      if (auto* b = dynamic_cast<TButton*>(c); b && (CancelButton ? b->Cancel() : b->Default()))
        return b;
      if (auto* w = dynamic_cast<TWinControl*>(c)) pending.push_back(w);
    }
  }
  return nullptr;
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Assigned, not added, so the style bits set by the base class for child controls are dropped.
  Params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  // Lets GetNextDlgTabItem, used in FocusFirstControl, descend into nested containers.
  Params.ExStyle = WS_EX_CONTROLPARENT;
  switch (FBorderStyle) {
    case bsNone:
      Params.Style |= WS_POPUP;
      break;
    case bsSingle:
      Params.Style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case bsSizeable:
      Params.Style |= WS_OVERLAPPEDWINDOW;
      break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      Params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      Params.Style |= WS_CAPTION | WS_SYSMENU;
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      Params.Style |= WS_OVERLAPPEDWINDOW;
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  // Also runs after RecreateWnd, when a visible form must be shown again and the new window does
  // not have the icon yet.
  if (Visible()) ShowWindow(Wnd(this), SW_SHOW);
  if (FIcon->Handle())
    SendMessageW(Wnd(this), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon->Handle()));
}

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      EraseBackground(reinterpret_cast<void*>(Message.WParam));
      Message.Result = 1;
      return;
    case WM_CLOSE:
      Close();
      return;
    case WM_ACTIVATE:
      TWinControl::WndProc(Message);
      DoActivate(LOWORD(Message.WParam) != WA_INACTIVE);
      return;
    case WM_ACTIVATEAPP:
      GetApplication()->Activated(Message.WParam != 0);
      break;
    case WM_SIZE:
      if (GetApplication()->MainForm() == this && Message.WParam != SIZE_MAXHIDE)
        GetApplication()->MainFormSized(Message.WParam == SIZE_MINIMIZED);
      break;
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(Message.LParam);
      TControl* control = HelpControl(static_cast<HWND>(info->hItemHandle));
      int context = control ? control->HelpContext() : HelpContext();
      if (context) GetApplication()->HelpContext(context);
      Message.Result = TRUE;
      return;
    }
    case kReleaseMessage:
      // Free ends the life of this object, so nothing may touch it afterwards, not even the base
      // WndProc.
      Free();
      return;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

void TCustomForm::DoActivate(bool Activating) {
  FActive = Activating;
  if (!Activating) return;
  GetScreen()->SetActiveForm(this);
  // Windows does not remember the focused child of a form, so each activation puts the focus back
  // on FActiveControl, or on the first tab stop if that cannot take it.
  FocusFirstControl();
  if (FActiveControl) GetScreen()->SetActiveControl(FActiveControl);
}

}  // namespace kwlog::vcl
