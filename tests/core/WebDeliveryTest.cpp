// SendLogByWWW through the real shell: a private URL scheme whose "open" command is a
// recording program shows exactly what the shell was asked to open.
#include <windows.h>

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <set>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

constexpr wchar_t kScheme[] = L"kwlogtest-support";

class WebDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    received = kwtest::ScratchDir(L"www") + L"received.txt";
    const char* recorder = std::getenv("KW_URL_RECORDER");
    ASSERT_TRUE(recorder && *recorder);
    const std::wstring command =
        L"\"" + kwtest::WinPath(recorder) + L"\" \"" + received + L"\" \"%1\"";
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kScheme) + L"\\shell\\open\\command";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    HKEY scheme = nullptr;
    RegOpenKeyExW(HKEY_CLASSES_ROOT, kScheme, 0, KEY_ALL_ACCESS, &scheme);
    RegSetValueExW(scheme, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                   sizeof(wchar_t));
    RegCloseKey(scheme);
    log = NewLogger();
  }
  void TearDown() override {
    log->Free();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kScheme);
  }
  bool Opened(int timeoutMs) {
    for (int waited = 0; !vcl::FileExists(received); waited += 50) {
      if (waited >= timeoutMs) return false;
      Sleep(50);
    }
    return true;
  }

  std::wstring received;
  TKwLogBase* log = nullptr;
};

TEST_F(WebDelivery, OpensTheAddressWithTheSchemesOpenCommand) {
  const std::wstring url = std::wstring(kScheme) + L"://example.org/help?topic=log&lang=de";
  log->SendTo()->SetWWW(url);
  log->SendLogByWWW();
  ASSERT_TRUE(Opened(20000)) << "the recording program was not started";
  EXPECT_EQ(kwtest::ReadFileBytes(received), vcl::ToUtf8(url));
}

// Only this process's children: other tests share the prefix and start programs of their own.
std::set<DWORD> ChildProcessIds() {
  std::set<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
    if (entry.th32ParentProcessID == GetCurrentProcessId()) ids.insert(entry.th32ProcessID);
  CloseHandle(snap);
  return ids;
}

// The shell starts what it opens before it returns, so a new child is seen at once: the
// same look right after a call with an address sees the recording program.
TEST_F(WebDelivery, EmptyAddressOpensNothing) {
  const std::set<DWORD> before = ChildProcessIds();
  log->SendLogByWWW();
  EXPECT_EQ(ChildProcessIds(), before);

  log->SendTo()->SetWWW(std::wstring(kScheme) + L"://example.org/");
  log->SendLogByWWW();
  EXPECT_NE(ChildProcessIds(), before) << "the look does not see a started program";
  EXPECT_TRUE(Opened(20000));
}

}  // namespace
}  // namespace kwlog
