/*
 * Supplies the encodings that the form parsers and writers have to agree on: byte decoding, 80-bit
 * floats, the choice of string type and the identifier rules. Float text is found by trial:
 * FormatFormFloat raises the number of digits until ReadFormFloat returns the same value, and both
 * narrow through Stored, so a change to one side affects the other. The surrogate test feeds both
 * the string type and the identifier check, which keeps text that UTF-8 cannot carry out of names.
 * The functions share no mutable state and can be called in any order.
 */
#include "platform/filer/FormCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog::vcl {

// ExtendedToBytes and ExtendedFromBytes copy a long double as it lies in memory. That fits the
// file format only with a 64-bit mantissa, so a compiler whose long double is a plain double must
// stop here.
static_assert(std::numeric_limits<long double>::digits == 64,
              "form files store floats as 80-bit extended values");

namespace {

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes announced by the lead byte: 0xE2 shifted right by 4 is 14, so
    // two follow. A continuation byte in lead position gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie beyond U+10FFFF. The
    // size test rejects a sequence cut off by the end of the data before its bytes are read.
    if (extra < 0 || (extra > 0 && (c < 0xC2 || c > 0xF4 || i + extra >= s.size()))) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

/// Significant digits (trailing zeros removed), decimal exponent and sign of Value.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;  // value = 0.Digits * 10^(Exponent + 1)
};

// Works from printed scientific notation: 1234.5 with 15 digits prints as 1.23450000000000e+03 and
// yields Digits 12345 and Exponent 3. Zero keeps a single digit 0.
TDecimal Decompose(long double Value, int Digits) {
  char buf[64];
  // The MinGW function is named outright because the Microsoft runtime's printf family treats long
  // double as double.
  __mingw_snprintf(buf, sizeof buf, "%.*Le", Digits - 1, Value);
  TDecimal d;
  const char* p = buf;
  if (*p == '-') d.Negative = true, ++p;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') d.Digits.push_back(*p);
  d.Exponent = *p ? std::atoi(p + 1) : 0;
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

String Fixed(const TDecimal& d, int MinDecimals) {
  int intDigits = d.Exponent + 1;
  std::string s = d.Negative ? "-" : "";
  std::string frac;
  if (intDigits <= 0) {
    s += "0";
    // Zeros between the point and the first digit: 0.05 has Digits 5 and Exponent -2, so intDigits
    // is -1 and one zero goes in front.
    frac = std::string(-intDigits, '0') + d.Digits;
  } else {
    std::string digits = d.Digits;
    // Restores trailing zeros that Decompose removed: 1200 arrives as 12 with Exponent 3 and is
    // padded to four digits.
    if (static_cast<int>(digits.size()) < intDigits) digits.resize(intDigits, '0');
    s += digits.substr(0, intDigits);
    frac = digits.substr(intDigits);
  }
  if (static_cast<int>(frac.size()) < MinDecimals) frac.resize(MinDecimals, '0');
  if (!frac.empty()) s += "." + frac;
  return String(s.begin(), s.end());
}

String Scientific(const TDecimal& d) {
  std::string s = d.Negative ? "-" : "";
  s += d.Digits.substr(0, 1);
  if (d.Digits.size() > 1) s += "." + d.Digits.substr(1);
  s += "E" + std::to_string(d.Exponent);
  return String(s.begin(), s.end());
}

void CheckFinite(long double Value) {
  if (!std::isfinite(Value)) throw EWriteError(L"Invalid floating point value in a form");
}

}  // namespace

std::string ReadStreamRest(TStream* Stream) {
  std::int64_t size = Stream->Size() - Stream->Position();
  // ReadBuffer is given a 32-bit signed count, so a larger rest cannot be requested in one call.
  if (size > 0x7FFFFFFF) throw EReadError(L"Form too large");
  std::string data(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!data.empty()) Stream->ReadBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  return data;
}

String DecodeFormBytes(std::string_view Bytes) {
  if (std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return (c & 0x80) == 0; }))
    return String(Bytes.begin(), Bytes.end());
  // UTF-8 is tried first because its byte patterns can be checked.
  return IsUtf8(Bytes) ? FromUtf8(Bytes) : FromAnsi(Bytes);
}

std::string ExtendedToBytes(long double Value) {
  char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &Value, sizeof Value);
  // Only the first 10 bytes hold the value; what follows in a long double is padding.
  return std::string(bytes, 10);
}

// Bytes must hold at least 10 bytes; the length is not checked here.
long double ExtendedFromBytes(std::string_view Bytes) {
  long double v = 0;
  std::memset(&v, 0, sizeof v);
  std::memcpy(&v, Bytes.data(), 10);
  return v;
}

