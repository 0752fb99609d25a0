// Encoding details shared by the form-file parsers and writers (internal to the filer).
#pragma once

#include <string>
#include <string_view>

#include "platform/filer/FormTree.h"
#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

class TStream;

/// The bytes from the stream's position to its end.
std::string ReadStreamRest(TStream* Stream);

/// Bytes as UTF-8 when they are valid UTF-8, else through the ANSI code page.
String DecodeFormBytes(std::string_view Bytes);
/// The 10-byte extended (80-bit) representation of a value, and back.
std::string ExtendedToBytes(long double Value);
long double ExtendedFromBytes(std::string_view Bytes);
/// Objects, lists and collections nest at most this deep in either format, so that crafted
/// input cannot exhaust the stack; both readers count the levels alike.
inline constexpr int kMaxFormDepth = 200;

/// Text of a float value of type Type (vaExtended, vaDouble, vaSingle, vaDate) as form
/// files store it, suffix included: extended and double values with 18 decimals while they
/// fit, else in scientific notation; singles and dates in general notation. As many digits
/// as the value needs to read back bit for bit. Raises EWriteError for infinities and NaN.
String FormatFormFloat(long double Value, TValueType Type);
/// Reads the digits of a float (without suffix) as a value of type Type; false when the
/// value lies outside that type's range.
bool ReadFormFloat(const std::string& Digits, TValueType Type, long double& Value);
/// Whether S holds a surrogate that is not half of a pair (text that UTF-8 cannot carry).
bool HasLoneSurrogate(std::wstring_view S);
/// The binary string type a string is stored as: short ASCII, long ASCII, UTF-8, or UTF-16
/// for a string with a lone surrogate.
TValueType StringValueType(const String& S);

/// Whether Name can stand in a form as an identifier: letters (any non-ASCII character
/// counts as one, but a lone surrogate, which both formats store as UTF-8, does not),
/// digits and underscores, not starting with a digit; with Dotted, several such parts
/// joined by single dots.
bool IsFormIdent(std::wstring_view Name, bool Dotted);
/// The characters that may start an identifier, and those that may continue one.
bool IsFormIdentStart(wchar_t c);
bool IsFormIdentChar(wchar_t c);
/// Whether Name can name a property in the text format: a dotted identifier that the text
/// reader would not take for a keyword ending or opening an object.
bool IsFormPropertyName(std::wstring_view Name);

}  // namespace kwlog::vcl
