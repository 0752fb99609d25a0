// The application event logger: stands in the application's and the screen's event slots,
// calls the handlers installed there before it, then its own published events, and adds
// an event for the system's settings-change broadcast.
#pragma once

#include "platform/classes/Published.h"
#include "platform/forms/Application.h"
#include "src/core/LogBase.h"

namespace kwlog {

/// Hooked while Active (outside the designer); a new logger is active. Writes nothing to
/// the log by itself: its events' handlers do, through the base class's writes.
class TKwAppLog : public TKwLogBase {
  KW_CLASS(TKwAppLog)
 public:
  /// The thirteen events, stored after the base class's properties.
  static void Publish(vcl::TPublisher<TKwAppLog>& p);

  TKwAppLog() = default;
  /// Unhooks an active logger (SetActive(false)) before the base part goes.
  ~TKwAppLog() override;
  /// Builds the base part, then SetActive(true) through the virtual slot.
  void Create(vcl::TComponent* AOwner) override;
  /// Hooks on false to true, unhooks on true to false; in the designer only stores.
  void SetActive(bool Value) override;
  /// Main-window hook: raises OnSettingsChanged for WM_SETTINGCHANGE (its exceptions go to
  /// the application's HandleException); lets every message through (false).
  virtual bool MessageHook(vcl::TMessage& Message);

  const vcl::TNotifyEvent& OnActivate() const { return FOnActivate; }
  void SetOnActivate(vcl::TNotifyEvent Value) { FOnActivate = std::move(Value); }
  const vcl::TNotifyEvent& OnDeactivate() const { return FOnDeactivate; }
  void SetOnDeactivate(vcl::TNotifyEvent Value) { FOnDeactivate = std::move(Value); }
  const vcl::TExceptionEvent& OnException() const { return FOnException; }
  void SetOnException(vcl::TExceptionEvent Value) { FOnException = std::move(Value); }
  const vcl::TIdleEvent& OnIdle() const { return FOnIdle; }
  void SetOnIdle(vcl::TIdleEvent Value) { FOnIdle = std::move(Value); }
  /// Called before the previously installed help handler.
  const vcl::THelpEvent& OnHelp() const { return FOnHelp; }
  void SetOnHelp(vcl::THelpEvent Value) { FOnHelp = std::move(Value); }
  const vcl::TNotifyEvent& OnHint() const { return FOnHint; }
  void SetOnHint(vcl::TNotifyEvent Value) { FOnHint = std::move(Value); }
  const vcl::TMessageEvent& OnMessage() const { return FOnMessage; }
  void SetOnMessage(vcl::TMessageEvent Value) { FOnMessage = std::move(Value); }
  const vcl::TNotifyEvent& OnMinimize() const { return FOnMinimize; }
  void SetOnMinimize(vcl::TNotifyEvent Value) { FOnMinimize = std::move(Value); }
  const vcl::TNotifyEvent& OnRestore() const { return FOnRestore; }
  void SetOnRestore(vcl::TNotifyEvent Value) { FOnRestore = std::move(Value); }
  const vcl::TShowHintEvent& OnShowHint() const { return FOnShowHint; }
  void SetOnShowHint(vcl::TShowHintEvent Value) { FOnShowHint = std::move(Value); }
  /// The system broadcast a change of its settings; Sender is the logger.
  const vcl::TNotifyEvent& OnSettingsChanged() const { return FOnSettingsChanged; }
  void SetOnSettingsChanged(vcl::TNotifyEvent Value) { FOnSettingsChanged = std::move(Value); }
  const vcl::TNotifyEvent& OnActiveControlChange() const { return FOnActiveControlChange; }
  void SetOnActiveControlChange(vcl::TNotifyEvent Value) {
    FOnActiveControlChange = std::move(Value);
  }
  const vcl::TNotifyEvent& OnActiveFormChange() const { return FOnActiveFormChange; }
  void SetOnActiveFormChange(vcl::TNotifyEvent Value) { FOnActiveFormChange = std::move(Value); }

  // The handlers installed in the application's and screen's events.
  void DoActivate(vcl::TObject* Sender);
  void DoDeactivate(vcl::TObject* Sender);
  /// Always ends with the application's standard exception display.
  void DoException(vcl::TObject* Sender, vcl::Exception* E);
  void DoIdle(vcl::TObject* Sender, bool& Done);
  /// Calls the user first; the result is the previous handler's when there is one, else
  /// the user's, else false.
  void DoHelp(std::uint16_t Command, std::intptr_t Data, bool& CallHelp, bool& Result);
  void DoHint(vcl::TObject* Sender);
  void DoMessage(vcl::TMsg& Msg, bool& Handled);
  void DoMinimize(vcl::TObject* Sender);
  void DoRestore(vcl::TObject* Sender);
  void DoShowHint(vcl::String& HintStr, bool& CanShow, vcl::THintInfo& HintInfo);
  void DoActiveControlChange(vcl::TObject* Sender);
  void DoActiveFormChange(vcl::TObject* Sender);

 private:
  void Hook();
  void Unhook();
  /// Adapts MessageHook to the application's hook list.
  void MainWindowHook(vcl::TMessage& Message, bool& Handled);

  vcl::TNotifyEvent FoldOnActivate;
  vcl::TNotifyEvent FoldOnDeactivate;
  vcl::TExceptionEvent FoldOnException;
  vcl::TIdleEvent FoldOnIdle;
  vcl::THelpEvent FoldOnHelp;
  vcl::TNotifyEvent FoldOnHint;
  vcl::TMessageEvent FoldOnMessage;
  vcl::TNotifyEvent FoldOnMinimize;
  vcl::TNotifyEvent FoldOnRestore;
  vcl::TShowHintEvent FoldOnShowHint;
  vcl::TNotifyEvent FoldOnActiveControlChange;
  vcl::TNotifyEvent FoldOnActiveFormChange;

  vcl::TNotifyEvent FOnActivate;
  vcl::TNotifyEvent FOnDeactivate;
  vcl::TExceptionEvent FOnException;
  vcl::TIdleEvent FOnIdle;
  vcl::THelpEvent FOnHelp;
  vcl::TNotifyEvent FOnHint;
  vcl::TMessageEvent FOnMessage;
  vcl::TNotifyEvent FOnMinimize;
  vcl::TNotifyEvent FOnRestore;
  vcl::TShowHintEvent FOnShowHint;
  vcl::TNotifyEvent FOnSettingsChanged;
  vcl::TNotifyEvent FOnActiveControlChange;
  vcl::TNotifyEvent FOnActiveFormChange;
};

}  // namespace kwlog