bool HasLoneSurrogate(std::wstring_view S) {
  auto isLow = [](wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] < 0xD800 || S[i] > 0xDFFF) continue;
    // Lone means a low half that comes first, a high half at the end, or a high half without a low
    // one behind it. A proper pair is stepped over as a whole.
    if (isLow(S[i]) || i + 1 == S.size() || !isLow(S[i + 1])) return true;
    ++i;
  }
  return false;
}

TValueType StringValueType(const String& S) {
  if (std::all_of(S.begin(), S.end(), [](wchar_t c) { return c < 0x80; }))
    return S.size() <= 255 ? vaString : vaLString;
  // UTF-8 cannot carry a lone surrogate; the wide string keeps every character as it is.
  return HasLoneSurrogate(S) ? vaWString : vaUTF8String;
}

namespace {

/// Digits enough for any 80-bit extended value to read back exactly.
constexpr int kMaxFloatDigits = std::numeric_limits<long double>::max_digits10;

/// Extended and double values: 18 decimals while they fit, else scientific notation.
String ExtendedText(long double Value, int Digits) {
  TDecimal d = Decompose(Value, Digits);
  // Digits needed behind the point. 1.5E-18 has two digits and Exponent -18, which makes 19
  // decimals, so it goes to scientific notation.
  int decimals = static_cast<int>(d.Digits.size()) - (d.Exponent + 1);
  if (d.Exponent < 16 && decimals <= 18) return Fixed(d, 18);
  return Scientific(d);
}

/// Singles and dates: the shortest general text.
String GeneralText(long double Value, int Digits) {
  TDecimal d = Decompose(Value, Digits);
  // 0.00001 (Exponent -5) is still written out, while 0.000001 becomes 1E-6.
  if (d.Exponent >= -5 && d.Exponent < Digits) return Fixed(d, 0);
  return Scientific(d);
}

/// The value as the binary format stores a value of type Type.
long double Stored(long double Value, TValueType Type) {
  // A value too large for the narrower type turns into infinity here, which the callers catch with
  // a finiteness test.
  if (Type == vaSingle) return static_cast<float>(Value);
  if (Type == vaDouble || Type == vaDate) return static_cast<double>(Value);
  return Value;
}

}  // namespace

String FormatFormFloat(long double Value, TValueType Type) {
  const bool general = Type == vaSingle || Type == vaDate;
  const String suffix = Type == vaSingle ? L"s" : Type == vaDate ? L"d" : L"";
  // Text without a suffix reads back as an extended value, double values included.
  const TValueType readAs = general ? Type : vaExtended;
  // The comparison below needs the narrowed value: a single read back would never equal an
  // extended 0.1.
  const long double target = Stored(Value, Type);
  CheckFinite(target);
  // Stops at the first digit count that survives the round trip. The double nearest to 0.1, read
  // back as extended, needs 20 digits, hence more than 18 decimals, and ends in scientific
  // notation.
  for (int digits = general ? 15 : 16; digits <= kMaxFloatDigits; ++digits) {
    String text = general ? GeneralText(target, digits) : ExtendedText(target, digits);
    long double back = 0;
    // Zero and negative zero compare equal, so the sign is compared separately.
    if (ReadFormFloat(std::string(text.begin(), text.end()), readAs, back) && back == target &&
        std::signbit(back) == std::signbit(target))
      return text + suffix;
  }
  throw EWriteError(L"Floating point value cannot be written exactly");
}

// Value is left unchanged when the result is false.
bool ReadFormFloat(const std::string& Digits, TValueType Type, long double& Value) {
  long double v = std::strtold(Digits.c_str(), nullptr);
  if (!std::isfinite(v) || !std::isfinite(Stored(v, Type))) return false;
  Value = Stored(v, Type);
  return true;
}

bool IsFormIdentStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c >= 0x80;
}

bool IsFormIdentChar(wchar_t c) { return IsFormIdentStart(c) || (c >= L'0' && c <= L'9'); }

bool IsFormIdent(std::wstring_view Name, bool Dotted) {
  if (HasLoneSurrogate(Name)) return false;
  // True where a part has to begin. Still being true at the end means an empty name or a trailing
  // dot, and both are refused.
  bool partStart = true;
  for (wchar_t c : Name) {
    if (partStart) {
      if (!IsFormIdentStart(c)) return false;
      partStart = false;
    } else if (c == L'.' && Dotted) {
      partStart = true;
    } else if (!IsFormIdentChar(c)) {
      return false;
    }
  }
  return !partStart;
}

bool IsFormPropertyName(std::wstring_view Name) {
  static const wchar_t* const kKeywords[] = {L"END", L"OBJECT", L"INHERITED", L"INLINE"};
  if (!IsFormIdent(Name, true)) return false;
  String upper = UpperCase(String(Name));
  // Compares the whole name, so End is refused but End.Size is not: the text reader takes a dotted
  // name as one token.
  return std::none_of(std::begin(kKeywords), std::end(kKeywords),
                      [&](const wchar_t* k) { return upper == k; });
}

}  // namespace kwlog::vcl
