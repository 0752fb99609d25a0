// The application object on real messages: its events, exception handling in window
// procedures and the loop, main-window hooks and thread hand-overs.
#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/classes/Thread.h"
#include "platform/forms/Application.h"
#include "platform/forms/StdCtrls.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog::vcl;
using kwtest::FormsTest;

// Messages from WM_APP upwards are private to the application, so the system does not send this
// one by itself.
constexpr UINT kProbe = WM_APP + 77;

// Records what the application's events delivered.
class TRecorder : public TObject {
  KW_CLASS(TRecorder)
 public:
  // Entries are kept in order of arrival. Tests compare the whole list, so a repeated, missing or
  // swapped event fails them.
  std::vector<String> Calls;
  // Messages and Classes grow together in OnException, so the same index in both belongs to the
  // same exception.
  std::vector<String> Messages;
  std::vector<String> Classes;
  TObject* LastSender = nullptr;
  bool HandleProbe = false;
  bool StopSettingChange = false;

  void Activate(TObject*) { Calls.push_back(L"activate"); }
  void Deactivate(TObject*) { Calls.push_back(L"deactivate"); }
  void Minimize(TObject*) { Calls.push_back(L"minimize"); }
  void Restore(TObject*) { Calls.push_back(L"restore"); }
  void Hint(TObject*) { Calls.push_back(L"hint:" + Application->Hint()); }
  // Done = false asks the loop to go on without waiting for a message.
  void Idle(TObject*, bool& Done) {
    Calls.push_back(L"idle");
    Done = false;
  }
  void Message(TMsg& Msg, bool& Handled) {
    // The loop also carries paint, timer and other system messages. Ignoring them here keeps Calls
    // predictable and leaves their Handled flag as it was.
    if (Msg.message != kProbe) return;
    Calls.push_back(L"message");
    Handled = HandleProbe;
  }
  void Help(std::uint16_t Command, std::intptr_t Data, bool& CallHelp, bool& Result) {
    Calls.push_back(L"help:" + IntToStr(Command) + L":" + IntToStr(Data) +
                    (CallHelp ? L":call" : L":nocall"));
    // Reports the request as served, which is what HelpContext later returns to its caller.
    Result = true;
  }
  void ShowHint(String& HintStr, bool& CanShow, THintInfo& Info) {
    // Records the text before changing it, so a test can tell the hint that was offered from the
    // "Shown " text that must appear in the window.
    Calls.push_back(L"showhint:" + HintStr + L":" + (Info.HintControl ? L"control" : L"none"));
    HintStr = L"Shown " + HintStr;
    CanShow = true;
  }
  void OnException(TObject* Sender, Exception* E) {
    LastSender = Sender;
    Messages.push_back(E->Message());
    Classes.push_back(E->ClassName());
  }
  // A recorded "dispatched" proves that the probe got past OnMessage to the application's window.
  // Handled is set for the settings message only.
  void Hook(TMessage& Message, bool& Handled) {
    if (Message.Msg == kProbe) Calls.push_back(L"dispatched");
    if (Message.Msg == WM_SETTINGCHANGE) {
      Calls.push_back(L"settingchange");
      Handled = StopSettingChange;
    }
  }
  // Leaves Handled alone, so this hook by itself does not stop a message.
  void SecondHook(TMessage& Message, bool&) {
    if (Message.Msg == WM_SETTINGCHANGE) Calls.push_back(L"second");
  }
};

