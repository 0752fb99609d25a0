// Proves the harness: a real window with a button, a message through a real loop.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// WM_APP starts the range that Windows leaves to applications, so the number cannot clash with a
// system message.
constexpr UINT kPing = WM_APP + 1;

struct State {
  HWND button = nullptr;
  wchar_t caption[64] = {};
  bool pinged = false;
};

LRESULT CALLBACK SmokeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null for the messages that arrive while CreateWindowW runs, since the pointer is stored only
  // afterwards; hence the test for state below.
  auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (msg == kPing && state) {
    GetWindowTextW(state->button, state->caption, 64);
    state->pinged = true;
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

TEST(Smoke, WindowButtonAndMessageLoop) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = SmokeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KwSmokeWindow";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND wnd = CreateWindowW(L"KwSmokeWindow", L"Smoke", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(wnd, nullptr);
  State state;
  state.button = CreateWindowW(L"BUTTON", L"&Press me", WS_CHILD | WS_VISIBLE, 10, 10, 120, 30, wnd,
                               nullptr, wc.hInstance, nullptr);
  ASSERT_NE(state.button, nullptr);
  // Must come before the ping is handled, or the procedure passes it on, nothing posts the quit
  // message and the loop waits forever.
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  ShowWindow(wnd, SW_SHOW);

  ASSERT_TRUE(PostMessageW(wnd, kPing, 0, 0));
  MSG msg;
  // GetMessageW returns 0 for the quit message and -1 on an error, so comparing with 0 ends the
  // loop in both cases.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(state.pinged);
  EXPECT_STREQ(state.caption, L"&Press me");
  DestroyWindow(wnd);
}

}  // namespace
