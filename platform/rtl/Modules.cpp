/*
 * Wraps the Win32 loader: finds the module around an address, reads its file path, and keeps a
 * library loaded as long as a TModule lives. Handles from ModuleOfAddress are borrowed, while a
 * TModule owns one load reference and gives it back through Free.
 */
#include <windows.h>

#include "platform/rtl/Modules.h"

#include <algorithm>

namespace kwlog::vcl {

namespace {

// The longest path Win32 takes (with the \\?\ prefix).
constexpr size_t MaxPath = 32768;

}  // namespace

void* ModuleOfAddress(const void* Address) {
  HMODULE module = nullptr;
  // The module's reference count stays as it was, so the caller must not free the handle it gets.
  if (!Address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCWSTR>(Address), &module))
    return nullptr;
  return module;
}

String ModulePath(void* Module) {
  if (!Module) return {};
  // A path may be longer than MAX_PATH; a buffer that was filled to its end was too short.
  String path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(static_cast<HMODULE>(Module), path.data(),
                                 static_cast<DWORD>(path.size()));
    // A full buffer means a cut path, so the size doubles from 260 until the path fits or the size
    // reaches 33280, past MaxPath. A failed call returns 0 and ends as an empty path.
    if (n < path.size() || path.size() >= MaxPath) {
      path.resize(std::min<size_t>(n, path.size()));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

String ModuleFileName(void* Module) { return ExtractFileName(ModulePath(Module)); }

namespace {

DWORD LoadFlags(TModule::TLoad How) {
  switch (How) {
    case TModule::TLoad::CodeBesideIt:
      return LOAD_WITH_ALTERED_SEARCH_PATH;
    case TModule::TLoad::DataFile:
      return LOAD_LIBRARY_AS_DATAFILE;
    case TModule::TLoad::Code:
      break;
  }
  return 0;
}

}  // namespace

TModule::TModule(const String& Path, TLoad How)
    : FHandle(LoadLibraryExW(Path.c_str(), nullptr, LoadFlags(How))) {}

TModule::~TModule() { Free(); }

TModule& TModule::operator=(TModule&& Other) noexcept {
  // Without this test, self-assignment would unload the module and leave the object empty.
  if (this != &Other) {
    Free();
    FHandle = std::exchange(Other.FHandle, nullptr);
  }
  return *this;
}

void* TModule::Address(const char* Name) const {
  return FHandle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(FHandle), Name))
                 : nullptr;
}

void TModule::Free() {
  if (FHandle) FreeLibrary(static_cast<HMODULE>(FHandle));
  FHandle = nullptr;
}

}  // namespace kwlog::vcl
