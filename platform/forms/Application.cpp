/*
 * Runs the message loop around one hidden window and shows the pop-up hint. Run repeats
 * HandleMessage until FTerminated is set; each pass takes one message, offering it to OnMessage
 * and the form's keyboard handling before dispatch, or falls into Idle, which sleeps when there is
 * nothing to do. Messages for the hidden window go through AppWindowProc to the hooks and then to
 * WndProc, which also receives both hint timers. MouseOverControl starts a hint, and the timers
 * and CancelHint carry it on through FHintControl and FHintWindow. Exceptions raised while a
 * message is handled end in HandleException.
 */
#include "platform/forms/WindowClass.h"

#include <algorithm>
#include <atomic>

#include "platform/classes/Thread.h"
#include "platform/forms/Application.h"
#include "platform/forms/Screen.h"

namespace kwlog::vcl {

namespace {

// Both timers belong to the application window; WndProc tells them apart by these ids in WParam.
constexpr UINT_PTR kHintShowTimer = 1;
constexpr UINT_PTR kHintHideTimer = 2;
constexpr const wchar_t* kAppClass = L"TApplication";
constexpr const wchar_t* kHintClass = L"THintWindow";

// Set once GetApplication has made the object; read without making it.
std::atomic<TApplication*> TheApplication{nullptr};

// ProcessMessage and IsKeyMessage reinterpret a TMsg as a MSG, so the field layout has to match
// too, not just the size checked here.
static_assert(sizeof(TMsg) == sizeof(MSG), "TMsg mirrors MSG");

LRESULT CALLBACK AppWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // Messages sent while CreateWindowExW is still running arrive before Create has stored the
  // object pointer.
  if (!app) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  try {
    if (!app->CallHooks(message)) app->WndProc(message);
  } catch (...) {
    // An exception must not unwind through the system code that called this procedure, so it is
    // dealt with here.
    app->HandleException(app);
  }
  return message.Result;
}

// Needs no application object: ShowHintNow leaves the text in the window's caption and the
// background colour in its user data.
LRESULT CALLBACK HintWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Wnd, &ps);
    RECT r;
    GetClientRect(Wnd, &r);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(Wnd, GWLP_USERDATA)));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    wchar_t text[1024];
    GetWindowTextW(Wnd, text, 1024);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    InflateRect(&r, -2, -2);
    DrawTextW(dc, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(Wnd, &ps);
    return 0;
  }
  // Lets the mouse through to the window below, so the hint does not take mouse messages from the
  // control it covers.
  if (Msg == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

void RegisterClassOnce(const wchar_t* Name, WNDPROC Proc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  // Finding the class already registered ends the call, so ShowHintNow can ask each time it shows
  // a hint.
  if (GetClassInfoExW(ModuleInstance(), Name, &wc)) return;
  wc.lpfnWndProc = Proc;
  wc.hInstance = ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = Name;
  if (!RegisterClassExW(&wc))
    throw EOutOfResources(L"Cannot register window class " + String(Name));
}

// "Save|Saves the file" gives "Save" here and "Saves the file" from LongHint; without a bar both
// return the whole text.
String ShortHint(const String& Hint) { return Hint.substr(0, Hint.find(L'|')); }

String LongHint(const String& Hint) {
  size_t bar = Hint.find(L'|');
  return bar == String::npos ? Hint : Hint.substr(bar + 1);
}

}  // namespace

TApplication* GetApplication() {
  // The pointer is published only after New returns, so ExistingApplication gives null during
  // construction. If New throws, the static stays uninitialised and the next call tries again.
  static TApplication* app = TheApplication = TComponent::New<TApplication>(nullptr);
  return app;
}

TApplication* ApplicationIfAvailable() noexcept {
  try {
    return GetApplication();
  } catch (...) {
    return nullptr;
  }
}

TApplication* ExistingApplication() { return TheApplication; }

TApplication::~TApplication() {
  // The wake callback posts to the application window, so it goes first. The hint window is owned
  // by that window and would be destroyed along with it, so it has to go before its owner.
  SetWakeMainThread(TNotifyEvent());
  if (FHintWindow) DestroyWindow(static_cast<HWND>(FHintWindow));
  if (FHandle) DestroyWindow(static_cast<HWND>(FHandle));
}

