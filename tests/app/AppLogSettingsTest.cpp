// OnSettingsChanged for WM_SETTINGCHANGE broadcast by another process.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/app/AppLogTestSupport.h"
#include "tests/support/settings/SettingsBroadcast.h"

namespace kwlog {
namespace {

using test::Only;
using test::TProbe;
using vcl::String;
using vcl::TOwned;

// A main-window hook put in before the logger, so called after it: it sees the broadcast
// only when the logger's hook lets it through.
struct TLaterHook : vcl::TObject {
  int Seen = 0;
  void Hook(vcl::TMessage& Message, bool&) {
    if (Message.Msg == WM_SETTINGCHANGE) ++Seen;
  }
};

class AppLogSettings : public test::AppLogTest {
 protected:
  void SetUp() override {
    vcl::Application->HookMainWindow(vcl::TWindowHook(&later, &TLaterHook::Hook));
    log.reset(vcl::TComponent::New<TKwAppLog>(nullptr));
    log->SetOnSettingsChanged(vcl::TNotifyEvent(&user, &TProbe::Settings));
  }
  void TearDown() override {
    log.reset();
    vcl::Application->UnhookMainWindow(vcl::TWindowHook(&later, &TLaterHook::Hook));
    AppLogTest::TearDown();
  }

  std::vector<String> calls;
  TProbe user{calls, L"user"};
  TLaterHook later;
  TOwned<TKwAppLog> log;
};

TEST_F(AppLogSettings, EachBroadcastRaisesOnSettingsChangedOnceWithTheLogger) {
  for (int broadcast = 1; broadcast <= 2; ++broadcast) {
    ASSERT_TRUE(kwtest::BroadcastSettingChange());
    EXPECT_EQ(Only(calls, L"settings").size(), static_cast<size_t>(broadcast));
    EXPECT_EQ(later.Seen, broadcast);
  }
  EXPECT_EQ(user.Senders, (std::vector<vcl::TObject*>{log.get(), log.get()}));

  log->SetActive(false);
  ASSERT_TRUE(kwtest::BroadcastSettingChange());
  EXPECT_EQ(Only(calls, L"settings").size(), 2u);
  EXPECT_EQ(later.Seen, 3);
}

// The raising handler's error is shown by the standard display; the hook still lets the
// broadcast through and the next one arrives as usual.
TEST_F(AppLogSettings, ARaisingHandlerShowsTheStandardErrorAndTheNextBroadcastArrives) {
  vcl::Application->SetTitle(L"Settings Test");
  user.Raises = true;
  {
    test::TBoxAnswerer boxes;
    ASSERT_TRUE(kwtest::BroadcastSettingChange());
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(test::AnyText(boxes.Texts(), L"user raised."));
  }
  EXPECT_EQ(later.Seen, 1);
  user.Raises = false;
  ASSERT_TRUE(kwtest::BroadcastSettingChange());
  EXPECT_EQ(Only(calls, L"settings").size(), 2u);
  EXPECT_EQ(later.Seen, 2);
}

}  // namespace
}  // namespace kwlog
