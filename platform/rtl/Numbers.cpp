/*
 * Converts doubles and integers to and from text with the separators and currency patterns of
 * FormatSettings. On the way out, a finite double is split once into decimal digits and an
 * exponent, and rounding and layout then work on those digits instead of on binary arithmetic. The
 * layout helpers pad with zeros where digits run out, and they round before choosing the sign, so
 * a value that rounds to zero shows no minus. On the way in, integers are accumulated under a
 * range check, and floats are first rewritten in C form for strtod. The Try functions report
 * failure, while their counterparts raise EConvertError.
 */
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

namespace kwlog::vcl {

namespace {

// A finite double as decimal digits: value = 0.Digits * 10^Exponent; Digits empty for 0.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

// Seventeen significant digits identify a double; the platform's decimal rounding (half
// away from zero) is then applied to these digits.
TDecimal Decompose(double v) {
  TDecimal d;
  d.Negative = std::signbit(v);
  // Zero keeps Digits empty, which later code tests for; Negative may still be set for -0.0.
  if (v == 0) return d;
  char buf[64];
  // Precision 16 puts sixteen digits after the point, seventeen in all.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
  std::string s(buf, r.ptr);
  size_t e = s.find('e');
  d.Digits = s.substr(0, 1) + s.substr(2, e - 2);
  // The point moves in front of the first digit, so the exponent grows by one: 12.5 prints as
  // 1.25...e+01 and becomes Digits "125..." with Exponent 2.
  d.Exponent = std::atoi(s.c_str() + e + 1) + 1;
  return d;
}

void StripTrailingZeros(TDecimal& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  if (d.Digits.empty()) d.Exponent = 0;
}

// Keeps `count` significant digits, rounding half away from zero.
void RoundDigits(TDecimal& d, int count) {
  // A negative count leaves the digits alone; FixedDigits clears them itself in that case.
  if (count < 0 || static_cast<int>(d.Digits.size()) <= count) return;
  // Only the first dropped digit decides, and a carry then runs left through the nines.
  bool up = d.Digits[static_cast<size_t>(count)] >= '5';
  d.Digits.resize(static_cast<size_t>(count));
  for (int i = count - 1; up && i >= 0; --i) {
    if (d.Digits[static_cast<size_t>(i)] == '9') {
      d.Digits[static_cast<size_t>(i)] = '0';
    } else {
      ++d.Digits[static_cast<size_t>(i)];
      up = false;
    }
  }
  // A carry past the first digit adds a place: 0.996 kept to two digits turns "99" into "00", then
  // "100" with Exponent 1, which is 1. With count 0, 0.7 becomes 1 the same way.
  if (up) {
    d.Digits.insert(d.Digits.begin(), '1');
    ++d.Exponent;
  }
  StripTrailingZeros(d);
}

String Special(double v) {
  if (std::isnan(v)) return L"NAN";
  return v < 0 ? L"-INF" : L"INF";
}

// Positions before or after the stored digits read as zero, which supplies both the zeros after
// the point in 0.05 and the padding at the end.
wchar_t DigitAt(const TDecimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.Digits.size()) ? static_cast<wchar_t>(d.Digits[i]) : L'0';
}

String ExponentText(int exponent, int minDigits, bool plusSign) {
  String digits = std::to_wstring(std::abs(exponent));
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, minDigits - digits.size(), L'0');
  String sign = exponent < 0 ? L"-" : (plusSign ? L"+" : L"");
  return L"E" + sign + digits;
}

String Sign(const TDecimal& d) { return d.Negative && !d.Digits.empty() ? L"-" : L""; }

String Scientific(TDecimal d, int precision, int minExp, bool fixedCount, bool plusSign) {
  RoundDigits(d, precision);
  // Zero has Exponent 0; setting 1 makes the printed exponent 0 instead of -1.
  if (d.Digits.empty()) d.Exponent = 1;
  String out = Sign(d) + String(1, DigitAt(d, 0));
  // With fixedCount the mantissa is padded to the full precision; otherwise it ends at its last
  // nonzero digit.
  int decimals = fixedCount ? precision - 1 : static_cast<int>(d.Digits.size()) - 1;
  if (decimals > 0) out += FormatSettings().DecimalSeparator;
  for (int i = 1; i <= decimals; ++i) out += DigitAt(d, i);
  return out + ExponentText(d.Exponent - 1, minExp, plusSign);
}

