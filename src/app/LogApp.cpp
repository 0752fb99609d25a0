/*
 * Puts the logger into a chain of event handlers and takes it out again. SetActive drives Hook and
 * Unhook; while hooked, each slot calls one of the Do methods, which passes the call to the
 * earlier handler kept in a FoldOn field and to the logger's own FOn event. OnSettingsChanged has
 * no slot to stand in and is fed from the main-window hook instead. Hook and Unhook must name the
 * same slots and fields, so an event added to one belongs in the other as well.
 */
#include "src/app/LogApp.h"

#include "platform/forms/HookChain.h"
#include "platform/forms/Screen.h"

namespace kwlog {

using vcl::TApplication;
using vcl::TChainOutside;
using vcl::TScreen;

namespace {

// WM_SETTINGCHANGE, the system's settings-change broadcast.
constexpr std::uint32_t SettingChangeMessage = 0x001A;

}  // namespace

// Only the logger's own FOn events are published; the saved FoldOn handlers are run-time state and
// stay out.
void TKwAppLog::Publish(vcl::TPublisher<TKwAppLog>& p) {
  using T = TKwAppLog;
  p.Event(L"OnActivate", &T::OnActivate, &T::SetOnActivate);
  p.Event(L"OnDeactivate", &T::OnDeactivate, &T::SetOnDeactivate);
  p.Event(L"OnException", &T::OnException, &T::SetOnException);
  p.Event(L"OnIdle", &T::OnIdle, &T::SetOnIdle);
  p.Event(L"OnHelp", &T::OnHelp, &T::SetOnHelp);
  p.Event(L"OnHint", &T::OnHint, &T::SetOnHint);
  p.Event(L"OnMessage", &T::OnMessage, &T::SetOnMessage);
  p.Event(L"OnMinimize", &T::OnMinimize, &T::SetOnMinimize);
  p.Event(L"OnRestore", &T::OnRestore, &T::SetOnRestore);
  p.Event(L"OnShowHint", &T::OnShowHint, &T::SetOnShowHint);
  p.Event(L"OnSettingsChanged", &T::OnSettingsChanged, &T::SetOnSettingsChanged);
  p.Event(L"OnActiveControlChange", &T::OnActiveControlChange, &T::SetOnActiveControlChange);
  p.Event(L"OnActiveFormChange", &T::OnActiveFormChange, &T::SetOnActiveFormChange);
}

void TKwAppLog::Create(vcl::TComponent* AOwner) {
  TKwLogBase::Create(AOwner);
  // Comes after the base part is built, because SetActive reads Active() and the component state.
  // It hooks only if the base part left the logger inactive.
  SetActive(true);
}

// Has to happen here: once this destructor is done, a virtual SetActive no longer reaches this
// class, and the slots would keep handlers bound to a destroyed object.
TKwAppLog::~TKwAppLog() { SetActive(false); }

void TKwAppLog::SetActive(bool Value) {
  // Guards the pairing of Hook and Unhook: setting true twice must not install the handlers a
  // second time, and setting false on an inactive logger must not remove what was never installed.
  if (Value == Active()) return;
  TKwLogBase::SetActive(Value);
  // Tested after the base call, so the designer still keeps the new value while the designer's own
  // application events stay untouched.
  if (ComponentState().Contains(vcl::csDesigning)) return;
  if (Value)
    Hook();
  else
    Unhook();
}

// Each InstallChained call ties together a slot's getter and setter, the Do method to put there
// and the FoldOn field for the handler found in it. The Do method later calls that field, so a
// mismatched pair would send events to the wrong handler.
void TKwAppLog::Hook() {
  TApplication* app = vcl::Application;
  app->HookMainWindow(vcl::TWindowHook(this, &TKwAppLog::MainWindowHook));

  using A = TApplication;
  using vcl::InstallChained;
  InstallChained(app, &A::OnActivate, &A::SetOnActivate,
                 vcl::TNotifyEvent(this, &TKwAppLog::DoActivate), FoldOnActivate);
  InstallChained(app, &A::OnDeactivate, &A::SetOnDeactivate,
                 vcl::TNotifyEvent(this, &TKwAppLog::DoDeactivate), FoldOnDeactivate);
  InstallChained(app, &A::OnException, &A::SetOnException,
                 vcl::TExceptionEvent(this, &TKwAppLog::DoException), FoldOnException);
  InstallChained(app, &A::OnIdle, &A::SetOnIdle, vcl::TIdleEvent(this, &TKwAppLog::DoIdle),
                 FoldOnIdle);
  InstallChained(app, &A::OnHelp, &A::SetOnHelp, vcl::THelpEvent(this, &TKwAppLog::DoHelp),
                 FoldOnHelp);
  InstallChained(app, &A::OnHint, &A::SetOnHint, vcl::TNotifyEvent(this, &TKwAppLog::DoHint),
                 FoldOnHint);
  InstallChained(app, &A::OnMessage, &A::SetOnMessage,
                 vcl::TMessageEvent(this, &TKwAppLog::DoMessage), FoldOnMessage);
  InstallChained(app, &A::OnMinimize, &A::SetOnMinimize,
                 vcl::TNotifyEvent(this, &TKwAppLog::DoMinimize), FoldOnMinimize);
  InstallChained(app, &A::OnRestore, &A::SetOnRestore,
                 vcl::TNotifyEvent(this, &TKwAppLog::DoRestore), FoldOnRestore);
  InstallChained(app, &A::OnShowHint, &A::SetOnShowHint,
                 vcl::TShowHintEvent(this, &TKwAppLog::DoShowHint), FoldOnShowHint);

  TScreen* screen = vcl::ExistingScreen();
  // Without a screen only the application's events are hooked. A screen created later is not
  // picked up until the logger is switched off and on again, as Hook runs only from SetActive.
  if (!screen) return;
  InstallChained(screen, &TScreen::OnActiveControlChange, &TScreen::SetOnActiveControlChange,
                 vcl::TNotifyEvent(this, &TKwAppLog::DoActiveControlChange),
                 FoldOnActiveControlChange);
  InstallChained(screen, &TScreen::OnActiveFormChange, &TScreen::SetOnActiveFormChange,
                 vcl::TNotifyEvent(this, &TKwAppLog::DoActiveFormChange), FoldOnActiveFormChange);
}

// Each slot goes back to the handler saved from it only where this logger is still the
// installed one; out of turn, the logger installed after it takes that handler over.
void TKwAppLog::Unhook() {
  TApplication* app = vcl::Application;
  // The hook is named by an equal object and method pair, built anew here, so it must match the
  // one passed in Hook.
  app->UnhookMainWindow(vcl::TWindowHook(this, &TKwAppLog::MainWindowHook));

  using A = TApplication;
  using vcl::RemoveChained;
  RemoveChained(app, &A::OnActivate, &A::SetOnActivate, FoldOnActivate);
  RemoveChained(app, &A::OnDeactivate, &A::SetOnDeactivate, FoldOnDeactivate);
  RemoveChained(app, &A::OnException, &A::SetOnException, FoldOnException);
  RemoveChained(app, &A::OnIdle, &A::SetOnIdle, FoldOnIdle);
  RemoveChained(app, &A::OnHelp, &A::SetOnHelp, FoldOnHelp);
  RemoveChained(app, &A::OnHint, &A::SetOnHint, FoldOnHint);
  RemoveChained(app, &A::OnMessage, &A::SetOnMessage, FoldOnMessage);
  RemoveChained(app, &A::OnMinimize, &A::SetOnMinimize, FoldOnMinimize);
  RemoveChained(app, &A::OnRestore, &A::SetOnRestore, FoldOnRestore);
  RemoveChained(app, &A::OnShowHint, &A::SetOnShowHint, FoldOnShowHint);

  // The screen's handlers from before the first logger are not put back.
  TScreen* screen = vcl::ExistingScreen();
  // The application's slots are already released at this point; only the two screen slots are
  // skipped.
  if (!screen) return;
  RemoveChained(screen, &TScreen::OnActiveControlChange, &TScreen::SetOnActiveControlChange,
                FoldOnActiveControlChange, TChainOutside::Clear);
  RemoveChained(screen, &TScreen::OnActiveFormChange, &TScreen::SetOnActiveFormChange,
                FoldOnActiveFormChange, TChainOutside::Clear);
}

// Handled takes whatever MessageHook returns, so a derived class can claim a message by overriding
// MessageHook and returning true.
void TKwAppLog::MainWindowHook(vcl::TMessage& Message, bool& Handled) {
  Handled = MessageHook(Message);
}

bool TKwAppLog::MessageHook(vcl::TMessage& Message) {
  if (Message.Msg == SettingChangeMessage && FOnSettingsChanged.Assigned()) {
    // An exception from the event must not unwind into the code that runs the main window's hooks;
    // caught here, it is reported and the message still passes on.
    try {
      FOnSettingsChanged(this);
    } catch (...) {
      vcl::Application->HandleException(this);
    }
  }
  return false;
}

// The earlier handler runs first and may itself be another logger's DoActivate. With logger A
// hooked before logger B, B's method calls A's, so A's event fires before B's. An exception in the
// earlier handler keeps this logger's event from firing.
void TKwAppLog::DoActivate(vcl::TObject* Sender) {
  FoldOnActivate(Sender);
  FOnActivate(Sender);
}

void TKwAppLog::DoDeactivate(vcl::TObject* Sender) {
  FoldOnDeactivate(Sender);
  FOnDeactivate(Sender);
}

void TKwAppLog::DoException(vcl::TObject* Sender, vcl::Exception* E) {
  FoldOnException(Sender, E);
  FOnException(Sender, E);
  // Comes last, so both handlers have seen E before it is displayed.
  vcl::Application->ShowException(E);
}

// Done is one variable for both handlers: the logger's event sees what the earlier one left and
// has the last word.
void TKwAppLog::DoIdle(vcl::TObject* Sender, bool& Done) {
  FoldOnIdle(Sender, Done);
  FOnIdle(Sender, Done);
}

// The two handlers answer into separate variables, so neither sees the other's result, while
// CallHelp is shared and reaches the earlier handler as the user's event left it. If the user's
// event answers true and an earlier handler answers false, Result is false; with no earlier
// handler it is true.
void TKwAppLog::DoHelp(std::uint16_t Command, std::intptr_t Data, bool& CallHelp, bool& Result) {
  bool userResult = false;
  bool previousResult = false;
  FOnHelp(Command, Data, CallHelp, userResult);
  FoldOnHelp(Command, Data, CallHelp, previousResult);
  if (FoldOnHelp.Assigned())
    Result = previousResult;
  else if (FOnHelp.Assigned())
    Result = userResult;
  else
    Result = false;
}

void TKwAppLog::DoHint(vcl::TObject* Sender) {
  FoldOnHint(Sender);
  FOnHint(Sender);
}

// The logger's event is called even when the earlier handler has set Handled, and it can still
// change that flag.
void TKwAppLog::DoMessage(vcl::TMsg& Msg, bool& Handled) {
  FoldOnMessage(Msg, Handled);
  FOnMessage(Msg, Handled);
}

void TKwAppLog::DoMinimize(vcl::TObject* Sender) {
  FoldOnMinimize(Sender);
  FOnMinimize(Sender);
}

void TKwAppLog::DoRestore(vcl::TObject* Sender) {
  FoldOnRestore(Sender);
  FOnRestore(Sender);
}

// All three arguments are passed on by reference, so the logger's event receives the hint as the
// earlier handler changed it, and its own changes stand.
void TKwAppLog::DoShowHint(vcl::String& HintStr, bool& CanShow, vcl::THintInfo& HintInfo) {
  FoldOnShowHint(HintStr, CanShow, HintInfo);
  FOnShowHint(HintStr, CanShow, HintInfo);
}

// Reached only if a screen existed when the logger was hooked.
void TKwAppLog::DoActiveControlChange(vcl::TObject* Sender) {
  FoldOnActiveControlChange(Sender);
  FOnActiveControlChange(Sender);
}

void TKwAppLog::DoActiveFormChange(vcl::TObject* Sender) {
  FoldOnActiveFormChange(Sender);
  FOnActiveFormChange(Sender);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwAppLog, kwlog::TKwLogBase)
