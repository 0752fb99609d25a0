// The logger's published interface, its hooking and unhooking, the order of calls in each
// handler and what their exceptions do.
#include <gtest/gtest.h>

#include <functional>

#include "platform/filer/FormFile.h"
#include "tests/app/AppLogTestSupport.h"

namespace kwlog {
namespace {

using test::AppLogTest;
using test::TProbe;
using vcl::String;
using vcl::TOwned;

// Callers that pass no owner keep the result in a TOwned, which destroys it at the end of the
// scope. The designer test passes an owner and holds only the raw pointer.
TKwAppLog* NewLogger(vcl::TComponent* Owner = nullptr) {
  return vcl::TComponent::New<TKwAppLog>(Owner);
}

// Checks the class's property list by position: names at indexes 0 to 6 come from the base, and 7
// to 19 are the events. Adding, removing or moving a published property means changing the
// expected array here.
TEST_F(AppLogTest, PublishesTheBaseThenThirteenEventsInOrder) {
  const wchar_t* const expected[] = {L"Active",
                                     L"LogFile",
                                     L"SendTo",
                                     L"Formatting",
                                     L"MaxLogSize",
                                     L"MaxLogFiles",
                                     L"KeepLogOpen",
                                     L"OnActivate",
                                     L"OnDeactivate",
                                     L"OnException",
                                     L"OnIdle",
                                     L"OnHelp",
                                     L"OnHint",
                                     L"OnMessage",
                                     L"OnMinimize",
                                     L"OnRestore",
                                     L"OnShowHint",
                                     L"OnSettingsChanged",
                                     L"OnActiveControlChange",
                                     L"OnActiveFormChange"};
  const auto& props = vcl::ClassOf<TKwAppLog>()->Properties();
  // Stops the test on a mismatch, because the loop runs to props.size() and would read past the
  // end of expected if the class published more than twenty.
  ASSERT_EQ(props.size(), std::size(expected));
  for (size_t i = 0; i < props.size(); ++i) {
    EXPECT_EQ(props[i]->Name, expected[i]);
    if (i >= 7) {
      EXPECT_EQ(props[i]->Kind, vcl::TPropKind::Event) << props[i]->Name;
    }
  }
  // Nothing is set on this logger, so the two checks below fix its defaults: active from creation,
  // with a log file name already in place.
  TOwned<TKwAppLog> log(NewLogger());
  EXPECT_TRUE(log->Active());
  EXPECT_EQ(log->LogFile(), L"kwevents.log");
}

// A new logger stands in every slot; switching it off puts back what it found in the ten
// application events and leaves the screen's two empty.
TEST_F(AppLogTest, HooksOnCreationAndUnhooksOnDeactivation) {
  std::vector<String> calls;
  TProbe host(calls, L"host");
  // Must come before the logger is created, so that the logger finds the host's handlers in the
  // slots. It fills the two screen slots as well as the ten application ones.
  host.InstallInGlobals();
  vcl::TApplication* app = vcl::Application;

  // Declared after the probe and therefore destroyed before it, so the logger leaves the slots
  // while the host it found there still exists.
  TOwned<TKwAppLog> log(NewLogger());
  EXPECT_EQ(app->OnActivate(), vcl::TNotifyEvent(log.get(), &TKwAppLog::DoActivate));
  EXPECT_EQ(app->OnDeactivate(), vcl::TNotifyEvent(log.get(), &TKwAppLog::DoDeactivate));
  EXPECT_EQ(app->OnException(), vcl::TExceptionEvent(log.get(), &TKwAppLog::DoException));
  EXPECT_EQ(app->OnIdle(), vcl::TIdleEvent(log.get(), &TKwAppLog::DoIdle));
  EXPECT_EQ(app->OnHelp(), vcl::THelpEvent(log.get(), &TKwAppLog::DoHelp));
  EXPECT_EQ(app->OnHint(), vcl::TNotifyEvent(log.get(), &TKwAppLog::DoHint));
  EXPECT_EQ(app->OnMessage(), vcl::TMessageEvent(log.get(), &TKwAppLog::DoMessage));
  EXPECT_EQ(app->OnMinimize(), vcl::TNotifyEvent(log.get(), &TKwAppLog::DoMinimize));
  EXPECT_EQ(app->OnRestore(), vcl::TNotifyEvent(log.get(), &TKwAppLog::DoRestore));
  EXPECT_EQ(app->OnShowHint(), vcl::TShowHintEvent(log.get(), &TKwAppLog::DoShowHint));
  EXPECT_EQ(vcl::Screen->OnActiveControlChange(),
            vcl::TNotifyEvent(log.get(), &TKwAppLog::DoActiveControlChange));
  EXPECT_EQ(vcl::Screen->OnActiveFormChange(),
            vcl::TNotifyEvent(log.get(), &TKwAppLog::DoActiveFormChange));

  log->SetActive(false);
  EXPECT_EQ(app->OnActivate(), vcl::TNotifyEvent(&host, &TProbe::Activate));
  EXPECT_EQ(app->OnDeactivate(), vcl::TNotifyEvent(&host, &TProbe::Deactivate));
  EXPECT_EQ(app->OnException(), vcl::TExceptionEvent(&host, &TProbe::Exception));
  EXPECT_EQ(app->OnIdle(), vcl::TIdleEvent(&host, &TProbe::Idle));
  EXPECT_EQ(app->OnHelp(), vcl::THelpEvent(&host, &TProbe::Help));
  EXPECT_EQ(app->OnHint(), vcl::TNotifyEvent(&host, &TProbe::Hint));
  EXPECT_EQ(app->OnMessage(), vcl::TMessageEvent(&host, &TProbe::Message));
  EXPECT_EQ(app->OnMinimize(), vcl::TNotifyEvent(&host, &TProbe::Minimize));
  EXPECT_EQ(app->OnRestore(), vcl::TNotifyEvent(&host, &TProbe::Restore));
  EXPECT_EQ(app->OnShowHint(), vcl::TShowHintEvent(&host, &TProbe::ShowHint));
  // The host had handlers in both screen slots before the logger came, so an empty slot here means
  // that they were cleared, not merely left as found.
  EXPECT_FALSE(vcl::Screen->OnActiveControlChange().Assigned());
  EXPECT_FALSE(vcl::Screen->OnActiveFormChange().Assigned());
}

// Each SetActive value is given twice in a row to show that the repeat changes nothing. A second
// activation that hooked again would find the logger's own handler in the slot and take it for the
// previous one.
TEST_F(AppLogTest, ReactivationTakesTheHandlerInstalledMeanwhileAsPrevious) {
  std::vector<String> calls;
  TProbe first(calls, L"first"), second(calls, L"second"), user(calls, L"user");
  vcl::Application->SetOnMinimize(vcl::TNotifyEvent(&first, &TProbe::Minimize));
  TOwned<TKwAppLog> log(NewLogger());
  user.AssignTo(*log);
  log->SetActive(false);
  log->SetActive(false);
  // Replaces the restored first handler while the logger is off. The logger must read the slot
  // again when it is switched on, so the expected list has "second:minimize" and no entry from
  // first.
  vcl::Application->SetOnMinimize(vcl::TNotifyEvent(&second, &TProbe::Minimize));
  log->SetActive(true);
  log->SetActive(true);
  vcl::Application->OnMinimize()(vcl::Application);
  EXPECT_EQ(calls, (std::vector<String>{L"second:minimize", L"user:minimize"}));
}

// An owner in the designing state keeps a new logger out of the global slots. The Active property
// still reads true, yet the host's handlers stay where they were.
TEST_F(AppLogTest, InTheDesignerActiveIsOnlyStored) {
  std::vector<String> calls;
  TProbe host(calls, L"host");
  host.InstallInGlobals();
  TOwned<vcl::TComponent> designer(vcl::TComponent::New<vcl::TComponent>(nullptr));
  // Has to be set before the logger is created, because a logger outside the designer hooks itself
  // on creation.
  designer->SetComponentState(vcl::csDesigning, true);
  TKwAppLog* log = NewLogger(designer.get());
  EXPECT_TRUE(log->Active());
  EXPECT_EQ(vcl::Application->OnActivate().Data(), &host);
  // Outside the designer this call empties the screen's slots. Here the host's form handler has to
  // survive it, since the logger never took that slot.
  log->SetActive(false);
  EXPECT_EQ(vcl::Screen->OnActiveFormChange().Data(), &host);
}

// A root whose published methods a stored logger's events name.
class TAppHost : public vcl::TComponent {
  KW_CLASS(TAppHost)
 public:
  // Publishes the two methods under the names that StoredLogger writes after OnIdle and
  // OnMinimize, so that reading the text can connect them to this object.
  static void Publish(vcl::TPublisher<TAppHost>& p) {
    p.Method(L"HostIdle", &TAppHost::HostIdle);
    p.Method(L"HostMinimize", &TAppHost::HostMinimize);
  }
  // Set by each test before an event can fire, because both handlers use it without a null check.
  // It points to the same list as the probe's, which puts the entries of both in one call order.
  std::vector<String>* Calls = nullptr;
  void HostIdle(vcl::TObject*, bool& Done) {
    Calls->push_back(L"user:idle");
    Done = false;
  }
  void HostMinimize(vcl::TObject*) { Calls->push_back(L"user:minimize"); }
};
KW_REGISTER_CLASS(TAppHost, vcl::TComponent)

std::string StoredLogger(bool Active) {
  // The first literal is wrapped in std::string because two character pointers cannot be joined
  // with +. Only two events are stored, so the loaded logger has no user handler for the others.
  return std::string(
             "object Host: TAppHost\r\n"
             "  object AppLog: TKwAppLog\r\n"
             "    Active = ") +
         (Active ? "True" : "False") +
         "\r\n"
         "    OnIdle = HostIdle\r\n"
         "    OnMinimize = HostMinimize\r\n"
         "  end\r\n"
         "end\r\n";
}

// A new logger is already active, and the stored text says Active = True again. The exact
// two-entry list at the end would fail if that made either handler run more than once.
TEST_F(AppLogTest, StoredActiveLoggerIsHookedOnceAndIdleReachesBothHandlersOnce) {
  std::vector<String> calls;
  TProbe previous(calls, L"prev");
  previous.InstallInGlobals();
  // Destroyed before the probe declared above it, so the logger that the host brings along is gone
  // before the handler it calls as previous.
  TOwned<TAppHost> host(vcl::TComponent::New<TAppHost>(nullptr));
  host->Calls = &calls;
  vcl::ReadRootComponent(StoredLogger(true), host.get());
  auto* log = dynamic_cast<TKwAppLog*>(host->FindComponent(L"AppLog"));
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Active());
  // The events are stored after the base class's properties.
  EXPECT_TRUE(vcl::ComponentToText(host.get())
                  .ends_with("    OnIdle = HostIdle\r\n"
                             "    OnMinimize = HostMinimize\r\n"
                             "  end\r\n"
                             "end\r\n"));

