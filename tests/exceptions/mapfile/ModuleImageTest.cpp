// A loaded module's headers and export table as read from memory, against what the system's
// own calls say of the same module.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "src/exceptions/ModuleImage.h"

namespace {

using kwlog::TKwExport;

TEST(ModuleImage, HeadersOfTheExecutableAndNothingForMemoryThatHoldsNoImage) {
  HMODULE exe = GetModuleHandleW(nullptr);
  const kwlog::TKwModuleImage image = kwlog::ReadModuleImage(exe);
  EXPECT_EQ(image.Handle, exe);
  EXPECT_GT(image.Size, 0u);
  EXPECT_NE(image.TimeStamp, 0u);
  EXPECT_GT(image.CodeBase, reinterpret_cast<std::uintptr_t>(exe));
  EXPECT_LT(image.CodeBase, reinterpret_cast<std::uintptr_t>(exe) + image.Size);
  EXPECT_EQ(kwlog::CodeBaseOfModule(), image.CodeBase);
  static const char notAnImage[4096] = "MZ";
  EXPECT_EQ(kwlog::ReadModuleImage(notAnImage).Handle, nullptr);
  EXPECT_EQ(kwlog::ReadModuleImage(nullptr).Handle, nullptr);
  EXPECT_TRUE(kwlog::ReadModuleExports(notAnImage).empty());
}

// Every export read from kernel32's table is where GetProcAddress finds it, in ascending
// order; the forwarded ones (whose address lies in another module) are left out.
TEST(ModuleImage, ExportsAreWhereTheSystemFindsThem) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const std::vector<TKwExport> exports = kwlog::ReadModuleExports(kernel32);
  ASSERT_GT(exports.size(), 100u);
  for (size_t i = 0; i < exports.size(); ++i) {
    SCOPED_TRACE(exports[i].Name);
    if (i > 0) {
      EXPECT_LT(exports[i - 1].Rva, exports[i].Rva);
    }
    const auto found =
        reinterpret_cast<std::uintptr_t>(GetProcAddress(kernel32, exports[i].Name.c_str()));
    EXPECT_EQ(found - reinterpret_cast<std::uintptr_t>(kernel32), exports[i].Rva);
  }
}

TEST(ModuleImage, NearestExportAtOrBelow) {
  const std::vector<TKwExport> exports = {{0x100, "First"}, {0x200, "Second"}};
  const struct {
    std::uint32_t Rva;
    const char* Name;
  } cases[] = {{0x0, nullptr},   {0xFF, nullptr},   {0x100, "First"},
               {0x1FF, "First"}, {0x200, "Second"}, {0xFFFFFFFF, "Second"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rva);
    const TKwExport* found = kwlog::NearestExport(exports, c.Rva);
    if (!c.Name) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Name, c.Name);
    }
  }
  EXPECT_EQ(kwlog::NearestExport({}, 0x100), nullptr);
}

}  // namespace
