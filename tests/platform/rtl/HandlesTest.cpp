/*
 * Checks that THandle and TModule hold on to a system resource while they own it and give it back
 * when ownership ends. The tests keep the raw handle or the module name beside the owner and ask
 * Windows about it, so the proof does not rest on the owner's own answer.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rtl/Handles.h"
#include "platform/rtl/Modules.h"

namespace kwlog::vcl {
namespace {

// Windows refuses the query for a closed handle. The answer means something only until a new
// handle reuses the value, so ask right after the close.
bool IsOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != 0;
}

TEST(Handle, ClosesWhatItOwnsOnEveryWayOut) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    THandle owner(raw);
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.Get(), raw);
  }
  EXPECT_FALSE(IsOpen(raw));

  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  THandle owner(first);
  owner.Reset(second);
  EXPECT_FALSE(IsOpen(first));
  THandle moved(std::move(owner));
  EXPECT_FALSE(owner);
  EXPECT_EQ(moved.Get(), second);
  HANDLE kept = moved.Release();
  EXPECT_FALSE(moved);
  EXPECT_TRUE(IsOpen(kept));
  // Release ended the ownership, so the test has to close the handle itself.
  CloseHandle(kept);
}

TEST(Handle, NullAndInvalidHandleValueAreBothEmpty) {
  EXPECT_FALSE(THandle());
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, which makes this the second
  // kind of empty.
  THandle failedOpen(CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(failedOpen);
  EXPECT_EQ(failedOpen.Get(), nullptr);
}

TEST(Module, ResolvesExportsOfALoadedModuleAndNothingOfAMissingOne) {
  const TModule kernel(L"kernel32.dll");
  ASSERT_TRUE(kernel.Loaded());
  auto* tick = kernel.Proc<decltype(GetTickCount)>("GetTickCount");
  EXPECT_EQ(reinterpret_cast<void*>(tick), reinterpret_cast<void*>(GetProcAddress(
                                               GetModuleHandleW(L"kernel32.dll"), "GetTickCount")));
  EXPECT_EQ(kernel.Proc<void()>("NoSuchExport"), nullptr);

  const TModule missing(L"no-such-module-kw.dll");
  EXPECT_FALSE(missing.Loaded());
  EXPECT_EQ(missing.Proc<decltype(GetTickCount)>("GetTickCount"), nullptr);
}

TEST(Module, UnloadsWhenTheLastOwnerGoes) {
  // A system DLL that nothing in a test program has loaded before.
  constexpr wchar_t kDll[] = L"msimg32.dll";
  // If the DLL were already loaded, the final check would fail even after a correct unload.
  ASSERT_EQ(GetModuleHandleW(kDll), nullptr);
  {
    TModule first(kDll);
    ASSERT_TRUE(first.Loaded());
    TModule second(std::move(first));
    EXPECT_FALSE(first.Loaded());
    EXPECT_NE(GetModuleHandleW(kDll), nullptr);
  }
  EXPECT_EQ(GetModuleHandleW(kDll), nullptr);
}

}  // namespace
}  // namespace kwlog::vcl
