// Number to text and text to number conversions by the rules of the user's locale.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// The platform's float formats: shortest general form, scientific, fixed-point,
/// fixed-point with thousand separators, and money in the locale's currency format.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

/// General format with up to 15 significant digits and the locale's decimal separator;
/// fixed-point notation unless the value needs more than 15 integer digits or is below
/// 0.0001 ("1E20", "1E-5"). NaN and infinities give "NAN", "INF", "-INF".
String FloatToStr(double value);
/// precision: significant digits (ffGeneral, ffExponent) or the most integer digits before
/// fixed-point formats switch to scientific; digits: decimals (ffFixed, ffNumber,
/// ffCurrency) or the minimum exponent digits (ffGeneral, ffExponent).
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
/// Fixed-point notation with `digits` decimals for every finite value, however large
/// (seventeen significant digits, zeros after them), with the locale's decimal separator and
/// no thousand separators; the "%f" of Format.
String FloatToFixed(double value, int digits);

/// Parses blanks, sign, digits, the locale's decimal separator and an exponent; raises
/// EConvertError "'text' is not a valid floating point value" for anything else.
double StrToFloat(const String& text);
bool TryStrToFloat(const String& text, double& value);
/// Decimal, or hexadecimal with a "$" or "0x" prefix; raises EConvertError
/// "'text' is not a valid integer value" for text that is not a 32-bit integer.
int StrToInt(const String& text);
int StrToIntDef(const String& text, int defaultValue);
std::int64_t StrToInt64(const String& text);
bool TryStrToInt64(const String& text, std::int64_t& value);

}  // namespace kwlog::vcl
