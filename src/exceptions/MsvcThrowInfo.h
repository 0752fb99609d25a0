// The throw information that MSVC's C++ runtime passes with its exception code 0xE06D7363,
// read for the thrown type's name: a pure function of the exception record's parameters and
// of a reader of the crashed process's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kwlog {

inline constexpr std::uint32_t MsvcCppExceptionCode = 0xE06D7363;

/// What the throw information's references are: on x86 addresses, on x64 offsets from the
/// image base that the record passes as its fourth parameter.
enum class TThrowLayout { X86, X64 };
inline constexpr TThrowLayout NativeThrowLayout =
    sizeof(void*) == 8 ? TThrowLayout::X64 : TThrowLayout::X86;

/// Reads Size bytes at Address into Out; false when they cannot be read.
using TMemoryReader = std::function<bool(std::uint64_t Address, void* Out, std::size_t Size)>;

struct TMsvcThrow {
  /// Address of the thrown object.
  std::uint64_t Object = 0;
  /// The thrown type's descriptor name, as ".?AVruntime_error@std@@".
  std::string DecoratedName;
  /// The same as a C++ programmer reads it, as "class std::runtime_error".
  std::string TypeName;
};

/// The thrown type of an exception record with Code and Params (its ExceptionInformation, as
/// many as NumberParameters says); nothing for another exception, a rethrow that carries no
/// information, or references that cannot be read or lead to no type descriptor.
std::optional<TMsvcThrow> DecodeMsvcThrow(std::uint32_t Code, std::span<const std::uint64_t> Params,
                                          TThrowLayout Layout, const TMemoryReader& Read);

/// A type descriptor's name as a C++ programmer reads it: "class std::runtime_error",
/// "struct Point", "int", "char const *". A form other than a named class, struct, union or
/// enum, a fundamental type or a pointer to one (templates, for instance) stays as it is.
std::string UndecorateTypeName(std::string_view Decorated);

}  // namespace kwlog
