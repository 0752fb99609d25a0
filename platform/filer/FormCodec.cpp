#include "platform/filer/FormCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog::vcl {

static_assert(std::numeric_limits<long double>::digits == 64,
              "form files store floats as 80-bit extended values");

namespace {

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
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

TDecimal Decompose(long double Value, int Digits) {
  char buf[64];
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
    frac = std::string(-intDigits, '0') + d.Digits;
  } else {
    std::string digits = d.Digits;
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
  if (size > 0x7FFFFFFF) throw EReadError(L"Form too large");
  std::string data(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!data.empty()) Stream->ReadBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  return data;
}

String DecodeFormBytes(std::string_view Bytes) {
  if (std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return (c & 0x80) == 0; }))
    return String(Bytes.begin(), Bytes.end());
  return IsUtf8(Bytes) ? FromUtf8(Bytes) : FromAnsi(Bytes);
}

std::string ExtendedToBytes(long double Value) {
  char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &Value, sizeof Value);
  return std::string(bytes, 10);
}

long double ExtendedFromBytes(std::string_view Bytes) {
  long double v = 0;
  std::memset(&v, 0, sizeof v);
  std::memcpy(&v, Bytes.data(), 10);
  return v;
}

TValueType StringValueType(const String& S) {
  if (!std::all_of(S.begin(), S.end(), [](wchar_t c) { return c < 0x80; })) return vaUTF8String;
  return S.size() <= 255 ? vaString : vaLString;
}

String FormatFormFloat(long double Value) {
  CheckFinite(Value);
  if (Value == 0) return L"0.000000000000000000";
  TDecimal d = Decompose(Value, 16);
  int decimals = static_cast<int>(d.Digits.size()) - (d.Exponent + 1);
  if (d.Exponent < 16 && decimals <= 18) return Fixed(d, 18);
  return Scientific(d);
}

String FormatGeneralFloat(long double Value, int Digits) {
  CheckFinite(Value);
  if (Value == 0) return L"0";
  TDecimal d = Decompose(Value, Digits);
  if (d.Exponent >= -5 && d.Exponent < Digits) return Fixed(d, 0);
  return Scientific(d);
}

}  // namespace kwlog::vcl
