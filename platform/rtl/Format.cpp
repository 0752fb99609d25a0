/*
 * Expands a pattern into text in one left-to-right pass. Plain characters are copied to the
 * output; a percent sign hands control to a directive parser, which reads index, width and
 * precision, fetches the argument, converts it to text and pads it. These steps share the pattern
 * position and the argument cursor, so the order in which they read decides which argument each
 * receives. A malformed directive or unsuitable argument ends the pass with EConvertError.
 */
#include "platform/rtl/Format.h"

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

namespace kwlog::vcl {

namespace {

// Distinct from an explicit 0: "%.0f" asks for no decimals, while "%f" falls back to two.
constexpr int kNone = -1;

// Walks one pattern, consuming arguments as its directives ask for them.
class TFormatter {
 public:
  TFormatter(const String& pattern, std::initializer_list<TVarRec> args)
      : FPattern(pattern), FArgs(args) {}

  String Run() {
    for (FPos = 0; FPos < FPattern.size();) {
      wchar_t c = FPattern[FPos++];
      if (c != L'%')
        FOut += c;
      else
        Directive();
    }
    return FOut;
  }

 private:
  // Calls Format again, but with the offending pattern as an argument to a fixed, valid one, so
  // the error path cannot recurse further.
  [[noreturn]] void Invalid() const {
    throw EConvertError(Format(L"Format '%s' invalid or incompatible with argument", {FPattern}));
  }

  wchar_t Peek() const { return FPos < FPattern.size() ? FPattern[FPos] : L'\0'; }

  const TVarRec& Next() {
    if (FNext >= FArgs.size())
      throw EConvertError(Format(L"No argument for format '%s'", {FPattern}));
    return FArgs.begin()[FNext++];
  }

  // Digits or "*" (an integer argument); kNone when neither is there.
  int Number() {
    if (Peek() == L'*') {
      ++FPos;
      const TVarRec& a = Next();
      if (!a.IsInteger()) Invalid();
      return static_cast<int>(a.Int());
    }
    if (Peek() < L'0' || Peek() > L'9') return kNone;
    int n = 0;
    while (Peek() >= L'0' && Peek() <= L'9') {
      n = n * 10 + (FPattern[FPos++] - L'0');
      // Checked after each digit, so n never exceeds 1000009 and the multiplication cannot
      // overflow int.
      if (n > 100000) Invalid();
    }
    return n;
  }

  void Directive() {
    if (Peek() == L'%') {
      ++FPos;
      FOut += L'%';
      return;
    }
    // This number is an index if a colon follows, otherwise already the width.
    int width = Number();
    if (Peek() == L':') {
      ++FPos;
      if (width < 0) Invalid();
      // Later directives continue from here: after "%1:s", a plain "%s" takes argument 2.
      FNext = static_cast<size_t>(width);
      width = kNone;
    }
    bool left = false;
    if (width == kNone && Peek() == L'-') {
      ++FPos;
      left = true;
    }
    if (width == kNone) width = Number();
    int precision = kNone;
    if (Peek() == L'.') {
      ++FPos;
      precision = Number();
      if (precision == kNone) Invalid();
    }
    // Stops a pattern such as "%5", which ends before its type letter.
    if (FPos >= FPattern.size()) Invalid();
    // Any "*" has been consumed by now, so "%*.*f" takes width, precision, then value.
    String text = Convert(FPattern[FPos++], precision);
    Pad(text, width, left);
  }

  void Pad(const String& text, int width, bool left) {
    size_t fill = width > static_cast<int>(text.size()) ? width - text.size() : 0;
    if (!left) FOut.append(fill, L' ');
    FOut += text;
    if (left) FOut.append(fill, L' ');
  }

