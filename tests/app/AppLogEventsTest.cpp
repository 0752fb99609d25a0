// The logger relays the events that real windows and messages raise: each reaches the
// handler installed before the logger first and the logger's own event second.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/forms/StdCtrls.h"
#include "tests/app/AppLogTestSupport.h"
#include "tests/support/driver/Driver.h"

namespace kwlog {
namespace {

using test::Only;
using test::TProbe;
using vcl::String;
using vcl::TOwned;

using TCalls = std::vector<String>;

// A shown main form with two edits and a logger between the probes "prev" and "user".
class AppLogEvents : public test::AppLogTest {
 protected:
  void SetUp() override {
    // The order matters: the first probe has to be in place before the logger is made, so that the
    // logger finds its handlers as the earlier ones.
    previous.InstallInGlobals();
    log.reset(vcl::TComponent::New<TKwAppLog>(nullptr));
    user.AssignTo(*log);
    form.reset(vcl::TComponent::New<vcl::TForm>(nullptr));
    form->SetCaption(L"Relayed");
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    first = vcl::TComponent::New<vcl::TEdit>(form.get());
    first->SetParent(form.get());
    second = vcl::TComponent::New<vcl::TEdit>(form.get());
    second->SetParent(form.get());
    second->SetTop(40);
    vcl::Application->SetMainForm(form.get());
    form->Show();
    kwtest::PumpUntil([] { return vcl::Application->Active(); }, 2000);
    kwtest::Pump();
    // Showing and activating the form raises events of its own; they are dropped here so that a
    // test sees only what it causes itself.
    calls.clear();
    previous.Senders.clear();
    user.Senders.clear();
  }
  void TearDown() override {
    form.reset();
    log.reset();
    AppLogTest::TearDown();
  }
  /// Pumps until Event was seen by both probes, then gives its entries.
  TCalls Seen(const String& Event, size_t Count = 2) {
    // Count covers both probes together, so 2 means one entry from each. After three seconds the
    // entries so far are returned, and a missing event fails the comparison instead of hanging the
    // test.
    kwtest::PumpUntil([&] { return Only(calls, Event).size() >= Count; }, 3000);
    return Only(calls, Event);
  }

