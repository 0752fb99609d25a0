// Arguments as C callers pass them, checked and turned into the suite's values: text in UTF-8
// or UTF-16, and the log format. Each failure raises ECApiError naming the argument.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "src/package/KwLog.h"

namespace kwlog::capi {

inline constexpr std::size_t NoError = std::string_view::npos;

/// Offset of the first byte at which Text stops being well-formed UTF-8 (RFC 3629: shortest
/// forms only, no surrogates, nothing above U+10FFFF, no sequence cut short), or NoError.
std::size_t FirstInvalidUtf8(std::string_view Text);
/// Index of the first surrogate in Text that is not half of a pair, or NoError.
std::size_t FirstUnpairedSurrogate(std::wstring_view Text);

/// Text as UTF-16. NULL raises KWLOG_ERROR_ARGUMENT, text that is not well-formed
/// KWLOG_ERROR_ENCODING.
vcl::String Utf8Argument(const char* Text, const char* Name);
vcl::String Utf16Argument(const wchar_t* Text, const char* Name);
/// As Utf8Argument, but NULL and "" stand for "not given".
std::optional<vcl::String> OptionalUtf8Argument(const char* Text, const char* Name);
/// A path, which must not be empty either.
vcl::String PathArgument(vcl::String Path, const char* Name);

/// KWLOG_TEXT or KWLOG_XML as the log format; anything else raises KWLOG_ERROR_ARGUMENT.
TKwLogFormatting FormatArgument(int Format, const char* Name);

/// Raises KWLOG_ERROR_ARGUMENT "Name is NULL" for a null pointer.
void RequireArgument(const void* Pointer, const char* Name);

}  // namespace kwlog::capi
