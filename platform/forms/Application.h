// The application object: hidden application window, message loop, exception handling
// and the application-wide events.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/forms/Forms.h"

namespace kwlog::vcl {

/// Everything a hint window is shown with; OnShowHint may change any of it.
struct THintInfo {
  TControl* HintControl = nullptr;
  /// Top-left corner of the hint window, in screen coordinates.
  TPoint HintPos;
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  /// While the mouse stays inside this rectangle (control coordinates) the hint stays.
  TRect CursorRect;
  /// Mouse position in control coordinates.
  TPoint CursorPos;
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  String HintStr;
};

using TExceptionEvent = TEvent<TObject* /*Sender*/, Exception* /*E*/>;
/// Done starts true: the loop then waits for the next message; false asks for more idle calls.
using TIdleEvent = TEvent<TObject* /*Sender*/, bool& /*Done*/>;
/// The result of the platform's help handler is the last argument: set it to tell
/// whether the request was handled (starts false). CallHelp starts true.
using THelpEvent =
    TEvent<std::uint16_t /*Command*/, std::intptr_t /*Data*/, bool& /*CallHelp*/, bool& /*Result*/>;
/// Every message taken from the queue; Handled (starts false) true skips its dispatch.
using TMessageEvent = TEvent<TMsg& /*Msg*/, bool& /*Handled*/>;
using TShowHintEvent = TEvent<String& /*HintStr*/, bool& /*CanShow*/, THintInfo& /*HintInfo*/>;
/// A main-window hook; setting Handled (starts false) stops the message there, with
/// Message.Result as the window's answer.
using TWindowHook = TEvent<TMessage& /*Message*/, bool& /*Handled*/>;

/// The one application object (see the global Application).
class TApplication : public TComponent {
  KW_CLASS(TApplication)
 public:
  TApplication() = default;
  ~TApplication() override;
  void Create(TComponent* AOwner) override;