void TApplication::Create(TComponent* AOwner) {
  TComponent::Create(AOwner);
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  FExeName.assign(path, length);
  FTitle = ChangeFileExt(ExtractFileName(FExeName), L"");
  RegisterClassOnce(kAppClass, AppWindowProc);
  HWND wnd = CreateWindowExW(0, kAppClass, FTitle.c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                             0, 0, 0, 0, nullptr, nullptr, ModuleInstance(), nullptr);
  if (!wnd) throw EOutOfResources(L"Cannot create the application window");
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  FHandle = wnd;
  // The posted WM_NULL ends the wait in Idle, and WndProc answers it with CheckSynchronize. Queued
  // calls therefore also run while a system modal loop, such as a message box, dispatches messages
  // and Idle is not reached.
  SetWakeMainThread(
      TNotifyEvent::Bind(this, [wnd](TObject*) { PostMessageW(wnd, WM_NULL, 0, 0); }));
}

void TApplication::SetTitle(const String& Value) {
  FTitle = Value;
  SetWindowTextW(static_cast<HWND>(FHandle), Value.c_str());
}

void TApplication::Run() {
  if (FMainForm) FMainForm->Show();
  // With FTerminated still set from an earlier loop, Run shows the form and returns at once;
  // ResetTerminated clears it.
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::ProcessMessages() {
  TMsg msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  TMsg msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::Terminate() {
  // The flag stops Run at its next test; the quit message also wakes a waiting Idle and ends
  // system modal loops.
  FTerminated = true;
  PostQuitMessage(0);
}

void TApplication::ResetTerminated() {
  MSG quit;
  // A quit message left in the queue would set FTerminated again as soon as the new loop read it.
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  FTerminated = false;
}

// Returns whether a message was taken from the queue, even if it was handled without dispatch or
// raised an exception. ProcessMessages relies on this to drain the queue.
bool TApplication::ProcessMessage(TMsg& Msg) {
  MSG& msg = reinterpret_cast<MSG&>(Msg);
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  try {
    bool handled = false;
    FOnMessage(Msg, handled);
    if (!handled && !IsKeyMessage(Msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  } catch (...) {
    HandleException(this);
  }
  return true;
}

// Enter and Escape press a form's default and cancel buttons; the dialog manager does
// the tab order and the '&' accelerators.
bool TApplication::IsKeyMessage(TMsg& Msg) {
  MSG& msg = reinterpret_cast<MSG&>(Msg);
  HWND wnd = msg.hwnd;
  TControl* control = nullptr;
  // The message may be for a child window that has no control of its own, so the search climbs to
  // the nearest ancestor that has one.
  for (HWND w = wnd; w && !control; w = GetParent(w)) control = TControl::FromHandle(w);
  TCustomForm* form = GetParentForm(control);
  if (!form || !form->HandleAllocated()) return false;
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    bool enter = msg.wParam == VK_RETURN;
    // A memo that takes Enter as a line break gets the key through normal dispatch.
    if (enter && dynamic_cast<TMemo*>(control) && static_cast<TMemo*>(control)->WantReturns())
      return false;
    // A focused button takes Enter itself, ahead of the form's default button; Escape goes
    // straight to the form's cancel button.
    TButton* button = enter ? dynamic_cast<TButton*>(control) : nullptr;
    if (!button) button = form->FindDefaultButton(!enter);
    if (button) {
      button->Click();
      return true;
    }
  }
  // When IsDialogMessageW returns true it has already processed the message, so ProcessMessage
  // must not dispatch it again.
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSCHAR || msg.message == WM_CHAR)
    return IsDialogMessageW(static_cast<HWND>(form->WindowHandle()), &msg);
  return false;
}

void TApplication::Idle() {
  bool done = true;
  try {
    FOnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
  // A true result asks for another idle round before sleeping.
  if (CheckSynchronize()) done = false;
  if (!done) return;
  HANDLE sync = SyncEventHandle();
  // Wakes for input or, where there is one, the synchronise event. MWMO_INPUTAVAILABLE also
  // returns for input that an earlier peek saw but left in the queue; without it the wait could
  // sleep over such messages.
  MsgWaitForMultipleObjectsEx(sync ? 1 : 0, sync ? &sync : nullptr, INFINITE, QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  // An exception thrown by OnException itself is shown in the error box instead of escaping into
  // the message loop or window procedure.
  auto deliver = [&](Exception* E) {
    try {
      if (FOnException.Assigned())
        FOnException(Sender, E);
      else
        ShowException(E);
    } catch (Exception& nested) {
      ShowException(&nested);
    } catch (...) {
      Exception unknown(L"Unknown exception in the exception handler");
      ShowException(&unknown);
    }
  };
  try {
    // Rethrowing lets the catch clauses sort the exception by type; they are tried in order, so
    // EAbort has to stay ahead of Exception.
    std::rethrow_exception(current);
  } catch (EAbort&) {
  } catch (Exception& E) {
    deliver(&E);
  } catch (...) {
    EForeignException wrapped(current);
    deliver(&wrapped);
  }
}

void TApplication::ShowException(Exception* E) {
  String text = E->Message();
  // Compares character codes: letters and digits lie above the full stop and get one added, while
  // a text ending in "." or "!" stays as it is.
  if (!text.empty() && text.back() > L'.') text += L'.';
  MessageBoxW(GetActiveWindow(), text.c_str(), FTitle.c_str(), MB_OK | MB_ICONSTOP);
}

// Inserts at the front, so the hook added last sees a message first.
void TApplication::HookMainWindow(TWindowHook Hook) { FHooks.insert(FHooks.begin(), Hook); }

void TApplication::UnhookMainWindow(TWindowHook Hook) {
  auto it = std::find(FHooks.begin(), FHooks.end(), Hook);
  if (it != FHooks.end()) FHooks.erase(it);
}

bool TApplication::CallHooks(TMessage& Message) {
  // Works on a copy, since a hook may add or remove hooks while it runs; one removed meanwhile
  // still sees this message.
  std::vector<TWindowHook> hooks = FHooks;
  for (const TWindowHook& hook : hooks) {
    bool handled = false;
    hook(Message, handled);
    if (handled) return true;
  }
  return false;
}

void TApplication::WndProc(TMessage& Message) {
  HWND wnd = static_cast<HWND>(FHandle);
  switch (Message.Msg) {
    case WM_NULL:
      CheckSynchronize();
      return;
    case WM_ACTIVATEAPP:
      Activated(Message.WParam != 0);
      break;
    case WM_CLOSE:
      // Closing is passed to the main form; the default handling would destroy the application
      // window.
      if (FMainForm) FMainForm->Close();
      return;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of WParam itself, so they are masked off before
      // comparing.
      if ((Message.WParam & 0xFFF0) == SC_MINIMIZE) {
        Minimize();
        return;
      }
      if ((Message.WParam & 0xFFF0) == SC_RESTORE) {
        Restore();
        return;
      }
      break;
    case WM_TIMER:
      if (Message.WParam == kHintShowTimer) ShowHintNow();
      if (Message.WParam == kHintHideTimer) HideHintWindow();
      return;
    default:
      break;
  }
  Message.Result = DefWindowProcW(wnd, Message.Msg, Message.WParam, Message.LParam);
}

bool TApplication::HelpCommand(std::uint16_t Command, std::intptr_t Data) {
  bool callHelp = true;
  bool result = false;
  FOnHelp(Command, Data, callHelp, result);
  return result;
}

bool TApplication::HelpContext(int Context) { return HelpCommand(HELP_CONTEXT, Context); }

void TApplication::SetHint(const String& Value) {
  if (Value == FHint) return;
  FHint = Value;
  FOnHint(this);
}

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  if (!Value) CancelHint();
}

void TApplication::CancelHint() {
  KillTimer(static_cast<HWND>(FHandle), kHintShowTimer);
  HideHintWindow();
  // Has to come before the pointer is cleared, as it undoes the FreeNotification made in
  // MouseOverControl.
  if (FHintControl) FHintControl->RemoveFreeNotification(this);
  FHintControl = nullptr;
}

void TApplication::MouseOverControl(TControl* Control, TPoint ClientPos) {
  // The position is stored even for the same control, so the hint opens where the mouse was last
  // seen. The early return below keeps the timer from restarting and a hint that timed out from
  // reappearing until another control has been entered.
  FHintPos = ClientPos;
  if (Control == FHintControl) return;
  CancelHint();
  FHintControl = Control;
  Control->FreeNotification(this);
  // The long hint is set even when pop-up hints are off or the control shows none.
  SetHint(LongHint(Control->Hint()));
  if (FShowHint && Control->EffectiveShowHint() && !Control->Hint().empty())
    SetTimer(static_cast<HWND>(FHandle), kHintShowTimer, static_cast<UINT>(FHintPause), nullptr);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FHintControl) {
    // Cleared first so that CancelHint does not call into the control being destroyed.
    FHintControl = nullptr;
    CancelHint();
  }
}

void TApplication::ShowHintNow() {
  // Window timers repeat, so this one is stopped on its first tick.
  KillTimer(static_cast<HWND>(FHandle), kHintShowTimer);
  if (!FHintControl || !FHintControl->HandleAllocated()) return;
  HWND control = static_cast<HWND>(FHintControl->WindowHandle());
  THintInfo info;
  info.HintControl = FHintControl;
  info.CursorPos = FHintPos;
  // Places the hint 20 pixels below the mouse: client position (30, 40) becomes (30, 60) before
  // conversion to screen coordinates.
  POINT at{FHintPos.X, FHintPos.Y + 20};
  ClientToScreen(control, &at);
  info.HintPos = {at.x, at.y};
  info.HintMaxWidth = GetScreen()->Width();
  RECT client;
  GetClientRect(control, &client);
  info.CursorRect = {client.left, client.top, client.right, client.bottom};
  info.HideTimeout = FHintHidePause;
  info.HintStr = ShortHint(FHintControl->Hint());
  bool canShow = true;
  String hint = info.HintStr;
  FOnShowHint(hint, canShow, info);
  if (!canShow || hint.empty()) return;
  RegisterClassOnce(kHintClass, HintWindowProc);
  // Made on the first hint and then reused, only hidden in between; the application window owns
  // it.
  if (!FHintWindow)
    FHintWindow = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kHintClass,
                                  L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, static_cast<HWND>(FHandle),
                                  nullptr, ModuleInstance(), nullptr);
  HWND wnd = static_cast<HWND>(FHintWindow);
  SetWindowTextW(wnd, hint.c_str());
  SetWindowLongPtrW(wnd, GWLP_USERDATA, static_cast<LONG_PTR>(ColorToRGB(info.HintColor)));
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // DT_CALCRECT draws nothing: it wraps the text at HintMaxWidth and sets r to the size needed.
  // The font and wrapping flags must match those in HintWindowProc, or the painted text may not
  // fit.
  RECT r{0, 0, info.HintMaxWidth, 0};
  DrawTextW(dc, hint.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  // The 6 extra pixels cover a one-pixel border and the 2-pixel inset of HintWindowProc on both
  // sides: text of 100 by 13 gets a window of 106 by 19.
  SetWindowPos(wnd, HWND_TOPMOST, info.HintPos.X, info.HintPos.Y, r.right + 6, r.bottom + 6,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(wnd, nullptr, TRUE);
  // With a timeout of 0 or less the hint stays until CancelHint.
  if (info.HideTimeout > 0)
    SetTimer(static_cast<HWND>(FHandle), kHintHideTimer, static_cast<UINT>(info.HideTimeout),
             nullptr);
}

void TApplication::HideHintWindow() {
  KillTimer(static_cast<HWND>(FHandle), kHintHideTimer);
  if (FHintWindow) ShowWindow(static_cast<HWND>(FHintWindow), SW_HIDE);
}

void TApplication::Activated(bool Active) {
  // Repeated reports of the same state are dropped, so each change raises one event.
  if (Active == FActive) return;
  FActive = Active;
  if (Active)
    FOnActivate(this);
  else
    FOnDeactivate(this);
}

void TApplication::MainFormSized(bool Minimized) {
  if (Minimized == FMinimized) return;
  FMinimized = Minimized;
  if (Minimized)
    FOnMinimize(this);
  else
    FOnRestore(this);
}

void TApplication::Minimize() {
  // Only the window state is changed here; FMinimized and OnMinimize follow when MainFormSized is
  // called. Without a form window nothing would report back, so it is called directly. Restore
  // works the same way.
  if (FMainForm && FMainForm->HandleAllocated())
    ShowWindow(static_cast<HWND>(FMainForm->WindowHandle()), SW_MINIMIZE);
  else
    MainFormSized(true);
}

void TApplication::Restore() {
  if (FMainForm && FMainForm->HandleAllocated())
    ShowWindow(static_cast<HWND>(FMainForm->WindowHandle()), SW_RESTORE);
  else
    MainFormSized(false);
}

}  // namespace kwlog::vcl