  String Convert(wchar_t type, int precision) {
    // Setting bit 0x20 lower-cases ASCII letters, so "%D" works like "%d".
    switch (type | 0x20) {
      case L'd':
        return Decimal(Next(), precision, false);
      case L'u':
        return Decimal(Next(), precision, true);
      case L'x':
        return Hex(Next(), precision);
      case L'e':
        return Float(TFloatFormat::ffExponent, precision == kNone ? 15 : precision, 3);
      case L'f':
        return FloatToFixed(NextDouble(), precision == kNone ? 2 : precision);
      case L'g':
        return Float(TFloatFormat::ffGeneral, precision == kNone ? 15 : precision, 3);
      case L'n':
        return Float(TFloatFormat::ffNumber, 18, precision == kNone ? 2 : precision);
      case L'm':
        return Float(TFloatFormat::ffCurrency, 18,
                     precision == kNone ? FormatSettings().CurrencyDecimals : precision);
      case L'p':
        return PointerText(Next());
      case L's':
        return Text(Next(), precision);
      default:
        Invalid();
    }
  }

  static String ZeroPadded(String digits, int precision) {
    if (precision > static_cast<int>(digits.size()))
      digits.insert(0, static_cast<size_t>(precision) - digits.size(), L'0');
    return digits;
  }

  String Decimal(const TVarRec& a, int precision, bool asUnsigned) {
    if (!a.IsInteger()) Invalid();
    std::int64_t v = a.Int();
    bool unsignedKind = a.Kind() == TVarRec::TKind::vtUInt64;
    if (asUnsigned || unsignedKind) {
      // Only 32 bits are kept for vtInt, so -1 prints as 4294967295 under "%u" instead of being
      // sign-extended to 64 bits.
      std::uint64_t u = a.Kind() == TVarRec::TKind::vtInt ? static_cast<std::uint32_t>(v)
                                                          : static_cast<std::uint64_t>(v);
      return ZeroPadded(std::to_wstring(u), precision);
    }
    // Negating in unsigned arithmetic also copes with the lowest int64 value, whose magnitude
    // int64 cannot hold. Zeros go after the sign: -5 with precision 3 gives "-005".
    std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
    return (v < 0 ? L"-" : L"") + ZeroPadded(std::to_wstring(magnitude), precision);
  }

  String Hex(const TVarRec& a, int precision) {
    if (!a.IsInteger()) Invalid();
    std::uint64_t u = a.Kind() == TVarRec::TKind::vtInt ? static_cast<std::uint32_t>(a.Int())
                                                        : static_cast<std::uint64_t>(a.Int());
    return IntToHex(u, precision);
  }

  double NextDouble() {
    const TVarRec& a = Next();
    if (a.Kind() != TVarRec::TKind::vtDouble) Invalid();
    return a.Double();
  }

  String Float(TFloatFormat format, int precision, int digits) {
    return FloatToStrF(NextDouble(), format, precision, digits);
  }

  String PointerText(const TVarRec& a) {
    if (a.Kind() != TVarRec::TKind::vtPointer) Invalid();
    return IntToHex(reinterpret_cast<std::uintptr_t>(a.Ptr()), sizeof(void*) * 2);
  }

  String Text(const TVarRec& a, int precision) {
    String s;
    if (a.Kind() == TVarRec::TKind::vtString)
      s = String(a.Text());
    else if (a.Kind() == TVarRec::TKind::vtChar)
      s = String(1, a.Char());
    else
      Invalid();
    // Precision can only shorten text: "%.3s" turns "abcdef" into "abc".
    if (precision != kNone && precision < static_cast<int>(s.size()))
      s.resize(static_cast<size_t>(precision));
    return s;
  }

  // Refers to the caller's string, and FArgs to the caller's argument array, so the formatter must
  // not outlive the call that made it.
  const String& FPattern;
  std::initializer_list<TVarRec> FArgs;
  size_t FPos = 0;
  size_t FNext = 0;
  String FOut;
};

}  // namespace

String Format(const String& pattern, std::initializer_list<TVarRec> args) {
  return TFormatter(pattern, args).Run();
}

}  // namespace kwlog::vcl
