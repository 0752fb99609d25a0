// Parsing form-file text into the form tree.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/filer/FormCodec.h"
#include "platform/filer/FormTree.h"

namespace kwlog::vcl {

namespace {

enum class TToken { End, Ident, String, Integer, Float, Symbol };

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Returns -1 for anything that is not a hexadecimal digit; the scanning loops use that as their
// stop.
int HexDigit(wchar_t c) {
  if (IsDigit(c)) return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}
bool SameIdent(const String& a, const wchar_t* b) { return UpperCase(a) == UpperCase(b); }

/// A currency text (digits with an optional point and exponent) read exactly as its value
/// times 10000, rounded half away from zero; false outside the signed 64-bit range.
bool ReadCurrency(const std::string& Text, std::int64_t& Scaled) {
  std::size_t i = 0;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
  std::string digits;
  // Starts at 4 for the factor 10000 and loses one for each digit behind the point: 12.345 gives
  // digits 12345 and exponent 1, hence 123450.
  long exponent = 4;
  for (bool point = false;
       i < Text.size() && (std::isdigit(static_cast<unsigned char>(Text[i])) || Text[i] == '.');
       ++i) {
    if (Text[i] == '.') {
      // Zeros before the first other digit are not stored, but behind the point they still lower
      // the exponent: 0.05 gives digit 5 and exponent 2, hence 500.
      point = true;
    } else if (!digits.empty() || Text[i] != '0') {
      digits.push_back(Text[i]);
      if (point) --exponent;
    } else if (point) {
      --exponent;
    }
  }
  // What stopped the loop is the exponent letter, so reading starts one character later. Clamping
  // keeps the sums below within the range of long.
  if (i < Text.size())
    exponent += std::clamp(std::strtol(Text.c_str() + i + 1, nullptr, 10), -1000000L, 1000000L);
  // The negative range reaches one further than the positive one, so the sign decides the limit
  // for the magnitude.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : INT64_MAX;
  const long whole = std::max(0L, static_cast<long>(digits.size()) + std::min(exponent, 0L));
  std::uint64_t v = 0;
  for (long k = 0; k < whole; ++k) {
    unsigned d = static_cast<unsigned>(digits[static_cast<std::size_t>(k)] - '0');
    // Tested before multiplying, so v * 10 + d can neither pass the limit nor wrap around.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Zero skips the loop, which could otherwise run up to a million rounds; any other value soon
  // reaches the limit.
  for (long k = 0; v != 0 && k < exponent; ++k) {
    if (v > limit / 10) return false;
    v *= 10;
  }
  if (static_cast<std::size_t>(whole) < digits.size() &&
      digits[static_cast<std::size_t>(whole)] >= '5') {
    if (v == limit) return false;
    ++v;
  }
  // Negating in unsigned arithmetic also works for a magnitude of 2^63, which has no positive
  // signed counterpart.
  Scaled = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

// A byte-order mark settles the encoding, UTF-8 or little-endian UTF-16, and is dropped. Without
// one the bytes themselves decide. An odd last byte of UTF-16 data is ignored.
String DecodeText(std::string_view Data) {
  if (Data.substr(0, 3) == "\xEF\xBB\xBF") return FromUtf8(Data.substr(3));
  if (Data.substr(0, 2) == "\xFF\xFE") {
    String s;
    for (std::size_t i = 2; i + 1 < Data.size(); i += 2)
      s.push_back(static_cast<wchar_t>(static_cast<std::uint8_t>(Data[i]) |
                                       (static_cast<std::uint8_t>(Data[i + 1]) << 8)));
    return s;
  }
  return DecodeFormBytes(Data);
}

/// Tokenizer and recursive-descent parser of the text format.
class TTextParser {
 public:
  // Loads the first token. From then on each parsing method expects its first token to be current
  // and returns with the token behind its construct current; a new method has to keep to this.
  explicit TTextParser(std::string_view Data) : FText(DecodeText(Data)) { Next(); }

  TFormObject Parse() {
    TFormObject root = Object(0);
    if (FToken != TToken::End) Fail(L"End of file expected");
    return root;
  }

 private:
  // FLine is the line the scanner has reached, which for errors raised by the parser is the line
  // of the current token.
  [[noreturn]] void Fail(const String& Message) const { throw EFormParserError(Message, FLine); }
  [[noreturn]] void Expected(const wchar_t* What) const { Fail(String(What) + L" expected"); }
  // Yields a zero character past the end, so the scanning code can look one or two characters
  // ahead without testing bounds.
  wchar_t At(std::size_t i) const { return i < FText.size() ? FText[i] : L'\0'; }
  bool IsSymbol(wchar_t c) const { return FToken == TToken::Symbol && FSymbol == c; }
  bool IsKeyword(const wchar_t* Word) const {
    return FToken == TToken::Ident && SameIdent(FValue, Word);
  }

  void SkipBlanks() {
    // Control characters count as blanks. Only the line feed raises the line number, so CR LF
    // counts once.
    while (FPos < FText.size() && FText[FPos] <= L' ') {
      if (FText[FPos] == L'\n') ++FLine;
      ++FPos;
    }
  }
  // Scans one token and classifies it by its first character. FValue is cleared each time, whereas
  // FInt, FFloatType and FSymbol keep old contents and mean something only for their own kind of
  // token.
  void Next() {
    SkipBlanks();
    FValue.clear();
    if (FPos >= FText.size()) {
      FToken = TToken::End;
      return;
    }
    wchar_t c = FText[FPos];
    if (IsFormIdentStart(c)) {
      Identifier();
    } else if (c == L'\'' || c == L'#') {
      // A sign belongs to a number only with a digit right behind it; otherwise it becomes a
      // symbol, which StringValue needs for joining strings with a plus.
      StringToken();
    } else if (IsDigit(c) || ((c == L'-' || c == L'+') && IsDigit(At(FPos + 1)))) {
      Number();
    } else if (c == L'$') {
      HexNumber();
    } else {
      // Whatever is left becomes a symbol without complaint; the parser decides whether it fits.
      FToken = TToken::Symbol;
      FSymbol = c;
      ++FPos;
    }
  }
  /// Identifiers include dots between parts: SendTo.EMail, DataModule1.Query1.
  void Identifier() {
    std::size_t start = FPos;
    // A dot is taken in only when another part starts behind it, so in "A." the dot stays behind
    // as a separate token.
    while (IsFormIdentChar(At(FPos)) || (At(FPos) == L'.' && IsFormIdentStart(At(FPos + 1))))
      ++FPos;
    FToken = TToken::Ident;
    FValue = FText.substr(start, FPos - start);
    if (HasLoneSurrogate(FValue)) Fail(L"Invalid identifier " + ShownText(FValue, L"'"));
  }
  // Quoted pieces and character codes that touch form one value: 'a'#13#10'b' is four characters
  // long.
  void StringToken() {
    FToken = TToken::String;
    for (;;) {
      if (At(FPos) == L'\'') {
        ++FPos;
        for (;;) {
          // A quoted piece has to close on its own line; longer texts are continued with a plus,
          // which StringValue handles.
          if (FPos >= FText.size() || FText[FPos] == L'\n' || FText[FPos] == L'\r')
            Fail(L"Unterminated string");
          if (FText[FPos] == L'\'') {
            // A doubled quote stands for one quote character: the first is skipped here and the
            // second is stored below.
            if (At(FPos + 1) != L'\'') break;
            ++FPos;
          }
          FValue.push_back(FText[FPos++]);
        }
        ++FPos;
      } else if (At(FPos) == L'#') {
        ++FPos;
        FValue.push_back(CharCode());
      } else {
        return;
      }
    }
  }
  // Reads the code behind #, decimal or with $ hexadecimal: #65 and #$41 both give A. The result
  // is one UTF-16 unit, so a character beyond 0xFFFF takes two codes.
  wchar_t CharCode() {
    unsigned long code = 0;
    bool hex = At(FPos) == L'$';
    if (hex) ++FPos;
    std::size_t start = FPos;
    for (int d; (d = hex                 ? HexDigit(At(FPos))
                     : IsDigit(At(FPos)) ? At(FPos) - L'0'
                                         : -1) >= 0;
         ++FPos) {
      code = code * (hex ? 16 : 10) + d;
      // Checked after each digit, so a long run of digits cannot overflow code.
      if (code > 0xFFFF) Fail(L"Invalid character code");
    }
    if (FPos == start) Fail(L"Invalid character code");
    return static_cast<wchar_t>(code);
  }
  void Number() {
    std::size_t start = FPos;
    // Steps over the first digit or the sign; Next has made sure that a digit follows a sign.
    ++FPos;
    while (IsDigit(At(FPos))) ++FPos;
    bool isFloat = false;
    if (At(FPos) == L'.' && IsDigit(At(FPos + 1))) {
      isFloat = true;
      for (++FPos; IsDigit(At(FPos));) ++FPos;
    }
    if ((At(FPos) == L'E' || At(FPos) == L'e') &&
        (IsDigit(At(FPos + 1)) ||
         ((At(FPos + 1) == L'-' || At(FPos + 1) == L'+') && IsDigit(At(FPos + 2))))) {
      isFloat = true;
      // Skips the E together with the sign or first digit behind it; the loop below takes the
      // remaining digits.
      FPos += 2;
      while (IsDigit(At(FPos))) ++FPos;
    }
    FValue = FText.substr(start, FPos - start);
    FFloatType = vaExtended;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so S and s are alike. FValue
    // was cut before this point and does not contain the suffix.
    wchar_t suffix = static_cast<wchar_t>(At(FPos) | 0x20);
    if ((suffix == L's' || suffix == L'c' || suffix == L'd') && !IsFormIdentChar(At(FPos + 1))) {
      isFloat = true;
      FFloatType = suffix == L's' ? vaSingle : suffix == L'c' ? vaCurrency : vaDate;
      ++FPos;
    }
    // Refuses a number that runs into letters, such as 12abc, instead of splitting it into two
    // tokens.
    if (IsFormIdentChar(At(FPos))) Fail(L"Invalid number");
    FToken = isFloat ? TToken::Float : TToken::Integer;
    if (!isFloat) FInt = ParseInteger(FValue, 10);
  }
  void HexNumber() {
    std::size_t start = ++FPos;
    while (HexDigit(At(FPos)) >= 0) ++FPos;
    if (FPos == start || IsFormIdentChar(At(FPos))) Fail(L"Invalid number");
    FToken = TToken::Integer;
    FValue = FText.substr(start, FPos - start);
    FInt = ParseInteger(FValue, 16);
  }
  std::int64_t ParseInteger(const String& Digits, int Base) {
    std::string narrow(Digits.begin(), Digits.end());
    errno = 0;
    char* end = nullptr;
    // Hexadecimal goes through the unsigned conversion so that all 64 bits can be given:
    // $FFFFFFFFFFFFFFFF becomes -1, while a 17th significant digit is out of range.
    long long v = Base == 16 ? static_cast<long long>(std::strtoull(narrow.c_str(), &end, 16))
                             : std::strtoll(narrow.c_str(), &end, 10);
    // errno is cleared above because the conversion sets it on failure but does not reset it on
    // success.
    if (errno == ERANGE || *end) Fail(L"Integer out of range");
    return v;
  }

  String ExpectIdent(const wchar_t* What) {
    if (FToken != TToken::Ident) Expected(What);
    // The copy has to come before Next, which clears FValue.
    String s = FValue;
    Next();
    return s;
  }
  void ExpectSymbol(wchar_t c) {
    if (!IsSymbol(c)) Fail(String(L"'") + c + L"' expected");
    Next();
  }

  /// "[n]" behind an object header or an "item": the child position or the item's order.
  bool Index(std::int64_t& Value) {
    if (!IsSymbol(L'[')) return false;
    Next();
    if (FToken != TToken::Integer) Expected(L"Integer");
    Value = FInt;
    Next();
    ExpectSymbol(L']');
    return true;
  }

  TFormObject Object(int Depth) {
    if (Depth > kMaxFormDepth) Fail(L"Objects nested too deeply");
    TFormObject o;
    // Taken before Next moves on, so the object carries the line of its opening keyword.
    o.Line = FLine;
    if (IsKeyword(L"inherited"))
      o.Flags = ffInherited;
    else if (IsKeyword(L"inline"))
      o.Flags = ffInline;
    else if (!IsKeyword(L"object"))
      Expected(L"'object'");
    Next();
    // Holds the class name only for now: in "object Button1: TButton" the colon shows that Button1
    // was the name, while "object TButton" has a class and no name.
    o.ClassName = ExpectIdent(L"Identifier");
    if (IsSymbol(L':')) {
      Next();
      o.Name = std::move(o.ClassName);
      o.ClassName = ExpectIdent(L"Class name");
    }
    if (Index(o.Position)) o.Flags |= ffChildPos;
    // Properties must precede children: after the first child only another object or "end" is
    // accepted. The end of the text is no identifier either, so an unclosed object fails here
    // instead of looping.
    while (!IsKeyword(L"end")) {
      if (IsKeyword(L"object") || IsKeyword(L"inherited") || IsKeyword(L"inline"))
        o.Children.push_back(Object(Depth + 1));
      else if (!o.Children.empty() || FToken != TToken::Ident)
        Expected(L"'end'");
      else
        o.Properties.push_back(Property(Depth));
    }
    Next();
    return o;
  }
  TFormProperty Property(int Depth) {
    TFormProperty p;
    p.Line = FLine;
    p.Name = ExpectIdent(L"Identifier");
    ExpectSymbol(L'=');
    p.Value = Value(Depth);
    return p;
  }

  TFormValue Value(int Depth) {
    // Depth continues from the enclosing object, so objects, lists and collections add up against
    // one limit. It bounds the recursion of this parser.
    if (Depth > kMaxFormDepth) Fail(L"Values nested too deeply");
    TFormValue v;
    switch (FToken) {
      case TToken::Integer:
        v.Type = IntegerType(FInt);
        v.Int = FInt;
        Next();
        return v;
      case TToken::Float:
        return FloatValue();
      case TToken::String:
        return StringValue();
      case TToken::Ident:
        return IdentValue();
      case TToken::Symbol:
        break;
      case TToken::End:
        Fail(L"Unexpected end of file");
    }
    // Here the token is a symbol, and the opening bracket alone selects the kind of value.
    switch (FSymbol) {
      case L'[':
        return SetValue();
      case L'(':
        return ListValue(Depth);
      case L'<':
        return CollectionValue(Depth);
      case L'{':
        return BinaryValue();
      default:
        Fail(L"Invalid property value");
    }
  }
  // Picks the smallest type that holds the number: 127 is vaInt8, 128 is vaInt16 and 40000 is
  // vaInt32.
  static TValueType IntegerType(std::int64_t v) {
    if (v >= INT8_MIN && v <= INT8_MAX) return vaInt8;
    if (v >= INT16_MIN && v <= INT16_MAX) return vaInt16;
    if (v >= INT32_MIN && v <= INT32_MAX) return vaInt32;
    return vaInt64;
  }
  TFormValue FloatValue() {
    TFormValue v;
    v.Type = FFloatType;
    std::string narrow(FValue.begin(), FValue.end());
    // Currency goes to Int as a scaled integer and bypasses floating point, so no binary rounding
    // creeps in.
    if (v.Type == vaCurrency) {
      if (!ReadCurrency(narrow, v.Int)) Fail(L"Currency value out of range");
    } else if (!ReadFormFloat(narrow, v.Type, v.Float)) {
      Fail(L"Float value out of range");
    }
    Next();
    return v;
  }
  TFormValue StringValue() {
    TFormValue v;
    v.Str = FValue;
    Next();
    while (IsSymbol(L'+')) {
      Next();
      if (FToken != TToken::String) Expected(L"String");
      v.Str += FValue;
      Next();
    }
    // Chosen after joining, since the whole text decides: two ASCII pieces of 200 characters each
    // make one vaLString.
    v.Type = StringValueType(v.Str);
    return v;
  }
  // The reserved words are matched regardless of case and leave Str empty; any other identifier,
  // dotted ones included, is kept as written.
  TFormValue IdentValue() {
    TFormValue v;
    if (SameIdent(FValue, L"False"))
      v.Type = vaFalse;
    else if (SameIdent(FValue, L"True"))
      v.Type = vaTrue;
    else if (SameIdent(FValue, L"nil"))
      v.Type = vaNil;
    else if (SameIdent(FValue, L"Null"))
      v.Type = vaNull;
    else
      v.Type = vaIdent, v.Str = FValue;
    Next();
    return v;
  }
  TFormValue SetValue() {
    TFormValue v;
    v.Type = vaSet;
    Next();
    // An empty set is allowed, but a comma must be followed by another identifier.
    if (!IsSymbol(L']')) {
      v.Idents.push_back(ExpectIdent(L"Identifier"));
      while (IsSymbol(L',')) {
        Next();
        v.Idents.push_back(ExpectIdent(L"Identifier"));
      }
    }
    ExpectSymbol(L']');
    return v;
  }
  TFormValue ListValue(int Depth) {
    TFormValue v;
    v.Type = vaList;
    // List items follow one another without separators. A missing parenthesis ends in the error
    // that Value raises at the end of the text.
    Next();
    while (!IsSymbol(L')')) v.Items.push_back(Value(Depth + 1));
    Next();
    return v;
  }
  TFormValue CollectionValue(int Depth) {
    TFormValue v;
    v.Type = vaCollection;
    Next();
    while (!IsSymbol(L'>')) {
      if (!IsKeyword(L"item")) Expected(L"'item'");
      Next();
      TFormItem item;
      // The order is optional: "item [3]" sets HasOrder and Order 3, plain "item" leaves HasOrder
      // false.
      item.HasOrder = Index(item.Order);
      while (!IsKeyword(L"end")) item.Properties.push_back(Property(Depth + 1));
      Next();
      v.Collection.push_back(std::move(item));
    }
    Next();
    return v;
  }
  /// Hexadecimal digits up to the closing brace, read straight from the text.
  TFormValue BinaryValue() {
    // Works because scanning the brace moved FPos just one character on, so the digits have not
    // been tokenized. Calling Next first would take them for numbers or identifiers.
    TFormValue v;
    v.Type = vaBinary;
    int high = -1;
    for (;; ++FPos) {
      wchar_t c = At(FPos);
      if (c == L'}') break;
      if (c == L'\n') ++FLine;
      // At returns zero past the end, which also counts as a blank here; without the position test
      // an unclosed value would loop forever.
      if (c <= L' ' && FPos < FText.size()) continue;
      int d = HexDigit(c);
      if (d < 0) Fail(L"Invalid binary value");
      // high holds the first digit of a pair, or -1 between pairs, so blanks and line breaks may
      // fall anywhere: 4 and A give 4 * 16 + 10 = 74.
      if (high < 0) {
        high = d;
      } else {
        v.Bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
        high = -1;
      }
    }
    // An odd number of digits leaves half a byte over and is refused.
    if (high >= 0) Fail(L"Invalid binary value");
    ++FPos;
    Next();
    return v;
  }

  String FText;
  std::size_t FPos = 0;
  // Line of FPos, counted from 1. SkipBlanks and BinaryValue, the places that pass over line
  // feeds, must both advance it.
  int FLine = 1;
  TToken FToken = TToken::End;
  wchar_t FSymbol = 0;
  String FValue;
  std::int64_t FInt = 0;
  TValueType FFloatType = vaExtended;
};

}  // namespace

// The base class gets the message with the line number appended, while FDetail keeps the bare text
// for callers that show the line separately.
EFormParserError::EFormParserError(const String& Detail, int Line)
    : EParserError(Detail + L" on line " + IntToStr(Line)), FLine(Line), FDetail(Detail) {}

TFormObject ParseTextForm(std::string_view Data) { return TTextParser(Data).Parse(); }

}  // namespace kwlog::vcl
