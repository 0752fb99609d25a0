/*
 * Turns the record of an MSVC C++ throw into an exception object named by the thrown type.
 * MsvcCppException copies the record's parameters, has DecodeMsvcThrow follow the throw
 * information through ReadOwnMemory, and gives the result the record's address.
 */
#include <windows.h>

#include "src/exceptions/MsvcException.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/Format.h"

namespace kwlog {

EMsvcCppException::EMsvcCppException(const TMsvcThrow& Thrown)
    : vcl::EExternalException(
          vcl::Format(L"Microsoft C++ exception: %s at memory location %p",
                      {vcl::FromUtf8(Thrown.TypeName),
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(Thrown.Object))})),
      FClassName(vcl::FromUtf8(Thrown.TypeName)) {}

std::unique_ptr<vcl::Exception> MsvcCppException(const void* ExceptionRecord) {
  const auto* r = static_cast<const EXCEPTION_RECORD*>(ExceptionRecord);
  if (r->ExceptionCode != MsvcCppExceptionCode) return nullptr;
  // Capped at the array's fixed size, so that a larger count in the record cannot lead the copy
  // past its end.
  const DWORD count = std::min<DWORD>(r->NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
  const std::vector<std::uint64_t> params(r->ExceptionInformation, r->ExceptionInformation + count);
  const std::optional<TMsvcThrow> thrown =
      DecodeMsvcThrow(r->ExceptionCode, params, NativeThrowLayout, &ReadOwnMemory);
  if (!thrown) return nullptr;
  auto e = std::make_unique<EMsvcCppException>(*thrown);
  e->FixRaiseAddress(r->ExceptionAddress);
  return e;
}

bool ReadOwnMemory(std::uint64_t Address, void* Out, std::size_t Size) {
  // In a 32-bit process the cast below would cut a larger address to its low half and read from a
  // different place.
  if constexpr (sizeof(std::uintptr_t) < sizeof(Address))
    if (Address > UINTPTR_MAX) return false;
  const auto* from = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Address));
  SIZE_T read = 0;
  return ReadProcessMemory(GetCurrentProcess(), from, Out, Size, &read) && read == Size;
}

}  // namespace kwlog
