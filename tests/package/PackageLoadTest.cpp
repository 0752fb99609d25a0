// Each package edition loaded at run time, as the design environment loads it: what loading
// and unloading do by themselves, what Register puts on the palette, and the resources the
// package carries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/SyncObjs.h"
#include "platform/rtl/Modules.h"
#include "src/package/LogReg.h"
#include "tests/watchers/WatcherTestSupport.h"

namespace kwlog {
namespace {

using vcl::String;

const wchar_t* const kEditions[] = {L"KwLogRun230.dll", L"KwLogRun240.dll", L"KwLogRun250.dll",
                                    L"KwLogRun260.dll", L"KwLogRun270.dll"};

const std::vector<String> kComponents = {L"TKwExceptionLog",   L"TKwAppLog",     L"TKwDatasetLog",
                                         L"TKwFileLog",        L"TKwNTEventLog", L"TKwRegistryLog",
                                         L"TKwLCheckProcessor"};

class Package : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  bool Load() {
    FModule = vcl::TModule(GetParam());
    EXPECT_TRUE(FModule.Loaded()) << "error " << GetLastError();
    return FModule.Loaded();
  }
  void Unload() { FModule = vcl::TModule(); }
  vcl::TCriticalSection* LogFileLock() const {
    // A data symbol, not a function: its address is that of the package's lock pointer.
    auto* lock = reinterpret_cast<vcl::TCriticalSection* const*>(reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(FModule.Handle()), "_ZN5kwlog11LogFileLockE")));
    return lock ? *lock : nullptr;
  }
  // Bytes of a resource of the package, empty when it has none.
  std::string Resource(const wchar_t* name, const wchar_t* type) const {
    const auto module = static_cast<HMODULE>(FModule.Handle());
    HRSRC info = FindResourceW(module, name, type);
    if (!info) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
    return std::string(data, SizeofResource(module, info));
  }

  vcl::TModule FModule;
};

BOOL CALLBACK AddIfOfThisProcess(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId())
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

std::vector<HWND> WindowsOfThisProcess() {
  std::vector<HWND> windows;
  EnumWindows(&AddIfOfThisProcess, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

TEST_P(Package, LoadAndUnloadMakeAndDeleteTheLogLockOnceAndNothingElse) {
  const int locks = vcl::TCriticalSection::LiveCount();
  const kwtest::TProcessCounts counts = kwtest::ProcessCounts();
  const std::vector<HWND> windows = WindowsOfThisProcess();
  // No SCOPED_TRACE here: its first use starts a thread of the test framework.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(Load()) << "round " << round;
    vcl::TCriticalSection* lock = LogFileLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->TryEnter());
    lock->Leave();
    EXPECT_EQ(vcl::TCriticalSection::LiveCount(), locks + 1);
    EXPECT_NE(vcl::GetClass(L"TKwExceptionLog"), nullptr);
    EXPECT_TRUE(vcl::GetPalettePages().empty());
    EXPECT_EQ(WindowsOfThisProcess(), windows);

    Unload();
    EXPECT_EQ(GetModuleHandleW(GetParam()), nullptr);
    EXPECT_EQ(vcl::TCriticalSection::LiveCount(), locks);
    for (const String& name : kComponents) EXPECT_EQ(vcl::GetClass(name), nullptr) << name;
    EXPECT_TRUE(kwtest::CountsReturnTo(counts)) << "round " << round;
    EXPECT_EQ(WindowsOfThisProcess(), windows);
  }
}

TEST_P(Package, RegisterPutsTheSevenComponentsOnItsPageInOrder) {
  ASSERT_TRUE(Load());
  auto* registerProc = FModule.Proc<void()>(RegisterProcName);
  ASSERT_NE(registerProc, nullptr);
  registerProc();
  EXPECT_EQ(vcl::GetPalettePages(), std::vector<String>{L"DeDideze"});
  std::vector<String> names;
  for (const vcl::TClassInfo* c : vcl::GetPaletteClasses(L"DeDideze")) names.push_back(c->Name());
  EXPECT_EQ(names, kComponents);

  Unload();
  EXPECT_TRUE(vcl::GetPalettePages().empty());
}

