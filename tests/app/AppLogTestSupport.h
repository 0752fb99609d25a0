// Shared pieces of the application event logger's tests: probes that stand in every
// event slot and note their calls, a fixture that leaves the global objects clean, and a
// watcher that answers every standard error box.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/forms/Screen.h"
#include "src/app/LogApp.h"

namespace kwlog::test {

using vcl::String;

/// Message number that the probes note in OnMessage; every other message is ignored.
constexpr std::uint32_t ProbeMessage = 0x8000 + 17;

/// A handler for every event type. Each call notes "Tag:event" in the shared list and,
/// with Raises set, then raises EInvalidOperation("Tag raised").
class TProbe : public vcl::TObject {
  KW_CLASS(TProbe)
 public:
  TProbe(std::vector<String>& Log, String Tag) : FLog(Log), FTag(std::move(Tag)) {}

  bool Raises = false;
  /// Result that Help reports.
  bool HelpResult = false;
  /// Senders of the notify events, in call order.
  std::vector<vcl::TObject*> Senders;

  void Activate(vcl::TObject* Sender) { Notify(Sender, L"activate"); }
  void Deactivate(vcl::TObject* Sender) { Notify(Sender, L"deactivate"); }
  void Exception(vcl::TObject* Sender, vcl::Exception* E);
  void Idle(vcl::TObject* Sender, bool& Done);
  void Help(std::uint16_t Command, std::intptr_t Data, bool& CallHelp, bool& Result);
  void Hint(vcl::TObject* Sender) { Notify(Sender, L"hint"); }
  void Message(vcl::TMsg& Msg, bool& Handled);
  void Minimize(vcl::TObject* Sender) { Notify(Sender, L"minimize"); }
  void Restore(vcl::TObject* Sender) { Notify(Sender, L"restore"); }
  void ShowHint(String& HintStr, bool& CanShow, vcl::THintInfo& HintInfo);
  void Settings(vcl::TObject* Sender) { Notify(Sender, L"settings"); }
  void ControlChange(vcl::TObject* Sender) { Notify(Sender, L"control"); }
  void FormChange(vcl::TObject* Sender) { Notify(Sender, L"form"); }

  /// Installs this probe in all ten application events and both screen events.
  void InstallInGlobals();
  /// Assigns this probe to all thirteen events of Log.
  void AssignTo(TKwAppLog& Log);

 private:
  void Notify(vcl::TObject* Sender, const wchar_t* Event);
  void Note(const String& Event);

  std::vector<String>& FLog;
  String FTag;
};

/// The entries of Log for that event ("prev:hint" for L"hint"), in order.
std::vector<String> Only(const std::vector<String>& Log, const String& Event);

/// True when some text of Texts contains Part.
bool AnyText(const std::vector<std::wstring>& Texts, const std::wstring& Part);

/// Leaves the application's and screen's events and the main form empty after each test.
class AppLogTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

/// Presses OK, from a helper thread, on every standard error box this process shows while
/// it lives, and keeps what each showed.
class TBoxAnswerer {
 public:
  TBoxAnswerer();
  ~TBoxAnswerer();
  TBoxAnswerer(const TBoxAnswerer&) = delete;
  TBoxAnswerer& operator=(const TBoxAnswerer&) = delete;

  int Count() const;
  /// Texts of every box answered, one after another.
  std::vector<std::wstring> Texts() const;

  struct State;

 private:
  std::shared_ptr<State> FState;
  void* FThread = nullptr;
};

}  // namespace kwlog::test
