/*
 * Lists the modules loaded in this process, each with its address, size, build marks, file version
 * and path. QueryLoadedModules takes the handles from ProcessModules and combines what the system,
 * the PE headers and the version resource say of each one.
 */
#include <windows.h>

#include <psapi.h>

#include "src/exceptions/ModuleList.h"

#include <cstring>

#include "platform/rtl/Modules.h"
#include "src/exceptions/ModuleImage.h"

namespace kwlog {

using vcl::String;

namespace {

// Repeats until the buffer holds every handle. In a 64-bit process 300 modules need 2400 bytes
// against 2048, so the next try has room for 316; the 16 spare places allow for modules loaded in
// between. Empty when the system call fails.
std::vector<HMODULE> ProcessModules() {
  std::vector<HMODULE> modules(256);
  for (;;) {
    DWORD needed = 0;
    const auto bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!EnumProcessModules(GetCurrentProcess(), modules.data(), bytes, &needed)) return {};
    if (needed <= bytes) {
      modules.resize(needed / sizeof(HMODULE));
      return modules;
    }
    modules.resize(needed / sizeof(HMODULE) + 16);
  }
}

// The root of a version resource: its header, the key "VS_VERSION_INFO" and, aligned to 32
// bits, the fixed file information.
constexpr wchar_t VersionKey[] = L"VS_VERSION_INFO";
// Three WORDs and the 32-byte key make 38, rounded up to 40.
constexpr size_t FixedInfoOffset = (3 * sizeof(WORD) + sizeof(VersionKey) + 3) & ~size_t{3};

String FileVersion(HMODULE Module) {
  HRSRC found = FindResourceW(Module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  HGLOBAL loaded = found ? LoadResource(Module, found) : nullptr;
  auto data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  // The size is checked before anything is copied out of the resource.
  if (!data || SizeofResource(Module, found) < FixedInfoOffset + sizeof(VS_FIXEDFILEINFO))
    return {};
  WORD valueLength;
  std::memcpy(&valueLength, data + sizeof(WORD), sizeof(WORD));
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, data + FixedInfoOffset, sizeof(info));
  if (valueLength < sizeof(info) || info.dwSignature != VS_FFI_SIGNATURE ||
      std::memcmp(data + 3 * sizeof(WORD), VersionKey, sizeof(VersionKey)) != 0)
    return {};
  return vcl::IntToStr(HIWORD(info.dwFileVersionMS)) + L"." +
         vcl::IntToStr(LOWORD(info.dwFileVersionMS)) + L"." +
         vcl::IntToStr(HIWORD(info.dwFileVersionLS)) + L"." +
         vcl::IntToStr(LOWORD(info.dwFileVersionLS));
}

}  // namespace

std::vector<TKwLoadedModule> QueryLoadedModules() {
  std::vector<TKwLoadedModule> modules;
  for (HMODULE handle : ProcessModules()) {
    MODULEINFO info = {};
    // A module that cannot be queried, for instance because it was unloaded meanwhile, is left
    // out.
    if (!GetModuleInformation(GetCurrentProcess(), handle, &info, sizeof(info))) continue;
    const TKwModuleImage image = ReadModuleImage(handle);
    modules.push_back({info.lpBaseOfDll, info.SizeOfImage, image.TimeStamp, image.CheckSum,
                       FileVersion(handle), vcl::ModulePath(handle)});
  }
  return modules;
}

}  // namespace kwlog
