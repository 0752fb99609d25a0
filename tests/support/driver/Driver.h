// GUI test driver: finds windows and controls, reads them, clicks them through real
// window messages, answers modal windows from inside their modal loop and saves
// screenshots. Works on window handles only, so it drives our forms, the system's
// message boxes and any other window of the process alike.
//
// Typical use around a modal window (the call blocks until the window closes):
//
//   kwtest::ModalAnswer answer(L"#32770", L"Error", kwtest::PressButton(L"OK"));
//   vcl::MessageDlg(L"Disk full", vcl::mtError, {vcl::mbOK}, 0);
//   ASSERT_TRUE(answer.Wait(5000));
//   EXPECT_EQ(answer.Texts(), ...);   // the texts the window showed
//
// Link kw_testdriver; tests that use it take LOCKS display. Without a window manager
// Wine waits about 2 s whenever a shown top-level window is hidden or destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Handles.h"

namespace kwtest {

/// A window handle (HWND).
using Wnd = void*;

struct Bounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

/// Visible top-level window of this process with that class name and caption (empty
/// matches any), the most recently created first; null when none.
Wnd FindTopLevel(const std::wstring& className, const std::wstring& caption = L"");
/// All descendants of parent, depth first in z-order, that match class name and text
/// (empty matches any; '&' accelerators in texts are compared as written).
std::vector<Wnd> FindChildren(Wnd parent, const std::wstring& className = L"",
                              const std::wstring& text = L"");
/// First match of FindChildren, or null.
Wnd FindChild(Wnd parent, const std::wstring& className = L"", const std::wstring& text = L"");

/// Window text (WM_GETTEXT; safe across threads, gives up after 2 s).
std::wstring Text(Wnd wnd);
std::wstring ClassName(Wnd wnd);
/// Position in the parent's client area (screen for top-level windows) and outer size.
Bounds BoundsOf(Wnd wnd);
/// Size of the client area.
Bounds ClientBounds(Wnd wnd);
/// The window and all its parents are visible.
bool IsVisible(Wnd wnd);
bool IsEnabled(Wnd wnd);
/// BM_GETCHECK of a button: 0 unchecked, 1 checked, 2 grayed.
int CheckState(Wnd wnd);
/// The texts of all static, edit and button children, in z-order (what a dialog shows).
std::vector<std::wstring> ChildTexts(Wnd wnd);

/// Clicks on the calling thread and returns when the click was handled (and any modal
/// window it opened was closed): BM_CLICK for buttons and check boxes, a left button
/// press and release in the middle of the window for anything else.
void Click(Wnd wnd);
/// Queues the same click for the window's thread and returns at once (for use from a
/// ModalAnswer action, or when the click opens a modal window nobody else answers).
void PostClick(Wnd wnd);
/// Queues a key press (WM_KEYDOWN + WM_KEYUP with a virtual-key code) to the window.
void PostKey(Wnd wnd, unsigned virtualKey);
/// Queues the characters of text (WM_CHAR each, CR for a line break), as typing them does.
void PostText(Wnd wnd, const std::wstring& text);
/// Queues WM_CLOSE.
void PostClose(Wnd wnd);
/// Handles messages on the calling thread until cond() holds or timeoutMs passed;
/// returns the last cond().
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
/// Handles the messages now queued (with the application's loop when it exists).
void Pump();

/// Writes what the window shows on screen (its whole outer rectangle) to a BMP file
/// (24 bits per pixel); false when the window is not on screen or the file cannot be written.
bool SaveScreenshot(Wnd wnd, const std::wstring& bmpPath);

/// Action for ModalAnswer: clicks the child button with that caption (with '&' as
/// written, or without: both match).
std::function<void(Wnd)> PressButton(const std::wstring& caption);
/// Action for ModalAnswer: closes the window with WM_CLOSE.
std::function<void(Wnd)> CloseWindow();

/// Watches, on a helper thread, for a new visible top-level window of this process
/// (one that did not exist when the watcher was made) with that class and caption
/// (empty matches any). When it appears the watcher records its texts and runs the
/// action on the helper thread with it; the action should only use the Post* calls
/// and readers above. Make the watcher before the call that opens the modal window.
class ModalAnswer {
 public:
  ModalAnswer(std::wstring className, std::wstring caption, std::function<void(Wnd)> action,
              int timeoutMs = 10000);
  ~ModalAnswer();
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;

  /// Waits (handling messages) until the action ran; false on time-out.
  bool Wait(int timeoutMs = 5000);
  bool Answered() const;
  /// The window found (null before).
  Wnd Window() const;
  /// Its caption and ChildTexts as seen just before the action.
  std::wstring Caption() const;
  std::vector<std::wstring> Texts() const;

  /// Shared with the watching thread.
  struct State;

 private:
  std::shared_ptr<State> FState;
  kwlog::vcl::THandle FThread;
};

/// Clears every event of the application and the screen, the main form and the hint, so
/// that the next test finds the global objects as a program starts with them.
void ResetApplicationEvents();

}  // namespace kwtest