String Grouped(const String& integer, bool group) {
  if (!group) return integer;
  String out;
  for (size_t i = 0; i < integer.size(); ++i) {
    // A separator goes before a digit when a multiple of three digits remains: in "1234567" at i =
    // 1 (six left) and i = 4 (three left), giving 1,234,567 with a comma.
    if (i > 0 && (integer.size() - i) % 3 == 0) out += FormatSettings().ThousandSeparator;
    out += integer[i];
  }
  return out;
}

// Unsigned fixed-point text of |d| with `decimals` decimals.
String FixedDigits(TDecimal& d, int decimals, bool group) {
  // Exponent counts the integer digits, so the sum is how many digits to keep: 12.375 with two
  // decimals keeps 2 + 2 digits, and "12375" becomes "1238", or 12.38.
  RoundDigits(d, d.Exponent + decimals);
  // A negative sum means the value is below a tenth of the last decimal place, such as 0.001 with
  // one decimal, so it shows as zero.
  if (d.Exponent + decimals < 0) d.Digits.clear();
  String integer;
  for (int i = 0; i < d.Exponent; ++i) integer += DigitAt(d, i);
  if (integer.empty()) integer = L"0";
  String out = Grouped(integer, group);
  if (decimals > 0) out += FormatSettings().DecimalSeparator;
  for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.Exponent + i);
  return out;
}

String SignedFixed(TDecimal d, int decimals, bool group) {
  // FixedDigits rounds d in place and must run before Sign, or -0.001 with two decimals would show
  // as "-0.00".
  String digits = FixedDigits(d, decimals, group);
  return Sign(d) + digits;
}

String General(TDecimal d, int precision, int minExp) {
  RoundDigits(d, precision);
  if (d.Digits.empty()) return L"0";
  // The exponent is tested after rounding, since a carry can raise it. 0.0001 has Exponent -3 and
  // stays fixed; 0.00001 has -4 and becomes "1E-5".
  bool fixed = d.Exponent <= precision && d.Exponent >= -3;
  if (!fixed) return Scientific(d, precision, minExp, false, false);
  return SignedFixed(d, std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent), false);
}

String Currency(TDecimal d, int decimals) {
  const TFormatSettings& fs = FormatSettings();
  bool negative = d.Negative;
  String n = FixedDigits(d, decimals, true);
  // An amount that rounded to zero takes the positive pattern, so it gets no minus or parentheses.
  if (d.Digits.empty()) negative = false;
  const String& c = fs.CurrencyString;
  if (!negative) {
    static const wchar_t* const kPositive[] = {L"%1:s%0:s", L"%0:s%1:s", L"%1:s %0:s",
                                               L"%0:s %1:s"};
    // In these patterns argument 0 is the number and 1 the currency string; the mask keeps the
    // index within the table.
    return Format(kPositive[fs.CurrencyFormat & 3], {n, c});
  }
  static const wchar_t* const kNegative[] = {
      L"(%1:s%0:s)", L"-%1:s%0:s",  L"%1:s-%0:s",   L"%1:s%0:s-",  L"(%0:s%1:s)", L"-%0:s%1:s",
      L"%0:s-%1:s",  L"%0:s%1:s-",  L"-%0:s %1:s",  L"-%1:s %0:s", L"%0:s %1:s-", L"%1:s %0:s-",
      L"%1:s -%0:s", L"%0:s- %1:s", L"(%1:s %0:s)", L"(%0:s %1:s)"};
  return Format(kNegative[fs.NegCurrFormat & 15], {n, c});
}