  /// The hidden application window (HWND): the main window that hooks see.
  void* Handle() const { return FHandle; }
  /// Full path of the executable.
  const String& ExeName() const { return FExeName; }
  /// Title of the application window; by default the executable's name without extension.
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value);
  /// The form whose closing ends Run; the first form created with CreateForm by default.
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* Value) { FMainForm = Value; }
  /// Makes a form owned by the application; the first one becomes MainForm.
  template <class T>
  T* CreateForm() {
    T* form = TComponent::New<T>(this);
    if (!FMainForm) FMainForm = form;
    return form;
  }

  /// Shows MainForm and runs the message loop until Terminate.
  void Run();
  /// Handles every message now in the queue, then returns.
  void ProcessMessages();
  /// Handles one message, or runs the idle work and waits for the next one.
  void HandleMessage();
  /// Ends Run (posts WM_QUIT).
  void Terminate();
  bool Terminated() const { return FTerminated; }
  /// Clears Terminated (and a pending quit message) so that a new loop can run.
  void ResetTerminated();
  /// Whether this application's windows are the active ones.
  bool Active() const { return FActive; }

  /// Call inside a catch block: hands the exception being handled to OnException, or
  /// shows it with ShowException when OnException is not set. EAbort is silent; an object
  /// of another type than Exception is handed on as an EForeignException.
  void HandleException(TObject* Sender);
  /// The standard error box: the message (with a full stop added) under the Title.
  void ShowException(Exception* E);

  void HookMainWindow(TWindowHook Hook);
  void UnhookMainWindow(TWindowHook Hook);

  /// Asks OnHelp (and no help system beyond it); returns whether the request was handled.
  bool HelpCommand(std::uint16_t Command, std::intptr_t Data);
  bool HelpContext(int Context);
  /// The hint of the control under the mouse; setting it raises OnHint.
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value);
  /// Whether hints are shown at all.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  int HintPause() const { return FHintPause; }
  void SetHintPause(int Value) { FHintPause = Value; }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int Value) { FHintHidePause = Value; }
  void CancelHint();
  /// Minimises the main form (raises OnMinimize); Restore undoes it (OnRestore).
  void Minimize();
  void Restore();

  const TNotifyEvent& OnActivate() const { return FOnActivate; }
  void SetOnActivate(TNotifyEvent Value) { FOnActivate = std::move(Value); }
  const TNotifyEvent& OnDeactivate() const { return FOnDeactivate; }
  void SetOnDeactivate(TNotifyEvent Value) { FOnDeactivate = std::move(Value); }
  const TExceptionEvent& OnException() const { return FOnException; }
  void SetOnException(TExceptionEvent Value) { FOnException = std::move(Value); }
  const TIdleEvent& OnIdle() const { return FOnIdle; }
  void SetOnIdle(TIdleEvent Value) { FOnIdle = std::move(Value); }
  const THelpEvent& OnHelp() const { return FOnHelp; }
  void SetOnHelp(THelpEvent Value) { FOnHelp = std::move(Value); }
  const TNotifyEvent& OnHint() const { return FOnHint; }
  void SetOnHint(TNotifyEvent Value) { FOnHint = std::move(Value); }
  const TMessageEvent& OnMessage() const { return FOnMessage; }
  void SetOnMessage(TMessageEvent Value) { FOnMessage = std::move(Value); }
  const TNotifyEvent& OnMinimize() const { return FOnMinimize; }
  void SetOnMinimize(TNotifyEvent Value) { FOnMinimize = std::move(Value); }
  const TNotifyEvent& OnRestore() const { return FOnRestore; }
  void SetOnRestore(TNotifyEvent Value) { FOnRestore = std::move(Value); }
  const TShowHintEvent& OnShowHint() const { return FOnShowHint; }
  void SetOnShowHint(TShowHintEvent Value) { FOnShowHint = std::move(Value); }

  /// Window procedure of the application window (after the hooks).
  void WndProc(TMessage& Message);
  /// Runs a message through the hooks; true when one of them handled it.
  bool CallHooks(TMessage& Message);
  /// Activation and minimising as the forms' windows report them.
  void Activated(bool Active);
  void MainFormSized(bool Minimized);
  /// The mouse moved over a control: updates Hint and schedules the hint window.
  void MouseOverControl(TControl* Control, TPoint ClientPos);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool ProcessMessage(TMsg& Msg);
  bool IsKeyMessage(TMsg& Msg);
  void Idle();
  void ShowHintNow();
  void HideHintWindow();

  void* FHandle = nullptr;
  void* FHintWindow = nullptr;
  String FExeName;
  String FTitle;
  String FHint;
  TCustomForm* FMainForm = nullptr;
  TControl* FHintControl = nullptr;
  TPoint FHintPos;
  std::vector<TWindowHook> FHooks;
  bool FTerminated = false;
  bool FActive = false;
  bool FMinimized = false;
  bool FShowHint = true;
  int FHintPause = 500;
  int FHintHidePause = 2500;
  TNotifyEvent FOnActivate;
  TNotifyEvent FOnDeactivate;
  TExceptionEvent FOnException;
  TIdleEvent FOnIdle;
  THelpEvent FOnHelp;
  TNotifyEvent FOnHint;
  TMessageEvent FOnMessage;
  TNotifyEvent FOnMinimize;
  TNotifyEvent FOnRestore;
  TShowHintEvent FOnShowHint;
};

/// The application object, made on first use; raises EOutOfResources where its window
/// cannot be made (no desktop: a service, a program started without a display).
TApplication* GetApplication();
/// The application object as GetApplication makes it, or null where it cannot be made, for
/// code that goes on without it.
TApplication* ApplicationIfAvailable() noexcept;
/// The application object if it was made, else null (never makes it).
TApplication* ExistingApplication();

/// Lets `Application->Run()` read as on the platform while the object is made lazily.
struct TApplicationRef {
  TApplication* operator->() const { return GetApplication(); }
  operator TApplication*() const { return GetApplication(); }
};
inline constexpr TApplicationRef Application{};

}  // namespace kwlog::vcl
