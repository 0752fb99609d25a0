/*
 * Registers the window classes of controls and ties each new window to its control object. Classes
 * are registered with ControlWindowProc, which finds the control through a window property and
 * hands it the message. SetCreatingControl must run on the creating thread before the window is
 * made, because the first message has no property to go by yet.
 */
#include "platform/forms/WindowClass.h"

#include <map>

#include "platform/forms/Application.h"
#include "platform/forms/Controls.h"

namespace kwlog::vcl {

namespace {

thread_local TControl* gCreating = nullptr;
constexpr const wchar_t* kControlProp = L"KwLogControl";

std::map<String, WNDPROC>& Registered() {
  static std::map<String, WNDPROC> classes;
  return classes;
}

}  // namespace

HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

void SetCreatingControl(TControl* Control) { gCreating = Control; }

WNDPROC RegisterControlClass(const String& WinClassName, const String& SysClassName) {
  auto found = Registered().find(WinClassName);
  if (found != Registered().end()) return found->second;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  WNDPROC defProc = DefWindowProcW;
  if (!SysClassName.empty()) {
    // Fills wc from the system class, so the extra window bytes that its own procedure relies on
    // carry over to the new class.
    if (!GetClassInfoExW(nullptr, SysClassName.c_str(), &wc))
      throw EOutOfResources(L"Window class " + SysClassName + L" is unknown");
    defProc = wc.lpfnWndProc;
  } else {
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  }
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = ModuleInstance();
  wc.lpszClassName = WinClassName.c_str();
  // A system class may be global; the class derived from it stays private to this module.
  wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw EOutOfResources(L"Cannot register window class " + WinClassName);
  Registered()[WinClassName] = defProc;
  return defProc;
}

TControl* TControl::FromHandle(void* Wnd) {
  if (!Wnd) return nullptr;
  return static_cast<TControl*>(GetPropW(static_cast<HWND>(Wnd), kControlProp));
}

// Gives the window procedure access to the control's private window state.
struct TControlWindow {
  static void Attach(TControl* Control, HWND Wnd) {
    Control->FHandle = Wnd;
    SetPropW(Wnd, kControlProp, Control);
  }
  static void Detach(TControl* Control, HWND Wnd) {
    RemovePropW(Wnd, kControlProp);
    // A control that already holds another window keeps that handle.
    if (Control->FHandle == Wnd) Control->FHandle = nullptr;
  }
  static void Dispatch(TControl* Control, TMessage& Message) { Control->WndProc(Message); }
};

LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TControl* control = TControl::FromHandle(Wnd);
  if (!control && gCreating) {
    control = gCreating;
    // Cleared at once, or a window created while this message is handled would be bound to the
    // same control.
    gCreating = nullptr;
    TControlWindow::Attach(control, Wnd);
  }
  if (!control) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  try {
    TControlWindow::Dispatch(control, message);
  } catch (...) {
    // Exceptions stop here, since they must not unwind through the system code that called this
    // procedure. The result is then whatever was set so far, 0 at the start.
    Application->HandleException(control);
  }
  if (Msg == WM_NCDESTROY) TControlWindow::Detach(control, Wnd);
  return message.Result;
}

}  // namespace kwlog::vcl
