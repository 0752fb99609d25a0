/*
 * Exercises TRegistry against the live registry: opening and closing keys, resolving paths, typed
 * values, refused writes, listing and subtree deletion. The fixture gives each test its own path
 * in FBase, and the test itself has to create that key. TearDown then deletes it with a fresh
 * TRegistry, so a test's leftovers do not reach the next one. The local machine root is touched
 * once, through a read-only open.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Registry.h"
#include "platform/classes/StringList.h"
#include "tests/support/common/ErrorMessage.h"

using namespace kwlog::vcl;
using kwtest::MessageOf;

namespace {

// Works on a copy, so the caller's list keeps its order. Sorting lets the tests compare names
// without relying on the order in which the registry lists them.
std::vector<std::wstring> Sorted(TStrings& list) {
  TStringList sorted;
  sorted.Assign(&list);
  sorted.Sort();
  std::vector<std::wstring> out;
  for (int i = 0; i < sorted.Count(); ++i) out.push_back(sorted[i]);
  return out;
}

// A key of its own under HKCU, removed (with everything below it) at the end.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the counter keeps tests within one process
    // apart, for example classes-4711-2 for the second test. Nothing is created here.
    FBase = L"Software\\KwLogTests\\classes-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++FCounter);
  }
  void TearDown() override {
    TRegistry reg;
    // DeleteKey reports false for a key that does not exist, so a test that never creates FBase
    // fails here. The leading backslash makes the path start at the root key.
    EXPECT_TRUE(reg.DeleteKey(L"\\" + FBase));
    EXPECT_FALSE(reg.KeyExists(L"\\" + FBase));
  }
  std::wstring FBase;
  static inline int FCounter = 0;
};

}  // namespace

TEST_F(RegistryTest, OpenKeyCreatesResolvesPathsAndClosesOnRootChange) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), static_cast<std::uint32_t>(KEY_ALL_ACCESS));
  EXPECT_FALSE(reg.OpenKey(L"\\" + FBase, false));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  ASSERT_TRUE(reg.OpenKey(L"\\" + FBase, true));
  EXPECT_NE(reg.CurrentKey(), nullptr);
  // CurrentPath drops the leading backslash that OpenKey was given.
  EXPECT_EQ(reg.CurrentPath(), FBase);

  // Without a leading backslash the path is taken from the current key, and both missing levels
  // are created in one call.
  ASSERT_TRUE(reg.OpenKey(L"Child\\Grandchild", true));
  EXPECT_EQ(reg.CurrentPath(), FBase + L"\\Child\\Grandchild");
  // A failed open must leave the current key as it was, which the unchanged path confirms.
  EXPECT_FALSE(reg.OpenKey(L"Missing", false));
  EXPECT_EQ(reg.CurrentPath(), FBase + L"\\Child\\Grandchild");
  ASSERT_TRUE(reg.OpenKey(L"\\" + FBase + L"\\Child", false));
  EXPECT_TRUE(reg.KeyExists(L"Grandchild"));
  EXPECT_TRUE(reg.KeyExists(L"\\" + FBase));
  EXPECT_FALSE(reg.KeyExists(L"\\" + FBase + L"\\Grandchild"));
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), L"");
  // With no key open, a path without a leading backslash is resolved from the root key.
  EXPECT_TRUE(reg.KeyExists(FBase + L"\\Child"));

  ASSERT_TRUE(reg.OpenKey(L"\\" + FBase, false));
  // A current key belongs to its old root, so changing the root has to close it.
  reg.SetRootKey(RegLocalMachine());
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(reg.OpenKeyReadOnly(L"\\Software"));
}

TEST_F(RegistryTest, ValuesRoundTripAndReportTheirTypes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + FBase, true));
  reg.WriteString(L"Text", L"caf\u00e9 \u20ac");
  reg.WriteString(L"Empty", L"");
  reg.WriteExpandString(L"Path", L"%SystemRoot%\\x.dll");
  reg.WriteInteger(L"Number", -42);
  reg.WriteBool(L"Flag", true);
  EXPECT_EQ(reg.ReadString(L"Text"), L"caf\u00e9 \u20ac");
  EXPECT_EQ(reg.ReadString(L"Empty"), L"");
  // The expandable string comes back with %SystemRoot% still in it: reading does not expand
  // variables.
  EXPECT_EQ(reg.ReadString(L"Path"), L"%SystemRoot%\\x.dll");
  EXPECT_EQ(reg.ReadString(L"Missing"), L"");
  EXPECT_EQ(reg.ReadInteger(L"Number"), -42);
  EXPECT_TRUE(reg.ReadBool(L"Flag"));
  struct Case {
    const wchar_t* name;
    TRegDataType type;
    bool exists;
  };
  const Case cases[] = {{L"Text", rdString, true},
                        {L"Path", rdExpandString, true},
                        {L"Number", rdInteger, true},
                        {L"Missing", rdUnknown, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(reg.GetDataType(c.name), c.type) << c.name;
    EXPECT_EQ(reg.ValueExists(c.name), c.exists) << c.name;
  }
  // ReadString answers a missing value with an empty string, but ReadInteger has no such neutral
  // result and raises.
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadInteger(L"Missing"); }),
            L"Failed to get data for 'Missing'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadInteger(L"Text"); }),
            L"Invalid data type for 'Text'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadString(L"Number"); }),
            L"Invalid data type for 'Number'");
  EXPECT_TRUE(reg.DeleteValue(L"Text"));
  EXPECT_FALSE(reg.ValueExists(L"Text"));
  EXPECT_FALSE(reg.DeleteValue(L"Text"));
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWrites) {
  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(L"\\" + FBase, true));
    writer.WriteString(L"Kept", L"yes");
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(L"\\" + FBase));
  EXPECT_EQ(reg.ReadString(L"Kept"), L"yes");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.WriteString(L"New", L"no"); }),
            L"Failed to set data for 'New'");
  reg.CloseKey();
  // With no key open the write fails with the same message as on a read-only key.
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.WriteInteger(L"Closed", 1); }),
            L"Failed to set data for 'Closed'");
}

TEST_F(RegistryTest, NamesAreListedAndDeleteKeyRemovesWholeSubtrees) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(L"\\" + FBase + L"\\A\\Deep\\Deeper", true));
  ASSERT_TRUE(reg.CreateKey(L"\\" + FBase + L"\\B"));
  ASSERT_TRUE(reg.OpenKey(L"\\" + FBase, false));
  reg.WriteString(L"one", L"1");
  reg.WriteInteger(L"two", 2);
  TStringList names;
  // The stale entry must be gone afterwards, which shows that GetKeyNames replaces the list's
  // content instead of adding to it.
  names.Add(L"stale");
  reg.GetKeyNames(&names);
  EXPECT_EQ(Sorted(names), (std::vector<std::wstring>{L"A", L"B"}));
  reg.GetValueNames(&names);
  EXPECT_EQ(Sorted(names), (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_TRUE(reg.HasSubKeys());
  // A still holds Deep\Deeper, so this succeeds only if the deletion works through the subkeys as
  // well.
  EXPECT_TRUE(reg.DeleteKey(L"A"));
  EXPECT_FALSE(reg.KeyExists(L"A"));
  EXPECT_FALSE(reg.DeleteKey(L"A"));
  reg.GetKeyNames(&names);
  EXPECT_EQ(Sorted(names), std::vector<std::wstring>{L"B"});
}
