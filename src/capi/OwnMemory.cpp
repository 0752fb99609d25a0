/*
 * Copies bytes from this process's own memory through ReadProcessMemory, so that an unreadable
 * address gives false and not an access violation.
 */
#include <windows.h>

#include <cstdint>

#include "src/capi/MsvcThrowInfo.h"

namespace kwlog::capi {

bool ReadOwnMemory(std::uint64_t Address, void* Out, std::size_t Size) {
  // In a 32-bit build an address such as 0x100000000 would be cut to 0 by the cast below, so it is
  // refused first.
  if constexpr (sizeof(std::uintptr_t) < sizeof(Address))
    if (Address > UINTPTR_MAX) return false;
  const auto* from = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Address));
  SIZE_T read = 0;
  return ReadProcessMemory(GetCurrentProcess(), from, Out, Size, &read) && read == Size;
}

}  // namespace kwlog::capi