bool Contains(const std::vector<String>& calls, const String& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(FormsTest, OnMessageSeesQueuedMessagesAndHandledSkipsDispatch) {
  TRecorder rec;
  Application->SetOnMessage(TMessageEvent(&rec, &TRecorder::Message));
  Application->HookMainWindow(TWindowHook(&rec, &TRecorder::Hook));
  for (bool handled : {false, true}) {
    rec.HandleProbe = handled;
    rec.Calls.clear();
    // Posted, not sent: a sent message goes straight to the window procedure and would not pass
    // through OnMessage.
    PostMessageW(static_cast<HWND>(Application->Handle()), kProbe, 0, 0);
    Application->ProcessMessages();
    std::vector<String> expected{L"message"};
    if (!handled) expected.push_back(L"dispatched");
    EXPECT_EQ(rec.Calls, expected);
  }
  // A newly built hook value is enough to remove the first one, as it names the same object and
  // method. It has to go before rec, a local, is destroyed.
  Application->UnhookMainWindow(TWindowHook(&rec, &TRecorder::Hook));
}

// A global, because a timer procedure gets no pointer to the test's own data.
bool gSafetyRan = false;
void CALLBACK SafetyTimer(HWND, UINT, UINT_PTR, DWORD) { gSafetyRan = true; }

TEST_F(FormsTest, IdleRunsWhenTheQueueIsEmptyAndDoneDecidesWhetherToWait) {
  TRecorder rec;
  Application->SetOnIdle(TIdleEvent(&rec, &TRecorder::Idle));
  // Empties the queue first, so that the next HandleMessage finds nothing and has to idle. The
  // single "idle" expected below also means that this call must not raise OnIdle.
  Application->ProcessMessages();
  // Had HandleMessage waited for a message, only this timer would end the wait: it must
  // return with the timer not yet run, however slow the machine (up to a minute).
  gSafetyRan = false;
  UINT_PTR safety = SetTimer(nullptr, 0, 60000, &SafetyTimer);
  Application->HandleMessage();
  EXPECT_FALSE(gSafetyRan) << "Done = false must not wait";
  EXPECT_EQ(rec.Calls, std::vector<String>{L"idle"});
  rec.Calls.clear();
  // WM_NULL has no effect of its own; it only makes the queue non-empty.
  PostMessageW(static_cast<HWND>(Application->Handle()), WM_NULL, 0, 0);
  Application->HandleMessage();
  EXPECT_TRUE(rec.Calls.empty()) << "a queued message is handled without idling";
  KillTimer(nullptr, safety);
}

// Another thread's window takes the foreground for a while: our application loses
// activation to it and gets it back afterwards.
DWORD WINAPI ForeignForeground(void* done) {
  // The window belongs to the thread that creates it, so it must be created, pumped and destroyed
  // here and not in the test body.
  HWND wnd = CreateWindowExW(0, L"STATIC", L"Foreign", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                             100, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(wnd);
  // Waits in slices of 10 ms and pumps in between; a window whose thread stops pumping would block
  // anyone who sends it a message.
  while (WaitForSingleObject(done, 10) == WAIT_TIMEOUT) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DestroyWindow(wnd);
  return 0;
}

TEST_F(FormsTest, ActivationOfTheApplicationRaisesOnActivateAndOnDeactivate) {
  TRecorder rec;
  TForm* form = kwtest::NewForm(L"Activation");
  form->Show();
  // The first activation must be over before the events are attached, or it would be recorded as
  // an extra "activate".
  kwtest::PumpUntil([] { return Application->Active(); }, 2000);
  ASSERT_TRUE(Application->Active());
  Application->SetOnActivate(TNotifyEvent(&rec, &TRecorder::Activate));
  Application->SetOnDeactivate(TNotifyEvent(&rec, &TRecorder::Deactivate));
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, ForeignForeground, done, 0, nullptr);
  EXPECT_TRUE(kwtest::PumpUntil([&] { return !rec.Calls.empty(); }));
  // Runs only after the wait for the first event, so that deactivation and reactivation are
  // recorded in a fixed order.
  form->BringToFront();
  EXPECT_TRUE(kwtest::PumpUntil([&] { return rec.Calls.size() >= 2; }));
  // What the foreign window's own end does to activation is not the question here.
  const std::vector<String> seen = rec.Calls;
  SetEvent(done);
  // Pumps instead of blocking on the thread, so that messages caused by the closing foreign window
  // can still be answered here.
  kwtest::PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
  CloseHandle(thread);
  CloseHandle(done);
  EXPECT_EQ(seen, (std::vector<String>{L"deactivate", L"activate"}));
  form->Free();
}

TEST_F(FormsTest, MinimizeRestoreAndHelpRaiseTheirEvents) {
  TRecorder rec;
  TForm* form = kwtest::NewForm(L"Main");
  Application->SetMainForm(form);
  TButton* button = TComponent::New<TButton>(form);
  button->SetParent(form);
  button->SetHelpContext(42);
  form->Show();
  Application->SetOnMinimize(TNotifyEvent(&rec, &TRecorder::Minimize));
  Application->SetOnRestore(TNotifyEvent(&rec, &TRecorder::Restore));
  Application->SetOnHelp(THelpEvent(&rec, &TRecorder::Help));

  Application->Minimize();
  // Each step waits for its event before the next begins; otherwise restoring could overtake
  // minimizing.
  EXPECT_TRUE(kwtest::PumpUntil([&] { return Contains(rec.Calls, L"minimize"); }));
  Application->Restore();
  EXPECT_TRUE(kwtest::PumpUntil([&] { return Contains(rec.Calls, L"restore"); }));
  HELPINFO info = {};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.hItemHandle = static_cast<HWND>(button->Handle());
  // The message goes to the form while the item handle names the button, so the context 42 must be
  // found from the item. The expected "help:1:42:call" is command HELP_CONTEXT, that context, and
  // CallHelp still true on entry.
  SendMessageW(static_cast<HWND>(form->Handle()), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));

  EXPECT_EQ(rec.Calls, (std::vector<String>{L"minimize", L"restore", L"help:1:42:call"}));
  // True comes from the handler's Result. The call adds an entry to Calls, so it has to follow the
  // comparison above.
  EXPECT_TRUE(Application->HelpContext(7));
  form->Free();
}