  // Declared ahead of the probes, which are constructed with it, and so destroyed after them.
  TCalls calls;
  TProbe previous{calls, L"prev"};
  TProbe user{calls, L"user"};
  TOwned<TKwAppLog> log;
  TOwned<vcl::TForm> form;
  vcl::TEdit* first = nullptr;
  vcl::TEdit* second = nullptr;
};

// Another thread's window takes the foreground until Done is set.
DWORD WINAPI ForeignForeground(void* Done) {
  HWND wnd = CreateWindowExW(0, L"STATIC", L"Foreign", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                             100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(wnd);
  // The wait doubles as a 10 ms pause between rounds of message handling, which keeps the window
  // responsive until the event is set.
  while (WaitForSingleObject(Done, 10) == WAIT_TIMEOUT) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // A window can be destroyed only by the thread that created it, so this happens here and not in
  // the test.
  DestroyWindow(wnd);
  return 0;
}

TEST_F(AppLogEvents, ActivationFollowsTheForegroundWindow) {
  ASSERT_TRUE(vcl::Application->Active());
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, ForeignForeground, done, 0, nullptr);
  const TCalls deactivated = Seen(L"deactivate");
  // The foreign window still exists at this point, so the activation comes from this call and not
  // from that window going away.
  form->BringToFront();
  const TCalls activated = Seen(L"activate");
  SetEvent(done);
  // Pumps instead of blocking, so that this thread's windows keep answering messages while the
  // other thread ends. The handles are closed only afterwards, because that thread waits on the
  // event.
  kwtest::PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
  CloseHandle(thread);
  CloseHandle(done);
  EXPECT_EQ(deactivated, (TCalls{L"prev:deactivate", L"user:deactivate"}));
  EXPECT_EQ(activated, (TCalls{L"prev:activate", L"user:activate"}));
  EXPECT_EQ(user.Senders.front(), vcl::Application);
}

TEST_F(AppLogEvents, MinimizeAndRestoreOfTheMainWindow) {
  HWND main = static_cast<HWND>(form->Handle());
  ShowWindow(main, SW_MINIMIZE);
  EXPECT_EQ(Seen(L"minimize"), (TCalls{L"prev:minimize", L"user:minimize"}));
  ShowWindow(main, SW_RESTORE);
  EXPECT_EQ(Seen(L"restore"), (TCalls{L"prev:restore", L"user:restore"}));
}

TEST_F(AppLogEvents, PostedMessageReachesOnMessageAndIdleFollows) {
  // Empties the queue first, so that the posted message is the next one that HandleMessage takes.
  vcl::Application->ProcessMessages();
  calls.clear();
  PostMessageW(static_cast<HWND>(form->Handle()), test::ProbeMessage, 0, 0);
  vcl::Application->HandleMessage();
  EXPECT_EQ(Only(calls, L"message"), (TCalls{L"prev:message", L"user:message"}));
  EXPECT_TRUE(Only(calls, L"idle").empty()) << "a queued message is handled without idling";
  while (Only(calls, L"idle").empty()) vcl::Application->HandleMessage();
  EXPECT_EQ(Only(calls, L"idle"), (TCalls{L"prev:idle", L"user:idle"}));
}

TEST_F(AppLogEvents, MouseOverAControlWithAHintRaisesHintAndShowHint) {
  // Shortens the delay before the hint window, so that showhint arrives well within the time Seen
  // allows.
  vcl::Application->SetHintPause(50);
  first->SetHint(L"Type here|Types into the first edit");
  first->SetShowHint(true);
  PostMessageW(static_cast<HWND>(first->Handle()), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(Seen(L"hint"), (TCalls{L"prev:hint", L"user:hint"}));
  EXPECT_EQ(Seen(L"showhint"), (TCalls{L"prev:showhint", L"user:showhint"}));
  // The text after the bar is the long hint, which goes to Application; the part before it is for
  // the pop-up window.
  EXPECT_EQ(vcl::Application->Hint(), L"Types into the first edit");
}

TEST_F(AppLogEvents, HelpThroughTheApplication) {
  previous.HelpResult = true;
  EXPECT_TRUE(vcl::Application->HelpContext(7));
  // Help runs the other way round from the other events: the logger's own event comes first and
  // the earlier handler second.
  EXPECT_EQ(Only(calls, L"help"), (TCalls{L"user:help", L"prev:help"}));
}

TEST_F(AppLogEvents, FocusMovesChangeTheScreensActiveControlAndForm) {
  // Focus starts on the first edit and its events are cleared, so that the move to the second is a
  // real change and the only one recorded.
  first->SetFocus();
  kwtest::Pump();
  calls.clear();
  second->SetFocus();
  EXPECT_EQ(Seen(L"control"), (TCalls{L"prev:control", L"user:control"}));
  EXPECT_EQ(vcl::Screen->ActiveControl(), second);

  TOwned<vcl::TForm> other(vcl::TComponent::New<vcl::TForm>(nullptr));
  other->SetCaption(L"Other");
  other->Show();
  EXPECT_EQ(Seen(L"form"), (TCalls{L"prev:form", L"user:form"}));
  EXPECT_EQ(vcl::Screen->ActiveCustomForm(), other.get());
  // Without this the two form entries from showing the other window would satisfy Seen at once,
  // before the switch back had been reported.
  calls.clear();
  form->BringToFront();
  EXPECT_EQ(Seen(L"form"), (TCalls{L"prev:form", L"user:form"}));
  EXPECT_EQ(vcl::Screen->ActiveCustomForm(), form.get());
  EXPECT_EQ(user.Senders.back(), vcl::Screen);
}

}  // namespace
}  // namespace kwlog
