// Writing the form tree as form-file text, as the platform lays it out.
#include "platform/filer/FormCodec.h"
#include "platform/filer/FormTree.h"

namespace kwlog::vcl {

namespace {

/// Strings longer than this are split into "+"-joined pieces on lines of their own.
constexpr std::size_t kLineLength = 64;
/// Bytes of binary data per line.
constexpr std::size_t kBytesPerLine = 32;

// Walks the tree depth first and appends all text to FOut. Level counts two-space indents.
// Property and Value leave the output right after their last character, so the caller adds the
// line break; Object ends its own lines.
class TTextWriter {
 public:
  std::string Write(const TFormObject& Root) {
    Object(Root, 0);
    // Moves the text out, so a writer serves for one Write; WriteTextForm makes a new one per
    // call.
    return std::move(FOut);
  }

 private:
  void Put(std::string_view s) { FOut += s; }
  // Narrows each character to one byte, so it suits ASCII text only; names go through Name, which
  // encodes them as UTF-8.
  void Put(const String& s) {
    for (wchar_t c : s) FOut.push_back(static_cast<char>(c));
  }
  void Indent(int Level) { FOut.append(static_cast<std::size_t>(Level) * 2, ' '); }
  void NewLine(int Level) {
    Put("\r\n");
    Indent(Level);
  }
  /// Names and identifiers are written as they are (UTF-8 beyond ASCII); one that is no
  /// identifier could not be read back.
  void Name(const String& s) {
    if (!IsFormIdent(s, true)) throw EWriteError(L"Invalid name in a form: " + ShownText(s, L"'"));
    FOut += ToUtf8(s);
  }

  void Object(const TFormObject& O, int Level) {
    Indent(Level);
    // Inherited is tested first and wins when both flags are set.
    Put(O.Flags & ffInherited ? "inherited " : O.Flags & ffInline ? "inline " : "object ");
    if (!O.Name.empty()) {
      Name(O.Name);
      Put(": ");
    }
    Name(O.ClassName);
    if (O.Flags & ffChildPos) Put(" [" + std::to_string(O.Position) + "]");
    Put("\r\n");
    for (const TFormProperty& p : O.Properties) {
      Indent(Level + 1);
      Property(p, Level + 1);
      Put("\r\n");
    }
    for (const TFormObject& c : O.Children) Object(c, Level + 1);
    Indent(Level);
    Put("end\r\n");
  }
  void Property(const TFormProperty& P, int Level) {
    if (!IsFormPropertyName(P.Name))
      throw EWriteError(L"Invalid property name in a form: " + ShownText(P.Name, L"'"));
    Name(P.Name);
    Put(" = ");
    Value(P.Value, Level);
  }

  // The four string types share one spelling, as do the integer sizes, so the text does not keep
  // which of them the value had.
  void Value(const TFormValue& V, int Level) {
    switch (V.Type) {
      case vaNull:
        Put("Null");
        break;
      case vaFalse:
        Put("False");
        break;
      case vaTrue:
        Put("True");
        break;
      case vaNil:
        Put("nil");
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        Put(std::to_string(V.Int));
        break;
      case vaExtended:
      case vaDouble:
      case vaSingle:
      case vaDate:
        Put(FormatFormFloat(V.Float, V.Type));
        break;
      case vaCurrency:
        Put(Currency(V.Int) + L"c");
        break;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String:
        Str(V.Str, Level);
        break;
      case vaIdent:
        Name(V.Str);
        break;
      case vaBinary:
        Binary(V.Bytes, Level);
        break;
      case vaSet:
        Set(V.Idents);
        break;
      case vaList:
        List(V.Items, Level);
        break;
      case vaCollection:
        Collection(V.Collection, Level);
        break;
    }
  }
  // Scaled counts ten-thousandths: -12500 gives "-1", then the fraction "2500" trimmed to "25", so
  // "-1.25".
  static String Currency(std::int64_t Scaled) {
    // Negating as unsigned keeps the lowest 64-bit value defined, which has no positive signed
    // counterpart.
    std::uint64_t a = Scaled < 0 ? 0 - static_cast<std::uint64_t>(Scaled) : Scaled;
    std::string s = (Scaled < 0 ? "-" : "") + std::to_string(a / 10000);
    // Adding 10000 keeps leading zeros: a remainder of 500 becomes "10500", then "0500", and ends
    // as "05".
    std::string frac = std::to_string(10000 + a % 10000).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) s += "." + frac;
    return String(s.begin(), s.end());
  }
  void Str(const String& S, int Level) {
    // The loop below would write nothing for an empty string and leave the property without a
    // value.
    if (S.empty()) {
      Put("''");
      return;
    }
    // Exactly 64 characters stay on the property's line; 100 become pieces of 64 and 36, each on a
    // new line, with " +" after the first.
    bool split = S.size() > kLineLength;
    for (std::size_t start = 0; start < S.size(); start += kLineLength) {
      if (start > 0) Put(" +");
      if (split) NewLine(Level + 1);
      Piece(std::wstring_view(S).substr(start, kLineLength));
    }
  }
  /// Printable ASCII in quotes ('' for a quote), everything else as #code.
  void Piece(std::wstring_view S) {
    bool quoted = false;
    for (wchar_t c : S) {
      bool printable = c >= 32 && c < 127;
      // A quote is written only where printable and coded characters meet, so a, tab, b comes out
      // as 'a'#9'b'.
      if (printable != quoted) {
        FOut.push_back('\'');
        quoted = printable;
      }
      if (!printable) {
        Put("#" + std::to_string(static_cast<unsigned>(c)));
        continue;
      }
      if (c == L'\'') FOut.push_back('\'');
      FOut.push_back(static_cast<char>(c));
    }
    if (quoted) FOut.push_back('\'');
  }
  void Binary(const TBytes& Bytes, int Level) {
    static const char kHex[] = "0123456789ABCDEF";
    Put("{");
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
      // Breaks the line before bytes 0, 32, 64 and so on; empty data stays "{}".
      if (i % kBytesPerLine == 0) NewLine(Level + 1);
      FOut.push_back(kHex[Bytes[i] >> 4]);
      FOut.push_back(kHex[Bytes[i] & 15]);
    }
    Put("}");
  }
  void Set(const std::vector<String>& Idents) {
    Put("[");
    for (std::size_t i = 0; i < Idents.size(); ++i) {
      if (i) Put(", ");
      Name(Idents[i]);
    }
    Put("]");
  }
  // Items are parted by line breaks alone, and the deeper Level indents nested lists further.
  void List(const std::vector<TFormValue>& Items, int Level) {
    Put("(");
    for (const TFormValue& item : Items) {
      NewLine(Level + 1);
      Value(item, Level + 1);
    }
    Put(")");
  }
  void Collection(const std::vector<TFormItem>& Items, int Level) {
    Put("<");
    for (const TFormItem& item : Items) {
      NewLine(Level + 1);
      Put("item");
      // HasOrder tells an explicit order of 0 from no order at all.
      if (item.HasOrder) Put(" [" + std::to_string(item.Order) + "]");
      for (const TFormProperty& p : item.Properties) {
        NewLine(Level + 2);
        Property(p, Level + 2);
      }
      NewLine(Level + 1);
      Put("end");
    }
    // Follows the last "end" directly, giving "end>", or "<>" for an empty collection.
    Put(">");
  }

  std::string FOut;
};

}  // namespace

std::string WriteTextForm(const TFormObject& Root) { return TTextWriter().Write(Root); }

}  // namespace kwlog::vcl
