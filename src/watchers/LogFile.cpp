// The folder watcher component: its properties, and the worker's start, restart and stop.
#include "src/watchers/LogFile.h"

#include "src/watchers/FileNotificationThread.h"

namespace kwlog {

void TKwFileLog::Publish(vcl::TPublisher<TKwFileLog>& p) {
  using T = TKwFileLog;
  // Folder and Options go through their setters, which end in ResetThread; no worker is started
  // while a form is being read, so loading only stores the values.
  p.String(L"Folder", &T::FFolder, &T::SetFolder);
  p.Set(L"Options", &T::FOptions, &T::SetOptions, TFileNotificationOptionNames);
  p.Event(L"OnFileNotification", &T::FOnFileNotification, &T::FOnFileNotification);
  p.Event(L"OnFileChange", &T::FOnFileChange, &T::SetOnFileChange);
}

void TKwFileLog::Create(vcl::TComponent* AOwner) {
  TKwLogBase::Create(AOwner);
  FOptions = {foFile, foFolder};
}

TKwFileLog::TKwFileLog() = default;

TKwFileLog::~TKwFileLog() = default;

void TKwFileLog::Loaded() {
  TKwLogBase::Loaded();
  FThread.Loaded();
}

void TKwFileLog::SetActive(bool Value) {
  // The base class stores the value first: Notify and NotifyFileChange then stay silent once it is
  // false, even while the worker is still being stopped.
  TKwLogBase::SetActive(Value);
  FThread.ActiveChanged(Value);
}

void TKwFileLog::SetFolder(const vcl::String& Value) {
  if (Value == FFolder) return;
  // Stored before the reset, because Reset builds the new handles from the owner's current values.
  FFolder = Value;
  ResetThread();
}

void TKwFileLog::SetOptions(TFileNotificationOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  ResetThread();
}

void TKwFileLog::SetOnFileChange(TFileChangeEvent Value) {
  const bool wasAssigned = FOnFileChange.Assigned();
  FOnFileChange = std::move(Value);
  // Only going from no handler to one, or back, matters to the worker: replacing one handler by
  // another keeps its handles.
  if (FOnFileChange.Assigned() != wasAssigned) ResetThread();
}

bool TKwFileLog::FileNamesAvailable() const {
  return FThread.Get() && FThread.Get()->FileNamesAvailable();
}

void TKwFileLog::ResetThread() {
  // Without a worker there is nothing to rebuild; the next one reads the stored values when it is
  // created.
  if (FThread.Get()) FThread.Get()->Reset();
}

void TKwFileLog::Notify(TFileNotificationOption Action) {
  if (!Active() || !FOnFileNotification.Assigned()) return;
  // A copy: the handler may free this component.
  const TFileNotifyEvent handler = FOnFileNotification;
  handler(this, Action);
}

void TKwFileLog::NotifyFileChange(TKwFileAction Action, const vcl::String& FileName,
                                  const vcl::String& OldFileName) {
  if (!Active() || !FOnFileChange.Assigned()) return;
  // A copy: the handler may free this component.
  const TFileChangeEvent handler = FOnFileChange;
  handler(this, Action, FileName, OldFileName);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwFileLog, kwlog::TKwLogBase)
