#include <windows.h>

#include "platform/rtl/Modules.h"

namespace kwlog::vcl {

void* ModuleOfAddress(const void* Address) {
  HMODULE module = nullptr;
  if (!Address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCWSTR>(Address), &module))
    return nullptr;
  return module;
}

String ModuleFileName(void* Module) {
  if (!Module) return {};
  wchar_t path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(static_cast<HMODULE>(Module), path, MAX_PATH + 1);
  return ExtractFileName(std::wstring_view(path, n));
}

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
