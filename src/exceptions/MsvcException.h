// C++ exceptions of MSVC's runtime (code 0xE06D7363, thrown by code that MSVC or clang-cl
// built) that reach the process-wide capture: named by the thrown type that their throw
// information, read from this process's memory, gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "src/exceptions/MsvcThrowInfo.h"

namespace kwlog {

/// An MSVC C++ exception that no code caught. To the class filter it stays the external
/// exception that its code is to the platform; its class name is the thrown type's as MSVC
/// names it ("class std::runtime_error"), its message MSVC's debugger's
/// "Microsoft C++ exception: <type> at memory location <object>".
class EMsvcCppException : public vcl::EExternalException {
 public:
  explicit EMsvcCppException(const TMsvcThrow& Thrown);
  const wchar_t* ClassName() const override { return FClassName.c_str(); }

 private:
  vcl::String FClassName;
};

/// The exception for ExceptionRecord (an EXCEPTION_RECORD) when it is an MSVC C++ exception
/// whose throw information names the thrown type, its RaiseAddress the record's address;
/// null for any other record.
std::unique_ptr<vcl::Exception> MsvcCppException(const void* ExceptionRecord);

/// Reads this process's own memory; where nothing readable is mapped it fails, never faults.
bool ReadOwnMemory(std::uint64_t Address, void* Out, std::size_t Size);

}  // namespace kwlog
