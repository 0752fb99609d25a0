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

}  // namespace kwlog::vcl
