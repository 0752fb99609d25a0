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
/// Text of a float as form files store it: 18 decimals while 16 significant digits fit,
/// else scientific notation. Raises EWriteError for infinities and NaN.
String FormatFormFloat(long double Value);
/// The binary string type a string is stored as: short ASCII, long ASCII or UTF-8.
TValueType StringValueType(const String& S);
/// Shortest general text of Value with at most Digits significant digits.
String FormatGeneralFloat(long double Value, int Digits);

}  // namespace kwlog::vcl