TEST_F(FormsTest, HintsRaiseOnHintAndOnShowHintAndShowTheHintWindow) {
  TRecorder rec;
  Application->SetOnHint(TNotifyEvent(&rec, &TRecorder::Hint));
  Application->SetOnShowHint(TShowHintEvent(&rec, &TRecorder::ShowHint));
  Application->SetHintPause(50);
  TForm* form = kwtest::NewForm(L"Hints");
  TButton* button = TComponent::New<TButton>(form);
  button->SetParent(form);
  // The part before the bar is the short hint for the hint window, the part after it the long one
  // that Application->Hint() returns.
  button->SetHint(L"Press it|Presses the button");
  button->SetShowHint(true);
  form->Show();
  PostMessageW(static_cast<HWND>(button->Handle()), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  kwtest::Wnd hint = nullptr;
  // The assignment inside the condition is intended: it keeps the handle for the text check as
  // soon as the window exists.
  EXPECT_TRUE(kwtest::PumpUntil([&] { return (hint = kwtest::FindTopLevel(L"THintWindow")); }));
  EXPECT_EQ(kwtest::Text(hint), L"Shown Press it");
  EXPECT_EQ(rec.Calls,
            (std::vector<String>{L"hint:Presses the button", L"showhint:Press it:control"}));
  form->Free();
  EXPECT_TRUE(kwtest::PumpUntil([&] { return !kwtest::FindTopLevel(L"THintWindow"); }));
}

// A click handler that raises, once with an exception object and once with a fault.
class TFaultyForm : public TObject {
  KW_CLASS(TFaultyForm)
 public:
  int* Null = nullptr;
  void RaiseConvert(TObject*) { throw EConvertError(L"'abc' is not a valid integer value"); }
  // The store into a volatile member counts as a side effect, so the value read through the null
  // pointer is really needed.
  void ReadNull(TObject*) { Value = *Null; }
  volatile int Value = 0;
};

TEST_F(FormsTest, ExceptionsInClickHandlersReachOnExceptionAndTheLoopGoesOn) {
  TRecorder rec;
  TFaultyForm faulty;
  Application->SetOnException(TExceptionEvent(&rec, &TRecorder::OnException));
  TForm* form = kwtest::NewForm(L"Faults");
  TButton* raising = TComponent::New<TButton>(form);
  raising->SetParent(form);
  raising->SetOnClick(TNotifyEvent(&faulty, &TFaultyForm::RaiseConvert));
  TButton* faulting = TComponent::New<TButton>(form);
  faulting->SetParent(form);
  faulting->SetOnClick(TNotifyEvent(&faulty, &TFaultyForm::ReadNull));
  form->Show();

  // Both clicks are queued before the loop runs, so the second is handled only if the loop
  // survives the first exception.
  kwtest::PostClick(raising->Handle());
  kwtest::PostClick(faulting->Handle());
  EXPECT_TRUE(kwtest::PumpUntil([&] { return rec.Messages.size() == 2; }));
  // An assertion and not an expectation, because Messages[0] is read next and must exist.
  ASSERT_EQ(rec.Classes, (std::vector<String>{L"EConvertError", L"EAccessViolation"}));
  EXPECT_EQ(rec.Messages[0], L"'abc' is not a valid integer value");
  // The sender is the button whose window procedure was running, not the object that owns the
  // handler.
  EXPECT_EQ(rec.LastSender, faulting);

  // The loop still delivers messages after both.
  TRecorder after;
  Application->SetOnMessage(TMessageEvent(&after, &TRecorder::Message));
  PostMessageW(static_cast<HWND>(form->Handle()), kProbe, 0, 0);
  EXPECT_TRUE(kwtest::PumpUntil([&] { return Contains(after.Calls, L"message"); }));
  form->Free();
}

TEST_F(FormsTest, WithoutOnExceptionTheStandardErrorBoxShowsTheMessage) {
  TFaultyForm faulty;
  Application->SetTitle(L"Forms Test");
  TForm* form = kwtest::NewForm(L"Standard");
  TButton* raising = TComponent::New<TButton>(form);
  raising->SetParent(form);
  raising->SetOnClick(TNotifyEvent(&faulty, &TFaultyForm::RaiseConvert));
  form->Show();
  // Set up before the click, because the error box runs a modal loop on this thread and holds the
  // test until OK is pressed.
  kwtest::ModalAnswer box(L"#32770", L"Forms Test", kwtest::PressButton(L"OK"));
  kwtest::Click(raising->Handle());
  ASSERT_TRUE(box.Wait());
  // The box adds a full stop that the exception's own message lacks.
  EXPECT_TRUE(Contains(box.Texts(), L"'abc' is not a valid integer value."));
  form->Free();
}

TEST_F(FormsTest, HandleExceptionOutsideACatchDoesNothingAndEAbortIsSilent) {
  TRecorder rec;
  Application->SetOnException(TExceptionEvent(&rec, &TRecorder::OnException));
  Application->HandleException(nullptr);
  try {
    throw EAbort(L"quiet");
  } catch (...) {
    // HandleException receives no exception argument and has to find the one in flight itself, so
    // it must be called while the catch block is active.
    Application->HandleException(nullptr);
  }
  try {
    throw EInvalidOperation(L"loud");
  } catch (...) {
    Application->HandleException(&rec);
  }
  // One entry for three calls shows that both the call without an exception and EAbort stayed
  // silent.
  EXPECT_EQ(rec.Messages, std::vector<String>{L"loud"});
  EXPECT_EQ(rec.LastSender, &rec);
}

TEST_F(FormsTest, MainWindowHooksSeeTheSettingsBroadcastAndCanStopIt) {
  TRecorder rec;
  Application->HookMainWindow(TWindowHook(&rec, &TRecorder::SecondHook));
  Application->HookMainWindow(TWindowHook(&rec, &TRecorder::Hook));
  // The broadcast also reaches the application's own top-level window. The time limit keeps a hung
  // program elsewhere on the desktop from stalling the test.
  auto broadcast = [] {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                        SMTO_ABORTIFHUNG, 3000, &result);
    kwtest::Pump();
  };
  broadcast();
  // SecondHook was added first but is called last: the newest hook runs first and can therefore
  // stop the older ones.
  EXPECT_EQ(rec.Calls, (std::vector<String>{L"settingchange", L"second"}));
  rec.Calls.clear();
  rec.StopSettingChange = true;
  broadcast();
  EXPECT_EQ(rec.Calls, std::vector<String>{L"settingchange"});
  rec.Calls.clear();
  Application->UnhookMainWindow(TWindowHook(&rec, &TRecorder::Hook));
  broadcast();
  EXPECT_EQ(rec.Calls, std::vector<String>{L"second"});
  Application->UnhookMainWindow(TWindowHook(&rec, &TRecorder::SecondHook));
  rec.Calls.clear();
  broadcast();
  EXPECT_TRUE(rec.Calls.empty());
}

