/*
 * Lets a test operate the windows of its own process: it finds them by class and caption, reads
 * their text and state, and sends or posts input to them. Click returns after the window has
 * handled the input, while the Post functions only queue it, so the window's thread must pump
 * messages before anything happens. ModalAnswer covers dialogs that block the test's thread: a
 * second thread looks for the window, records what it shows and runs an action on it.
 */
#include <windows.h>

#include "tests/support/driver/Driver.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/forms/Application.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Screen.h"
#include "platform/forms/ScreenCapture.h"

namespace kwtest {

namespace {

HWND H(Wnd wnd) { return static_cast<HWND>(wnd); }

// Drops the "&" that marks an accelerator and keeps the character after it: "&Save" gives "Save"
// and "A && B" gives "A & B". A lone "&" at the end stays.
std::wstring WithoutAccelerators(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

bool Matches(const std::wstring& wanted, const std::wstring& actual) {
  return wanted.empty() || wanted == actual || wanted == WithoutAccelerators(actual);
}

struct TopLevelSearch {
  std::wstring ClassName;
  std::wstring Caption;
  std::vector<HWND> Found;
};

BOOL CALLBACK CollectTopLevel(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TopLevelSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(wnd) &&
      Matches(search->ClassName, ClassName(wnd)) && Matches(search->Caption, Text(wnd)))
    search->Found.push_back(wnd);
  return TRUE;
}

std::vector<HWND> TopLevelWindows(const std::wstring& className, const std::wstring& caption) {
  TopLevelSearch search{className, caption, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Goes depth first, each window before its own children, which decides the one that FindChild
// returns when several match.
void CollectChildren(HWND parent, const std::wstring& className, const std::wstring& text,
                     std::vector<Wnd>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (Matches(className, ClassName(child)) && Matches(text, Text(child))) out.push_back(child);
    CollectChildren(child, className, text, out);
  }
}

// Buttons and check boxes (ours are superclassed BUTTON windows) answer WM_GETDLGCODE so.
bool IsButton(HWND wnd) {
  DWORD_PTR code = 0;
  SendMessageTimeoutW(wnd, WM_GETDLGCODE, 0, 0, SMTO_NORMAL, 2000, &code);
  return code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

void MouseClick(HWND wnd, bool post) {
  RECT r;
  GetClientRect(wnd, &r);
  LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
  if (post) {
    PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(wnd, WM_LBUTTONUP, 0, at);
  } else {
    SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(wnd, WM_LBUTTONUP, 0, at);
  }
}

}  // namespace

Wnd FindTopLevel(const std::wstring& className, const std::wstring& caption) {
  std::vector<HWND> found = TopLevelWindows(className, caption);
  return found.empty() ? nullptr : found.front();
}

std::vector<Wnd> FindChildren(Wnd parent, const std::wstring& className, const std::wstring& text) {
  std::vector<Wnd> out;
  if (parent) CollectChildren(H(parent), className, text, out);
  return out;
}

Wnd FindChild(Wnd parent, const std::wstring& className, const std::wstring& text) {
  std::vector<Wnd> found = FindChildren(parent, className, text);
  return found.empty() ? nullptr : found.front();
}

std::wstring Text(Wnd wnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(H(wnd), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 2000, &length)) return L"";
  // Makes room for the terminating null, which WM_GETTEXT counts in its size but not in its
  // result; the resize below cuts it off.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(H(wnd), WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_NORMAL, 2000, &copied);
  text.resize(copied);
  return text;
}

std::wstring ClassName(Wnd wnd) {
  wchar_t name[256];
  int length = GetClassNameW(H(wnd), name, 256);
  return std::wstring(name, static_cast<size_t>(std::max(length, 0)));
}

Bounds BoundsOf(Wnd wnd) {
  RECT r;
  GetWindowRect(H(wnd), &r);
  HWND parent = GetParent(H(wnd));
  // GetParent gives the owner of a popup window, so the style decides: only a real child is
  // converted to its parent's client coordinates, and others stay in screen coordinates.
  if (parent && (GetWindowLongPtrW(H(wnd), GWL_STYLE) & WS_CHILD))
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Bounds ClientBounds(Wnd wnd) {
  RECT r;
  GetClientRect(H(wnd), &r);
  return {0, 0, r.right, r.bottom};
}

bool IsVisible(Wnd wnd) { return IsWindowVisible(H(wnd)); }
bool IsEnabled(Wnd wnd) { return IsWindowEnabled(H(wnd)); }

int CheckState(Wnd wnd) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(H(wnd), BM_GETCHECK, 0, 0, SMTO_NORMAL, 2000, &state);
  return static_cast<int>(state);
}

std::vector<std::wstring> ChildTexts(Wnd wnd) {
  std::vector<std::wstring> texts;
  for (Wnd child : FindChildren(wnd)) {
    std::wstring text = Text(child);
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

// The click is sent, so a button whose handler opens a modal dialog keeps this call from returning
// until the dialog ends; PostClick does not wait.
void Click(Wnd wnd) {
  if (IsButton(H(wnd)))
    SendMessageW(H(wnd), BM_CLICK, 0, 0);
  else
    MouseClick(H(wnd), false);
}

void PostClick(Wnd wnd) {
  if (IsButton(H(wnd)))
    PostMessageW(H(wnd), BM_CLICK, 0, 0);
  else
    MouseClick(H(wnd), true);
}

void PostKey(Wnd wnd, unsigned virtualKey) {
  UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  PostMessageW(H(wnd), WM_KEYDOWN, virtualKey, 1 | (scan << 16));
  // Bits 16 to 23 hold the scan code and the low word the repeat count; the top two bits mark a
  // release. For Enter, scan code 0x1C, the pair is 0x001C0001 and 0xC01C0001.
  PostMessageW(H(wnd), WM_KEYUP, virtualKey, 1 | (scan << 16) | 0xC0000000u);
}

void PostText(Wnd wnd, const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(H(wnd), WM_CHAR, c, 1);
}

void PostClose(Wnd wnd) { PostMessageW(H(wnd), WM_CLOSE, 0, 0); }

void Pump() { kwlog::vcl::Application->ProcessMessages(); }

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
  ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (!cond()) {
    if (GetTickCount64() >= end) return cond();
    Pump();
    // Sleeps until a message arrives, but at most 10 ms, since the condition may change without a
    // message, as ModalAnswer's flag does on its other thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

bool SaveScreenshot(Wnd wnd, const std::wstring& bmpPath) {
  try {
    kwlog::vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(kwlog::vcl::pf24bit);
    kwlog::vcl::CaptureWindow(bitmap, wnd);
    bitmap.SaveToFile(bmpPath);
  } catch (const kwlog::vcl::Exception&) {
    return false;
  }
  return true;
}

std::function<void(Wnd)> PressButton(const std::wstring& caption) {
  return [caption](Wnd wnd) {
    for (Wnd child : FindChildren(wnd)) {
      if (IsButton(H(child)) && Matches(caption, Text(child))) {
        PostClick(child);
        return;
      }
    }
    // Without a matching button the window is asked to close, so that an unexpected dialog does
    // not stay open and block the test.
    PostClose(wnd);
  };
}

std::function<void(Wnd)> CloseWindow() {
  return [](Wnd wnd) { PostClose(wnd); };
}

// ---- ModalAnswer

struct ModalAnswer::State {
  std::wstring ClassName;
  std::wstring Caption;
  std::function<void(Wnd)> Action;
  int TimeoutMs = 0;
  // Matching windows that were open before the watch began; the watcher skips them.
  std::set<HWND> Before;
  kwlog::vcl::THandle Stop;
  // Guards the fields below; those above are set before the thread starts and not reassigned
  // afterwards.
  mutable std::mutex Lock;
  bool Answered = false;
  HWND Window = nullptr;
  std::wstring SeenCaption;
  std::vector<std::wstring> Texts;
};

namespace {

DWORD WINAPI WatchForWindow(void* param) {
  auto* state = static_cast<ModalAnswer::State*>(param);
  ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(state->TimeoutMs);
  while (GetTickCount64() < end) {
    // Serves both as the pause between two searches and as the way for the destructor to end the
    // thread early.
    if (WaitForSingleObject(state->Stop.Get(), 20) == WAIT_OBJECT_0) return 0;
    for (HWND wnd : TopLevelWindows(state->ClassName, state->Caption)) {
      if (state->Before.count(wnd) || !IsWindowEnabled(wnd)) continue;
      // Read before the lock is taken: these calls send messages to the window's thread, which
      // could itself be waiting for the lock in Answered.
      std::wstring caption = Text(wnd);
      std::vector<std::wstring> texts = ChildTexts(wnd);
      {
        std::lock_guard<std::mutex> guard(state->Lock);
        state->Window = wnd;
        state->SeenCaption = caption;
        state->Texts = texts;
      }
      // Runs without the lock, and Answered is set only afterwards, so a true result from Wait
      // means that the action has returned.
      state->Action(wnd);
      std::lock_guard<std::mutex> guard(state->Lock);
      state->Answered = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace

ModalAnswer::ModalAnswer(std::wstring className, std::wstring caption,
                         std::function<void(Wnd)> action, int timeoutMs)
    : FState(std::make_shared<State>()) {
  FState->ClassName = std::move(className);
  FState->Caption = std::move(caption);
  FState->Action = std::move(action);
  FState->TimeoutMs = timeoutMs;
  // Must come before the thread starts, or a dialog that was already open could be taken for the
  // new one.
  for (HWND wnd : TopLevelWindows(FState->ClassName, FState->Caption)) FState->Before.insert(wnd);
  FState->Stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  FThread.Reset(CreateThread(nullptr, 0, WatchForWindow, FState.get(), 0, nullptr));
}

ModalAnswer::~ModalAnswer() {
  SetEvent(FState->Stop.Get());
  HANDLE thread = FThread.Get();
  // The watcher may be in the middle of sending a message to a window of this thread, so the wait
  // keeps handling messages; a plain wait would hold it up until its timeout.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool ModalAnswer::Wait(int timeoutMs) {
  return PumpUntil([this] { return Answered(); }, timeoutMs);
}

bool ModalAnswer::Answered() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Answered;
}

Wnd ModalAnswer::Window() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Window;
}

std::wstring ModalAnswer::Caption() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->SeenCaption;
}

std::vector<std::wstring> ModalAnswer::Texts() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Texts;
}

// Clears the handlers on the process-wide Application and Screen objects, so that those set by one
// test are not called during the next.
void ResetApplicationEvents() {
  kwlog::vcl::TApplication* app = kwlog::vcl::Application;
  app->SetOnActivate({});
  app->SetOnDeactivate({});
  app->SetOnException({});
  app->SetOnIdle({});
  app->SetOnHelp({});
  app->SetOnHint({});
  app->SetOnMessage({});
  app->SetOnMinimize({});
  app->SetOnRestore({});
  app->SetOnShowHint({});
  app->SetMainForm(nullptr);
  app->CancelHint();
  kwlog::vcl::Screen->SetOnActiveControlChange({});
  kwlog::vcl::Screen->SetOnActiveFormChange({});
}

}  // namespace kwtest
