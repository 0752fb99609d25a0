// Components that take over the same events, left in any order: the handler installed
// before all of them keeps being called exactly once, the members still in place keep
// receiving, and nothing of a destroyed member is installed or called. The events come
// through the message loop, as a host's do.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/forms/Forms.h"
#include "src/exceptions/LogError.h"
#include "tests/app/AppLogTestSupport.h"
#include "tests/support/driver/Driver.h"

namespace kwlog {
namespace {

using test::Only;
using test::TProbe;
using vcl::String;

// A window whose handling of the probe message raises: one posted probe message passes
// through the application's OnMessage and then, raised, takes the message loop's way to
// its OnException.
class TRaisingForm : public vcl::TForm {
  KW_CLASS(TRaisingForm)

 protected:
  void WndProc(vcl::TMessage& Message) override {
    if (Message.Msg == test::ProbeMessage) throw vcl::EConvertError(L"chained");
    vcl::TForm::WndProc(Message);
  }
};

// Members 0 and 2 are application loggers, member 1 the exception logger. The first
// application logger leaves by being destroyed, the second by SetActive(false); the
// exception logger can only leave by being destroyed.
struct TChainCase {
  std::array<int, 3> Installed;
  std::array<int, 3> Leaving;
};

class HookChain : public test::AppLogTest {
 protected:
  void Run(const TChainCase& c) {
    std::vector<String> calls;
    TProbe host(calls, L"host");
    const String tags[3] = {L"app1", L"exc", L"app2"};
    std::vector<std::unique_ptr<TProbe>> users;
    for (const String& tag : tags) users.push_back(std::make_unique<TProbe>(calls, tag));
    vcl::Application->SetOnException(vcl::TExceptionEvent(&host, &TProbe::Exception));
    vcl::Application->SetOnMessage(vcl::TMessageEvent(&host, &TProbe::Message));

    vcl::TOwned<TRaisingForm> form(vcl::TCustomForm::CreateNew<TRaisingForm>(nullptr));
    vcl::TComponent* members[3] = {};
    for (int m : c.Installed) {
      if (m == 1) {
        auto* exc = vcl::TComponent::New<TKwExceptionLog>(nullptr);
        exc->SetLogFile(L"");
        exc->SetErrorDialog(edNone);
        exc->SetActive(true);
        exc->SetOnException(vcl::TExceptionEvent(users[1].get(), &TProbe::Exception));
        members[1] = exc;
      } else {
        auto* app = vcl::TComponent::New<TKwAppLog>(nullptr);
        app->SetOnException(vcl::TExceptionEvent(users[m].get(), &TProbe::Exception));
        app->SetOnMessage(vcl::TMessageEvent(users[m].get(), &TProbe::Message));
        members[m] = app;
      }
    }
    bool inChain[3] = {true, true, true};
    // Handlers run from the oldest member to the newest, after the host's; the exception
    // logger takes part in OnException only.
    auto expected = [&](const wchar_t* event) {
      std::vector<String> e{String(L"host:") + event};
      for (int m : c.Installed)
        if (inChain[m] && (m != 1 || event == String(L"exception")))
          e.push_back(tags[m] + L":" + event);
      return e;
    };
    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      for (vcl::TObject* installed :
           {vcl::Application->OnException().Data(), vcl::Application->OnMessage().Data()}) {
        bool known = installed == &host;
        for (int m = 0; m < 3; ++m) known = known || (inChain[m] && installed == members[m]);
        EXPECT_TRUE(known) << "the installed handler belongs to a member that left";
      }
      calls.clear();
      int shown = boxes.Count();
      PostMessageW(static_cast<HWND>(form->Handle()), test::ProbeMessage, 0, 0);
      const std::size_t exceptions = expected(L"exception").size();
      EXPECT_TRUE(
          kwtest::PumpUntil([&] { return Only(calls, L"exception").size() >= exceptions; }));
      EXPECT_EQ(Only(calls, L"message"), expected(L"message"));
      EXPECT_EQ(Only(calls, L"exception"), expected(L"exception"));
      EXPECT_EQ(boxes.Count() - shown, int(inChain[0]) + int(inChain[2]));
    };

    check("all installed");
    for (int m : c.Leaving) {
      if (m == 2) {
        static_cast<TKwAppLog*>(members[2])->SetActive(false);
      } else {
        members[m]->Free();
        members[m] = nullptr;
      }
      inChain[m] = false;
      check(m == 0 ? "app1 destroyed" : m == 1 ? "exc destroyed" : "app2 deactivated");
    }
    members[2]->Free();
    EXPECT_EQ(vcl::Application->OnException(), vcl::TExceptionEvent(&host, &TProbe::Exception));
    EXPECT_EQ(vcl::Application->OnMessage(), vcl::TMessageEvent(&host, &TProbe::Message));
  }

  test::TBoxAnswerer boxes;
};

TEST_F(HookChain, EveryOrderOfInstallingAndLeavingKeepsTheChainWhole) {
  std::array<int, 3> installed{0, 1, 2};
  do {
    std::array<int, 3> leaving{0, 1, 2};
    do {
      SCOPED_TRACE(testing::Message()
                   << "installed " << installed[0] << installed[1] << installed[2] << ", leaving "
                   << leaving[0] << leaving[1] << leaving[2]);
      Run({installed, leaving});
    } while (std::next_permutation(leaving.begin(), leaving.end()));
  } while (std::next_permutation(installed.begin(), installed.end()));
}

// The same rule for the events only application loggers take: the screen's ends empty
// once the last logger has left, as a single logger leaves it.
TEST_F(HookChain, TwoApplicationLoggersLeaveOutOfOrder) {
  std::vector<String> calls;
  TProbe host(calls, L"host"), one(calls, L"one"), two(calls, L"two");
  host.InstallInGlobals();
  vcl::TOwned<TKwAppLog> first(vcl::TComponent::New<TKwAppLog>(nullptr));
  one.AssignTo(*first);
  vcl::TOwned<TKwAppLog> second(vcl::TComponent::New<TKwAppLog>(nullptr));
  two.AssignTo(*second);
  first->SetActive(false);
  vcl::Application->OnRestore()(vcl::Application);
  vcl::Screen->OnActiveFormChange()(vcl::Screen);
  EXPECT_EQ(calls,
            (std::vector<String>{L"host:restore", L"two:restore", L"host:form", L"two:form"}));
  second->SetActive(false);
  EXPECT_EQ(vcl::Application->OnRestore().Data(), &host);
  EXPECT_FALSE(vcl::Screen->OnActiveFormChange().Assigned());
}

// A handler that other code put over a logger stays when the logger leaves; the one the
// logger found is then not put back over it.
TEST_F(HookChain, AHandlerInstalledOverALoggerStays) {
  std::vector<String> calls;
  TProbe host(calls, L"host"), other(calls, L"other");
  host.InstallInGlobals();
  vcl::TOwned<TKwAppLog> log(vcl::TComponent::New<TKwAppLog>(nullptr));
  vcl::Application->SetOnHint(vcl::TNotifyEvent(&other, &TProbe::Hint));
  vcl::Screen->SetOnActiveControlChange(vcl::TNotifyEvent(&other, &TProbe::ControlChange));
  log.reset();
  EXPECT_EQ(vcl::Application->OnHint(), vcl::TNotifyEvent(&other, &TProbe::Hint));
  EXPECT_EQ(vcl::Screen->OnActiveControlChange(),
            vcl::TNotifyEvent(&other, &TProbe::ControlChange));
  EXPECT_EQ(vcl::Application->OnMinimize().Data(), &host);
}

}  // namespace
}  // namespace kwlog
