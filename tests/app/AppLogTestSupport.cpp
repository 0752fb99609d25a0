/*
 * Supplies the logger's tests with recording handlers, filters for what was recorded, a clean-up
 * step and automatic answers to error boxes. The probe's handlers report through Note, which
 * writes to the caller's list and raises on request. Boxes are answered on a separate thread,
 * because the thread that shows one waits until it is closed. That thread and the TBoxAnswerer
 * object share a State, in which Lock guards the texts and the count, while the stop flag is
 * atomic.
 */
#include <windows.h>

#include "tests/app/AppLogTestSupport.h"

#include <algorithm>
#include <atomic>

#include "tests/support/driver/Driver.h"

namespace kwlog::test {

void TProbe::Exception(vcl::TObject*, vcl::Exception*) { Note(L"exception"); }

void TProbe::Idle(vcl::TObject*, bool& Done) {
  Note(L"idle");
  Done = false;
}

void TProbe::Help(std::uint16_t, std::intptr_t, bool&, bool& Result) {
  Note(L"help");
  // Reached only if Note did not raise; a raising probe leaves Result as it was.
  Result = HelpResult;
}

void TProbe::Message(vcl::TMsg& Msg, bool&) {
  if (Msg.message == ProbeMessage) Note(L"message");
}

void TProbe::ShowHint(String&, bool&, vcl::THintInfo&) { Note(L"showhint"); }

void TProbe::Notify(vcl::TObject* Sender, const wchar_t* Event) {
  // Stored before Note, so the sender is kept even when the probe raises.
  Senders.push_back(Sender);
  Note(Event);
}

void TProbe::Note(const String& Event) {
  // Written before the throw; the tests rely on finding the entry of a callee that raised.
  FLog.push_back(FTag + L":" + Event);
  if (Raises) throw vcl::EInvalidOperation(FTag + L" raised");
}

// Call this before creating a logger, which then finds the probe as its previous handler. A later
// call would replace the logger's own handlers.
void TProbe::InstallInGlobals() {
  vcl::TApplication* app = vcl::Application;
  app->SetOnActivate(vcl::TNotifyEvent(this, &TProbe::Activate));
  app->SetOnDeactivate(vcl::TNotifyEvent(this, &TProbe::Deactivate));
  app->SetOnException(vcl::TExceptionEvent(this, &TProbe::Exception));
  app->SetOnIdle(vcl::TIdleEvent(this, &TProbe::Idle));
  app->SetOnHelp(vcl::THelpEvent(this, &TProbe::Help));
  app->SetOnHint(vcl::TNotifyEvent(this, &TProbe::Hint));
  app->SetOnMessage(vcl::TMessageEvent(this, &TProbe::Message));
  app->SetOnMinimize(vcl::TNotifyEvent(this, &TProbe::Minimize));
  app->SetOnRestore(vcl::TNotifyEvent(this, &TProbe::Restore));
  app->SetOnShowHint(vcl::TShowHintEvent(this, &TProbe::ShowHint));
  vcl::Screen->SetOnActiveControlChange(vcl::TNotifyEvent(this, &TProbe::ControlChange));
  vcl::Screen->SetOnActiveFormChange(vcl::TNotifyEvent(this, &TProbe::FormChange));
}

void TProbe::AssignTo(TKwAppLog& Log) {
  Log.SetOnActivate(vcl::TNotifyEvent(this, &TProbe::Activate));
  Log.SetOnDeactivate(vcl::TNotifyEvent(this, &TProbe::Deactivate));
  Log.SetOnException(vcl::TExceptionEvent(this, &TProbe::Exception));
  Log.SetOnIdle(vcl::TIdleEvent(this, &TProbe::Idle));
  Log.SetOnHelp(vcl::THelpEvent(this, &TProbe::Help));
  Log.SetOnHint(vcl::TNotifyEvent(this, &TProbe::Hint));
  Log.SetOnMessage(vcl::TMessageEvent(this, &TProbe::Message));
  Log.SetOnMinimize(vcl::TNotifyEvent(this, &TProbe::Minimize));
  Log.SetOnRestore(vcl::TNotifyEvent(this, &TProbe::Restore));
  Log.SetOnShowHint(vcl::TShowHintEvent(this, &TProbe::ShowHint));
  Log.SetOnSettingsChanged(vcl::TNotifyEvent(this, &TProbe::Settings));
  Log.SetOnActiveControlChange(vcl::TNotifyEvent(this, &TProbe::ControlChange));
  Log.SetOnActiveFormChange(vcl::TNotifyEvent(this, &TProbe::FormChange));
}

std::vector<String> Only(const std::vector<String>& Log, const String& Event) {
  std::vector<String> out;
  // The colon keeps "hint" from also matching "prev:showhint".
  const String suffix = L":" + Event;
  for (const String& entry : Log)
    if (entry.size() > suffix.size() && entry.ends_with(suffix)) out.push_back(entry);
  return out;
}

bool AnyText(const std::vector<std::wstring>& Texts, const std::wstring& Part) {
  return std::any_of(Texts.begin(), Texts.end(),
                     [&](const std::wstring& t) { return t.find(Part) != std::wstring::npos; });
}

// Runs after the test body, when its local probes are already destroyed but the global slots may
// still refer to them.
void AppLogTest::TearDown() { kwtest::ResetApplicationEvents(); }

struct TBoxAnswerer::State {
  mutable std::mutex Lock;
  std::vector<std::wstring> Texts;
  int Count = 0;
  std::atomic<bool> Stop{false};
};

namespace {

DWORD WINAPI AnswerBoxes(void* Param) {
  // Takes its own share of the state, then deletes the heap-allocated pointer that the constructor
  // passed over.
  auto state = *static_cast<std::shared_ptr<TBoxAnswerer::State>*>(Param);
  delete static_cast<std::shared_ptr<TBoxAnswerer::State>*>(Param);
  kwtest::Wnd answered = nullptr;
  while (!state->Stop) {
    kwtest::Wnd box = kwtest::FindTopLevel(L"#32770");
    // A box that is still closing is found again on the next round; comparing it with the last one
    // answered keeps it from being counted twice.
    if (box && box != answered) {
      std::vector<std::wstring> texts = kwtest::ChildTexts(box);
      {
        std::lock_guard<std::mutex> guard(state->Lock);
        state->Texts.insert(state->Texts.end(), texts.begin(), texts.end());
        // Counted before OK is pressed, so the count already includes the box when the code that
        // showed it continues.
        ++state->Count;
      }
      answered = box;
      kwtest::PressButton(L"OK")(box);
    } else if (!box) {
      // Forgets the handle once no box is open, since Windows may give the same value to a later
      // one.
      answered = nullptr;
    }
    Sleep(2);
  }
  return 0;
}

}  // namespace

TBoxAnswerer::TBoxAnswerer() : FState(std::make_shared<State>()) {
  FThread = CreateThread(nullptr, 0, AnswerBoxes, new std::shared_ptr<State>(FState), 0, nullptr);
}

TBoxAnswerer::~TBoxAnswerer() {
  // The thread sees this at its next round, so the wait below ends soon after, and no box is
  // answered once the destructor returns.
  FState->Stop = true;
  WaitForSingleObject(FThread, INFINITE);
  CloseHandle(FThread);
}

int TBoxAnswerer::Count() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Count;
}

std::vector<std::wstring> TBoxAnswerer::Texts() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Texts;
}

}  // namespace kwlog::test
