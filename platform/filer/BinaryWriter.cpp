// The binary form format ("TPF0"): writing the form tree.
#include <cstring>

#include "platform/filer/FormCodec.h"
#include "platform/filer/FormTree.h"

namespace kwlog::vcl {

namespace {

// Writes a form tree as one byte string in the layout that the binary parser reads. Write puts the
// signature, then Object, Properties and Value recurse through the tree and append to FOut,
// closing each open-ended list with a zero byte. FLine follows the object or property being
// written, so that Fail can name its source line from any depth. Integers and strings are encoded
// by their content, not by the exact type stored in the tree.
class TBinaryWriter {
 public:
  std::string Write(const TFormObject& Root) {
    FOut = "TPF0";
    Object(Root);
    return std::move(FOut);
  }

 private:
  // The argument's type decides how many bytes go out, so the casts at the calls are part of the
  // format.
  template <class I>
  void Fixed(I Value) {
    FOut.append(reinterpret_cast<const char*>(&Value), sizeof(I));
  }
  void Byte(std::uint8_t Value) { FOut.push_back(static_cast<char>(Value)); }
  /// Refuses the part being written, naming the text line it came from.
  [[noreturn]] void Fail(const String& Message) const { throw EFormWriteError(Message, FLine); }
  void ShortString(const String& S) {
    if (HasLoneSurrogate(S)) Fail(L"Name with a lone surrogate: " + ShownText(S, L"'"));
    std::string bytes = ToUtf8(S);
    // The limit counts UTF-8 bytes, since the length is a single byte: 200 characters of two bytes
    // each make 400 and are refused.
    if (bytes.size() > 255) Fail(L"Name too long for a form file: " + ShownText(S, L"'"));
    Byte(static_cast<std::uint8_t>(bytes.size()));
    FOut += bytes;
  }
  void Length32(std::size_t Size) {
    if (Size > 0x7FFFFFFF) Fail(L"Value too large for a form file");
    Fixed(static_cast<std::int32_t>(Size));
  }
  // Picks the narrowest type that holds the value: 127 takes vaInt8, 128 takes vaInt16. A tree
  // value marked vaInt32 that holds 5 is therefore written as vaInt8.
  void Integer(std::int64_t V) {
    if (V >= INT8_MIN && V <= INT8_MAX) {
      Byte(vaInt8), Fixed(static_cast<std::int8_t>(V));
    } else if (V >= INT16_MIN && V <= INT16_MAX) {
      Byte(vaInt16), Fixed(static_cast<std::int16_t>(V));
    } else if (V >= INT32_MIN && V <= INT32_MAX) {
      Byte(vaInt32), Fixed(static_cast<std::int32_t>(V));
    } else {
      Byte(vaInt64), Fixed(V);
    }
  }
  void Str(const String& S) {
    TValueType type = StringValueType(S);
    Byte(type);
    if (type == vaWString) {
      // The length counts 16-bit units, not bytes; the reader doubles it.
      Length32(S.size());
      for (wchar_t c : S) Fixed(static_cast<std::uint16_t>(c));
      return;
    }
    std::string bytes = ToUtf8(S);
    // vaString has a one-byte length, so StringValueType must choose it only for text of at most
    // 255 UTF-8 bytes.
    if (type == vaString)
      Byte(static_cast<std::uint8_t>(bytes.size()));
    else
      Length32(bytes.size());
    FOut += bytes;
  }
  void Object(const TFormObject& O) {
    FLine = O.Line;
    // A class name of 240 bytes or more starts with a byte that reads as the flags
    // prefix, so such an object always gets the prefix, even without flags.
    if (O.Flags || ToUtf8(O.ClassName).size() >= 0xF0) {
      Byte(0xF0 | O.Flags);
      // The position is written exactly when its flag is set, because the reader expects an
      // integer there only then.
      if (O.Flags & ffChildPos) Integer(O.Position);
    }
    ShortString(O.ClassName);
    ShortString(O.Name);
    Properties(O.Properties);
    for (const TFormObject& c : O.Children) Object(c);
    Byte(0);
  }
  void Properties(const std::vector<TFormProperty>& Props) {
    for (const TFormProperty& p : Props) {
      FLine = p.Line;
      ShortString(p.Name);
      Value(p.Value);
    }
    // This zero stands where the next name's length would be, so a property with an empty name
    // would end the list early for the reader.
    Byte(0);
  }
  void Value(const TFormValue& V) {
    switch (V.Type) {
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        Integer(V.Int);
        break;
      case vaCurrency:
        Byte(vaCurrency), Fixed(V.Int);
        break;
      case vaExtended:
        Byte(vaExtended), FOut += ExtendedToBytes(V.Float);
        break;
      case vaSingle:
        Byte(vaSingle), Fixed(static_cast<float>(V.Float));
        break;
      case vaDouble:
      case vaDate:
        Byte(V.Type), Fixed(static_cast<double>(V.Float));
        break;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String:
        Str(V.Str);
        break;
      case vaIdent:
        Byte(vaIdent), ShortString(V.Str);
        break;
      case vaBinary:
        Byte(vaBinary), Length32(V.Bytes.size());
        FOut.append(V.Bytes.begin(), V.Bytes.end());
        break;
      case vaSet:
        Byte(vaSet);
        for (const String& s : V.Idents) ShortString(s);
        // An empty name ends the set.
        Byte(0);
        break;
      case vaList:
        Byte(vaList);
        for (const TFormValue& item : V.Items) {
          // A null byte ends a list, so a Null item could not be read back.
          if (item.Type == vaNull) Fail(L"Null cannot be stored in a list");
          Value(item);
        }
        Byte(vaNull);
        break;
      case vaCollection:
        Byte(vaCollection);
        for (const TFormItem& item : V.Collection) {
          if (item.HasOrder) Integer(item.Order);
          Byte(vaList);
          Properties(item.Properties);
        }
        Byte(vaNull);
        break;
      default:
        // Null, False, True and Nil consist of the type byte alone.
        Byte(V.Type);
    }
  }

  std::string FOut;
  int FLine = 0;
};

}  // namespace

// A line of 0 or less means no known source line and is left out of the message; FDetail keeps the
// text without the line in either case.
EFormWriteError::EFormWriteError(const String& Detail, int Line)
    : EWriteError(Line > 0 ? Detail + L" on line " + IntToStr(Line) : Detail),
      FLine(Line),
      FDetail(Detail) {}

std::string WriteBinaryForm(const TFormObject& Root) { return TBinaryWriter().Write(Root); }

}  // namespace kwlog::vcl