  // A real idle: the queue is emptied, then the loop finds nothing and idles once.
  vcl::Application->ProcessMessages();
  // Drops whatever the probe noted while the queue was being emptied, so that the loop below ends
  // on the first event noted after this point.
  calls.clear();
  while (calls.empty()) vcl::Application->HandleMessage();
  EXPECT_EQ(calls, (std::vector<String>{L"prev:idle", L"user:idle"}));
}

// The logger hooks on creation, before its stored Active = False can take effect, so loading it
// must leave the slots exactly as they were. They are copied before loading and compared
// afterwards.
TEST_F(AppLogTest, StoredInactiveLoggerLeavesTheApplicationsEventsAsTheyWere) {
  std::vector<String> calls;
  TProbe previous(calls, L"prev");
  previous.InstallInGlobals();
  vcl::TApplication* app = vcl::Application;
  const auto idle = app->OnIdle();
  const auto message = app->OnMessage();
  const auto exception = app->OnException();
  TOwned<TAppHost> host(vcl::TComponent::New<TAppHost>(nullptr));
  host->Calls = &calls;
  vcl::ReadRootComponent(StoredLogger(false), host.get());
  EXPECT_FALSE(dynamic_cast<TKwAppLog*>(host->FindComponent(L"AppLog"))->Active());
  EXPECT_EQ(app->OnIdle(), idle);
  EXPECT_EQ(app->OnMessage(), message);
  EXPECT_EQ(app->OnException(), exception);
  // The stored text also connected HostMinimize to the logger. Since the logger is inactive, only
  // the probe's entry appears and no "user:minimize".
  app->OnMinimize()(app);
  EXPECT_EQ(calls, std::vector<String>{L"prev:minimize"});
}

// One row per handler: how to put the probe in the global slot before the logger, and how
// the platform raises that event.
struct THandlerCase {
  // The same word that TProbe notes after its tag, so that test::Only can pick out this event's
  // entries.
  const wchar_t* Event;
  // Reads the global slot at the time of the call, not when the table is built, so it reaches
  // whichever logger is installed at that moment.
  std::function<void()> Fire;
  // True for help alone, where the logger calls the user's handler before the previous one.
  bool UserFirst = false;
  // True for the exception event alone, where the logger also brings up the standard error box
  // once both handlers have returned.
  bool ShowsException = false;
  /// The sender a notify event is raised with.
  vcl::TObject* Sender = nullptr;
};

// Builds one row for each of the twelve global slots. OnSettingsChanged has no row, because it is
// raised by a system broadcast and not through a slot that a test could call.
std::vector<THandlerCase> HandlerCases() {
  vcl::TApplication* app = vcl::Application;
  return {
      {L"activate", [app] { app->OnActivate()(app); }, false, false, app},
      {L"deactivate", [app] { app->OnDeactivate()(app); }, false, false, app},
      {L"exception",
       [app] {
         // Lives only for the length of the call, which is enough since the handlers run inside
         // it. The last test looks for this message in the error box.
         vcl::EConvertError e(L"bad value");
         app->OnException()(app, &e);
       },
       false, true},
      {L"idle",
       [app] {
         bool done = true;
         app->OnIdle()(app, done);
       }},
      {L"help", [app] { app->HelpCommand(1, 42); }, true},
      {L"hint", [app] { app->OnHint()(app); }, false, false, app},
      {L"message",
       [app] {
         vcl::TMsg msg;
         // TProbe::Message notes nothing for another message number, so the row would yield no
         // entries without this.
         msg.message = test::ProbeMessage;
         bool handled = false;
         app->OnMessage()(msg, handled);
       }},
      {L"minimize", [app] { app->OnMinimize()(app); }, false, false, app},
      {L"restore", [app] { app->OnRestore()(app); }, false, false, app},
      {L"showhint",
       [app] {
         String hint = L"tip";
         bool canShow = true;
         vcl::THintInfo info;
         app->OnShowHint()(hint, canShow, info);
       }},
      {L"control", [] { vcl::Screen->OnActiveControlChange()(vcl::Screen); }, false, false,
       vcl::Screen},
      {L"form", [] { vcl::Screen->OnActiveFormChange()(vcl::Screen); }, false, false, vcl::Screen},
  };
}

// Previous first, user second (user first for help); an exception of either callee leaves
// the handler at once, skipping what follows, the standard display included.
TEST_F(AppLogTest, EveryHandlerCallsInItsOrderAndLetsExceptionsThrough) {
  // Has to be alive before the first exception is fired, since the standard error box waits for
  // someone to press OK and would hold up the test.
  test::TBoxAnswerer boxes;
  for (const THandlerCase& c : HandlerCases()) {
    SCOPED_TRACE(vcl::ToUtf8(c.Event));
    std::vector<String> calls;
    TProbe previous(calls, L"prev"), user(calls, L"user");
    // Also overwrites the application slots, where the last round's logger, on leaving, put back a
    // probe that no longer exists.
    previous.InstallInGlobals();
    TOwned<TKwAppLog> log(NewLogger());
    user.AssignTo(*log);
    const String first = c.UserFirst ? L"user" : L"prev";
    const String second = c.UserFirst ? L"prev" : L"user";
    TProbe& firstProbe = c.UserFirst ? user : previous;
    TProbe& secondProbe = c.UserFirst ? previous : user;

    // The answerer counts over all cases, so each check uses the difference from this starting
    // value.
    int shown = boxes.Count();
    c.Fire();
    // The error box may take the activation for a moment: only the event fired counts.
    EXPECT_EQ(test::Only(calls, c.Event),
              (std::vector<String>{first + L":" + c.Event, second + L":" + c.Event}));
    EXPECT_EQ(boxes.Count() - shown, c.ShowsException ? 1 : 0);

    // Lets the first callee raise and then the second. For help, a raising user leaves just
    // "user:help", while a raising previous handler leaves "user:help" and then "prev:help".
    for (TProbe* raising : {&firstProbe, &secondProbe}) {
      calls.clear();
      raising->Raises = true;
      shown = boxes.Count();
      EXPECT_THROW(c.Fire(), vcl::EInvalidOperation);
      std::vector<String> expected{first + L":" + c.Event};
      // A probe notes its call before it raises, so the raising callee is always in the list. The
      // second callee appears only when the first one returned normally.
      if (raising == &secondProbe) expected.push_back(second + L":" + c.Event);
      EXPECT_EQ(test::Only(calls, c.Event), expected);
      EXPECT_EQ(boxes.Count(), shown);
      // Only one probe may raise at a time; otherwise the first would still stop the event before
      // the second is reached.
      raising->Raises = false;
    }
  }
}

// Both callees write the same Result and the previous handler runs last, so its answer stands.
// With previous 0 and user 1 the user sets true, the previous handler sets false, and HelpCommand
// returns false.
TEST_F(AppLogTest, HelpReturnsThePreviousResultElseTheUsersElseFalse) {
  const struct {
    int Previous;  // -1: none, else its result
    int User;
    bool Expected;
  } cases[] = {{0, 1, false}, {1, 0, true},   {-1, 1, true},  {-1, 0, false},
               {1, -1, true}, {0, -1, false}, {-1, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "previous " << c.Previous << ", user " << c.User);
    std::vector<String> calls;
    TProbe previous(calls, L"prev"), user(calls, L"user");
    // For -1 this gives false as well, but it has no effect, because such a probe is not connected
    // to the event at all.
    previous.HelpResult = c.Previous == 1;
    user.HelpResult = c.User == 1;
    // An empty event is set explicitly for -1, which also removes the handler left by the case
    // before. This must happen before the logger is created and looks at the slot.
    vcl::Application->SetOnHelp(c.Previous >= 0 ? vcl::THelpEvent(&previous, &TProbe::Help)
                                                : vcl::THelpEvent());
    TOwned<TKwAppLog> log(NewLogger());
    if (c.User >= 0) log->SetOnHelp(vcl::THelpEvent(&user, &TProbe::Help));
    EXPECT_EQ(vcl::Application->HelpCommand(1, 7), c.Expected);
  }
}

// What the first callee does to a parameter taken by reference, the second one sees, and
// the caller gets what the last one left.
TEST_F(AppLogTest, ReferenceParametersPassFromOneCalleeToTheNext) {
  vcl::TApplication* app = vcl::Application;
  std::vector<String> seen;
  // First and Second in the method names give the order in which they are called, not where they
  // are installed. Each First method changes its parameters, and each Second method writes down
  // what it received.
  struct TEditor : vcl::TObject {
    std::vector<String>* Seen = nullptr;
    void FirstIdle(vcl::TObject*, bool& Done) { Done = false; }
    void SecondIdle(vcl::TObject*, bool& Done) {
      Seen->push_back(Done ? L"done" : L"busy");
      Done = true;
    }
    void FirstHelp(std::uint16_t, std::intptr_t, bool& CallHelp, bool&) { CallHelp = false; }
    void SecondHelp(std::uint16_t, std::intptr_t, bool& CallHelp, bool&) {
      Seen->push_back(CallHelp ? L"call" : L"nocall");
    }
    void FirstHint(String& HintStr, bool& CanShow, vcl::THintInfo& Info) {
      HintStr += L"!";
      CanShow = false;
      Info.HintMaxWidth = 99;
    }
    void SecondHint(String& HintStr, bool& CanShow, vcl::THintInfo& Info) {
      Seen->push_back(HintStr + (CanShow ? L" show " : L" hide ") +
                      vcl::IntToStr(Info.HintMaxWidth));
    }
    void FirstMessage(vcl::TMsg& Msg, bool& Handled) {
      Msg.wParam = 5;
      Handled = true;
    }
    void SecondMessage(vcl::TMsg& Msg, bool& Handled) {
      Seen->push_back(vcl::IntToStr(static_cast<int>(Msg.wParam)) + (Handled ? L" handled" : L""));
      Handled = false;
    }
  } editor;
  editor.Seen = &seen;
  app->SetOnIdle(vcl::TIdleEvent(&editor, &TEditor::FirstIdle));
  app->SetOnShowHint(vcl::TShowHintEvent(&editor, &TEditor::FirstHint));
  app->SetOnMessage(vcl::TMessageEvent(&editor, &TEditor::FirstMessage));
  // Crossed over on purpose: for help the user's handler runs first, so SecondHelp goes in the
  // application's slot and FirstHelp on the logger.
  app->SetOnHelp(vcl::THelpEvent(&editor, &TEditor::SecondHelp));
  TOwned<TKwAppLog> log(NewLogger());
  log->SetOnIdle(vcl::TIdleEvent(&editor, &TEditor::SecondIdle));
  log->SetOnShowHint(vcl::TShowHintEvent(&editor, &TEditor::SecondHint));
  log->SetOnMessage(vcl::TMessageEvent(&editor, &TEditor::SecondMessage));
  log->SetOnHelp(vcl::THelpEvent(&editor, &TEditor::FirstHelp));

  // FirstIdle turns this to false, SecondIdle therefore notes "busy" and sets it back to true,
  // which is what the caller receives.
  bool done = true;
  app->OnIdle()(app, done);
  EXPECT_TRUE(done);
  // FirstHint appends "!", clears CanShow and sets the width to 99, so SecondHint notes "tip! hide
  // 99".
  String hint = L"tip";
  bool canShow = true;
  vcl::THintInfo info;
  app->OnShowHint()(hint, canShow, info);
  EXPECT_EQ(hint, L"tip!");
  vcl::TMsg msg;
  // FirstMessage sets it to true, but the logger calls SecondMessage all the same. That one notes
  // "5 handled" and sets it back to false.
  bool handled = false;
  app->OnMessage()(msg, handled);
  EXPECT_FALSE(handled);
  bool callHelp = true, result = false;
  app->OnHelp()(1, 0, callHelp, result);
  EXPECT_FALSE(callHelp);
  EXPECT_EQ(seen, (std::vector<String>{L"busy", L"tip! hide 99", L"5 handled", L"nocall"}));
}

// With no user handlers every event reaches the handler found before the logger with the
// sender it was raised with; an exception is shown even when no handler exists anywhere.
TEST_F(AppLogTest, WithoutUserHandlersEventsReachThePreviousOnesAndExceptionsAreShown) {
  test::TBoxAnswerer boxes;
  std::vector<String> calls;
  TProbe previous(calls, L"prev");
  previous.InstallInGlobals();
  TOwned<TKwAppLog> log(NewLogger());
  for (const THandlerCase& c : HandlerCases()) {
    SCOPED_TRACE(vcl::ToUtf8(c.Event));
    calls.clear();
    // Emptied for each case so that the comparison below also proves that the sender arrived
    // exactly once.
    previous.Senders.clear();
    c.Fire();
    EXPECT_EQ(test::Only(calls, c.Event), std::vector<String>{String(L"prev:") + c.Event});
    // Rows without a sender are events whose probe handler does not record one, so there is
    // nothing to compare.
    if (c.Sender) {
      EXPECT_EQ(previous.Senders, std::vector<vcl::TObject*>{c.Sender});
    }
  }
  // Twelve events were fired, and only the exception among them may have opened a box.
  EXPECT_EQ(boxes.Count(), 1);

  // The logger leaves first, then the fixture's clean-up empties the slots, and only then is a new
  // logger created. It therefore finds no previous handler anywhere and has no user handlers
  // either.
  log.reset();
  TearDown();
  log.reset(NewLogger());
  calls.clear();
  for (const THandlerCase& c : HandlerCases()) EXPECT_NO_THROW(c.Fire()) << vcl::ToUtf8(c.Event);
  EXPECT_FALSE(vcl::Application->HelpCommand(1, 0));
  // The old probe still exists and would add to this list if any slot still led to it.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_TRUE(test::AnyText(boxes.Texts(), L"bad value."));
}

}  // namespace
}  // namespace kwlog