TEST_P(Package, CarriesPalettePicturesMarkerDialogFormAndDescription) {
  ASSERT_TRUE(Load());
  struct TPicture {
    String Name;
    int Size, Depth;
  };
  std::vector<TPicture> pictures = {{L"KWL_FAILED", 16, 8}};
  for (const String& name : kComponents)
    pictures.push_back({vcl::UpperCase(name), 24, name == L"TKwLCheckProcessor" ? 8 : 4});
  for (const TPicture& p : pictures) {
    std::string bytes = Resource(p.Name.c_str(), MAKEINTRESOURCEW(2));
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER)) << p.Name;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data());
    EXPECT_EQ(header->biWidth, p.Size) << p.Name;
    EXPECT_EQ(header->biHeight, p.Size) << p.Name;
    EXPECT_EQ(header->biBitCount, p.Depth) << p.Name;
  }
  EXPECT_EQ(Resource(L"TFRMKWLOGERRORDIALOG", MAKEINTRESOURCEW(10)).substr(0, 4), "TPF0");
  const wchar_t description[] = L"DeDideze: log component suite.";
  EXPECT_EQ(Resource(L"DESCRIPTION", MAKEINTRESOURCEW(10)),
            std::string(reinterpret_cast<const char*>(description), sizeof description));
}

// The module whose code or data Address lies in.
HMODULE ModuleOf(const void* Address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(Address), &module);
  return module;
}

// Two editions loaded at once, both registered on the palette, then unloaded one by one in
// the order of the parameter: each keeps its own class records, a name resolves to the one
// registered last that is still loaded, and unloading takes away only that edition's classes.
class TwoEditions : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    for (HMODULE& module : FModules)
      if (module) FreeLibrary(module);
  }
  // Loads edition 230 and then 270, each registering its components.
  void LoadBoth() {
    for (int i = 0; i < 2; ++i) {
      FModules[i] = LoadLibraryW(i == 0 ? L"KwLogRun230.dll" : L"KwLogRun270.dll");
      ASSERT_NE(FModules[i], nullptr) << "error " << GetLastError();
      auto* registerProc = reinterpret_cast<void (*)()>(
          reinterpret_cast<void*>(GetProcAddress(FModules[i], RegisterProcName)));
      ASSERT_NE(registerProc, nullptr);
      registerProc();
    }
  }
  void Unload(int Index) {
    ASSERT_TRUE(FreeLibrary(FModules[Index]));
    FModules[Index] = nullptr;
  }
  // Checks that every component name, on the palette and by name, comes from Module and
  // can be made and freed there.
  void ExpectComponentsOf(HMODULE Module) {
    std::vector<String> names;
    for (const vcl::TClassInfo* c : vcl::GetPaletteClasses(L"DeDideze")) {
      names.push_back(c->Name());
      EXPECT_EQ(ModuleOf(c->Type().name()), Module) << c->Name();
    }
    EXPECT_EQ(names, kComponents);
    for (const String& name : kComponents) {
      const vcl::TClassInfo* info = vcl::GetClass(name);
      ASSERT_NE(info, nullptr) << name;
      EXPECT_EQ(ModuleOf(info->Type().name()), Module) << name;
      EXPECT_EQ(vcl::GetClassInfo(info->Type()), info) << name;
      vcl::TComponent* component = info->Create(nullptr);
      EXPECT_EQ(vcl::GetClassInfo(component), info) << name;
      component->Free();
    }
    // Editions 230 and 240 carry the dataset logger without MonitoredFields.
    const vcl::TClassInfo* dataset = vcl::GetClass(L"TKwDatasetLog");
    ASSERT_NE(dataset, nullptr);
    EXPECT_EQ(dataset->FindProperty(L"MonitoredFields") != nullptr, Module == FModules[1]);
  }

  HMODULE FModules[2] = {nullptr, nullptr};
};

TEST_P(TwoEditions, EachUnloadTakesOnlyItsOwnClassesAndNamesFallBackToTheOneStillLoaded) {
  LoadBoth();
  ExpectComponentsOf(FModules[1]);
  const int first = GetParam() ? 0 : 1;
  HMODULE remaining = FModules[1 - first];
  Unload(first);
  ExpectComponentsOf(remaining);
  Unload(1 - first);
  for (const String& name : kComponents) EXPECT_EQ(vcl::GetClass(name), nullptr) << name;
  EXPECT_TRUE(vcl::GetPaletteClasses(L"DeDideze").empty());
  EXPECT_TRUE(vcl::GetPalettePages().empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoEditions, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "OlderUnloadedFirst" : "NewerUnloadedFirst");
});

INSTANTIATE_TEST_SUITE_P(Editions, Package, ::testing::ValuesIn(kEditions), [](const auto& info) {
  std::wstring name(info.param);
  return std::string(name.begin() + 8, name.begin() + 11);
});

}  // namespace
}  // namespace kwlog