class TSyncWorker : public TThread {
  KW_CLASS(TSyncWorker)
 public:
  // False means the thread is not created suspended, so it needs no separate start.
  TSyncWorker() : TThread(false) {}
  std::atomic<DWORD> RanOn{0};

 protected:
  void Execute() override {
    // The lambda runs on the thread that services Synchronize, not on the worker, so the recorded
    // id must be the main thread's. Zero means it has not run yet.
    Synchronize([this] { RanOn = GetCurrentThreadId(); });
  }
};

TEST_F(FormsTest, TheMessageLoopServicesThreadHandOvers) {
  auto* worker = TThread::New<TSyncWorker>();
  EXPECT_TRUE(kwtest::PumpUntil([&] { return worker->RanOn != 0; }));
  // Gives HandleMessage up to three turns if pumping has not served the request; once RanOn is set
  // the loop does nothing.
  for (int i = 0; i < 3 && worker->RanOn == 0; ++i) Application->HandleMessage();
  EXPECT_EQ(worker->RanOn.load(), GetCurrentThreadId());
  worker->Free();
}

TEST_F(FormsTest, ExeNameAndTitle) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(Application->ExeName(), path);
  Application->SetTitle(L"Renamed");
  // The title must arrive as the text of the application's own window, not just be stored in the
  // object.
  EXPECT_EQ(kwtest::Text(Application->Handle()), L"Renamed");
}

}  // namespace