// Parses leading blanks, a sign, an optional hexadecimal prefix and digits up to the very end, so
// a trailing blank is refused. The sign comes before the prefix: "-$10" is -16. On failure value
// is left unchanged.
bool ParseInt(const String& text, std::int64_t& value, int bits) {
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  int base = 10;
  if (i < text.size() && (text[i] == L'$' || text[i] == L'x' || text[i] == L'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == L'0' &&
             (text[i + 1] == L'x' || text[i + 1] == L'X')) {
    base = 16;
    i += 2;
  }
  // Refuses text with nothing after the blanks, sign or prefix, such as "-" or "$".
  if (i >= text.size()) return false;
  unsigned long long acc = 0;
  // Decimal text is held to the signed range, whose negative side reaches one further; hexadecimal
  // may fill every bit of the width.
  unsigned long long limit =
      base == 16 ? (bits == 64 ? ~0ULL : 0xFFFFFFFFULL) : (1ULL << (bits - 1)) - (negative ? 0 : 1);
  for (; i < text.size(); ++i) {
    wchar_t c = text[i];
    int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                : c >= L'a' && c <= L'f' ? c - L'a' + 10
                : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                         : 99;
    if (digit >= base) return false;
    // Checks before multiplying, so acc cannot wrap. For 2147483648 in 32 bits, acc is 214748364
    // at the last digit and the bound is (2147483647 - 8) / 10 = 214748363, so it is refused; with
    // a minus the limit is one higher and it passes.
    if (acc > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) return false;
    acc = acc * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  unsigned long long u = negative ? 0ULL - acc : acc;
  // A 32-bit hexadecimal value is read as a bit pattern and sign-extended, so "$FFFFFFFF" gives
  // -1.
  value = base == 16 && bits == 32 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(u))
                                   : static_cast<std::int64_t>(u);
  return true;
}

// The text in the C form ("-12.5e3") when it is a number in the locale's form.
bool CanonicalFloat(const String& text, std::string& out) {
  String t = Trim(text);
  size_t i = 0, mantissaDigits = 0;
  if (i < t.size() && (t[i] == L'-' || t[i] == L'+')) out += static_cast<char>(t[i++]);
  for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i, ++mantissaDigits)
    out += static_cast<char>(t[i]);
  if (i < t.size() && t[i] == FormatSettings().DecimalSeparator) {
    out += '.';
    for (++i; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i, ++mantissaDigits)
      out += static_cast<char>(t[i]);
  }
  // Digits on one side of the separator are enough: ".5" and "5." pass where the point is the
  // separator, but a lone "." does not.
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
    out += 'e';
    ++i;
    if (i < t.size() && (t[i] == L'-' || t[i] == L'+')) out += static_cast<char>(t[i++]);
    size_t start = i;
    for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) out += static_cast<char>(t[i]);
    if (i == start) return false;
  }
  // Leftover text, thousand separators included, makes the whole text invalid.
  return i == t.size();
}

}  // namespace

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  if (!std::isfinite(value)) return Special(value);
  precision = std::clamp(precision, 1, 18);
  TDecimal d = Decompose(value);
  StripTrailingZeros(d);
  // Exponent is the number of integer digits here. 1234567 with precision 6 has seven, so ffFixed
  // gives "1.23457E+006" where the point is the separator.
  bool tooLong = d.Exponent > precision;
  switch (format) {
    case TFloatFormat::ffGeneral:
      return General(d, precision, digits);
    case TFloatFormat::ffExponent:
      return Scientific(d, precision, digits, true, true);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
      if (tooLong) return Scientific(d, precision, 3, false, true);
      return SignedFixed(d, digits, format == TFloatFormat::ffNumber);
    case TFloatFormat::ffCurrency:
      if (tooLong) return Scientific(d, precision, 3, false, true);
      return Currency(d, digits);
  }
  return {};
}

String FloatToFixed(double value, int digits) {
  if (!std::isfinite(value)) return Special(value);
  TDecimal d = Decompose(value);
  StripTrailingZeros(d);
  return SignedFixed(d, digits, false);
}

String FloatToStr(double value) { return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0); }

bool TryStrToFloat(const String& text, double& value) {
  std::string c;
  if (!CanonicalFloat(text, c)) return false;
  char* end = nullptr;
  double v = std::strtod(c.c_str(), &end);
  // An overflowing number such as "1e999" is refused, and value keeps its old content.
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const String& text) {
  double v = 0;
  if (!TryStrToFloat(text, v))
    throw EConvertError(Format(L"'%s' is not a valid floating point value", {text}));
  return v;
}

bool TryStrToInt64(const String& text, std::int64_t& value) { return ParseInt(text, value, 64); }

std::int64_t StrToInt64(const String& text) {
  std::int64_t v = 0;
  if (!ParseInt(text, v, 64))
    throw EConvertError(Format(L"'%s' is not a valid integer value", {text}));
  return v;
}

int StrToInt(const String& text) {
  std::int64_t v = 0;
  if (!ParseInt(text, v, 32))
    throw EConvertError(Format(L"'%s' is not a valid integer value", {text}));
  // ParseInt has already limited the value to 32 bits, so the cast loses nothing.
  return static_cast<int>(v);
}

int StrToIntDef(const String& text, int defaultValue) {
  std::int64_t v = 0;
  return ParseInt(text, v, 32) ? static_cast<int>(v) : defaultValue;
}

}  // namespace kwlog::vcl
