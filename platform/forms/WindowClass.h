// Internal: registration of the controls' window classes and the one window procedure
// that routes every message to its control.
#pragma once

#include <windows.h>

#include "platform/classes/Published.h"
#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

class TControl;

/// Registers WinClassName once (as a superclass of SysClassName when that is not empty)
/// and returns the window procedure that its messages are passed on to.
WNDPROC RegisterControlClass(const String& WinClassName, const String& SysClassName);
/// The window procedure of every control window.
LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
/// The control whose window is being made on this thread (it receives its first messages
/// before CreateWindowEx returns).
void SetCreatingControl(TControl* Control);
/// Names of colours, cursors and character sets as form files store them.
const TIdentMap& ColorIdents();
const TIdentMap& CursorIdents();
const TIdentMap& CharsetIdents();
/// The executable's module handle.
HINSTANCE ModuleInstance();

}  // namespace kwlog::vcl
