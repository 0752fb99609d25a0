// The binary form format ("TPF0"): parsing into the form tree.
#include <cstring>

#include "platform/filer/FormCodec.h"
#include "platform/filer/FormTree.h"

namespace kwlog::vcl {

namespace {

// Turns the bytes of a binary form into a TFormObject tree by recursive descent. Parse checks the
// signature and reads the root, then Object, Properties, Value and Items call one another as the
// data nests. They share one cursor, FPos, which moves forward only in Take, so the bounds check
// for consumed bytes sits in one place. Malformed data ends in Fail, whose message carries the
// cursor's offset. The parser holds a view and copies nothing up front, so the data must outlive
// it.
class TBinaryParser {
 public:
  explicit TBinaryParser(std::string_view Data) : FData(Data) {}

  TFormObject Parse() {
    SkipResourceHeader();
    if (Take(4) != "TPF0") Fail(L"Invalid stream format");
    return Object(0);
  }
  std::size_t Position() const { return FPos; }

 private:
  [[noreturn]] void Fail(const String& Message) const {
    throw EReadError(Message + L" at offset " + IntToStr(static_cast<std::int64_t>(FPos)));
  }
  // Count is compared with what is left instead of adding it to FPos, so a huge length cannot wrap
  // around. On short data the cursor goes to the end first: with 10 bytes, FPos 8 and Count 4, the
  // message says offset 10.
  std::string_view Take(std::size_t Count) {
    if (Count > FData.size() - FPos) {
      FPos = FData.size();
      Fail(L"Stream read error");
    }
    std::string_view s = FData.substr(FPos, Count);
    FPos += Count;
    return s;
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Take(1)[0]); }
  std::uint8_t Peek() {
    if (FPos >= FData.size()) Fail(L"Stream read error");
    return static_cast<std::uint8_t>(FData[FPos]);
  }
  template <class I>
  I Fixed() {
    I v;
    // The bytes are copied because a value may start at any offset, where a direct typed read
    // could be misaligned.
    std::memcpy(&v, Take(sizeof(I)).data(), sizeof(I));
    return v;
  }
  std::size_t Length32() {
    std::int32_t n = Fixed<std::int32_t>();
    // A negative length has to be refused before the cast, which would turn -1 into a huge
    // unsigned count.
    if (n < 0) Fail(L"Invalid length");
    return static_cast<std::size_t>(n);
  }
  String ShortString() { return DecodeFormBytes(Take(Byte())); }
  /// A name that the text format can carry too: an identifier, dotted or not.
  String Ident(const wchar_t* What) {
    String s = ShortString();
    if (!IsFormIdent(s, true)) Fail(String(L"Invalid ") + What + L" " + ShownText(s, L"'"));
    return s;
  }

  /// The 16-bit resource header that older tools put before the signature.
  void SkipResourceHeader() {
    // The signature starts with "T", so a first byte of 0xFF is enough to tell the header from a
    // form without one.
    if (FData.empty() || static_cast<std::uint8_t>(FData[0]) != 0xFF) return;
    Take(3);  // 0xFF, resource type (RT_RCDATA)
    // The resource name is either 0xFF with a two-byte number or text up to a zero byte, which the
    // loop consumes too.
    if (Peek() == 0xFF) {
      Take(3);
    } else {
      while (Byte() != 0) {
      }
    }
    Take(2 + 4);  // memory flags, size
  }

  TFormObject Object(int Depth) {
    if (Depth > kMaxFormDepth) Fail(L"Objects nested too deeply");
    TFormObject o;
    // Peek leaves the byte in place, because without the 1111 high bits it is the length of the
    // class name: 0xF0 is a prefix without flags, 0x07 starts a seven-byte name.
    if ((Peek() & 0xF0) == 0xF0) {
      o.Flags = Byte() & 0x0F;
      // Stepping back one byte makes the reported offset that of the prefix itself.
      if (o.Flags & ~(ffInherited | ffChildPos | ffInline) ||
          (o.Flags & ffInherited && o.Flags & ffInline))
        --FPos, Fail(L"Invalid filer flags " + IntToStr(o.Flags));
      if (o.Flags & ffChildPos) o.Position = Integer(Byte());
    }
    o.ClassName = Ident(L"class name");
    o.Name = ShortString();
    if (!o.Name.empty() && !IsFormIdent(o.Name, true))
      Fail(L"Invalid component name " + ShownText(o.Name, L"'"));
    o.Properties = Properties(Depth);
    while (Peek() != 0) o.Children.push_back(Object(Depth + 1));
    // Takes the zero byte that ends the children; the one that ends the properties was already
    // taken in Properties.
    Take(1);
    return o;
  }
  std::vector<TFormProperty> Properties(int Depth) {
    std::vector<TFormProperty> props;
    // The next byte is the length of a name, so a zero there ends the list and no property can
    // have an empty name.
    while (Peek() != 0) {
      TFormProperty p;
      p.Name = ShortString();
      if (!IsFormPropertyName(p.Name)) Fail(L"Invalid property name " + ShownText(p.Name, L"'"));
      p.Value = Value(Depth);
      props.push_back(std::move(p));
    }
    Take(1);
    return props;
  }
  std::int64_t Integer(std::uint8_t Type) {
    switch (Type) {
      case vaInt8:
        return Fixed<std::int8_t>();
      case vaInt16:
        return Fixed<std::int16_t>();
      case vaInt32:
        return Fixed<std::int32_t>();
      case vaInt64:
        return Fixed<std::int64_t>();
      default:
        Fail(L"Integer value expected");
    }
  }
  TFormValue Value(int Depth) {
    // Lists and collection items pass on a depth one higher, so this limit also bounds recursion
    // that involves no child objects.
    if (Depth > kMaxFormDepth) Fail(L"Values nested too deeply");
    TFormValue v;
    std::uint8_t type = Byte();
    v.Type = static_cast<TValueType>(type);
    switch (type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        v.Int = Integer(type);
        break;
      case vaCurrency:
        // Currency stays a scaled integer in Int, so no digits are lost here: 15000 stands for
        // 1.5.
        v.Int = Fixed<std::int64_t>();
        break;
      case vaExtended:
        v.Float = ExtendedFromBytes(Take(10));
        break;
      case vaSingle:
        v.Float = Fixed<float>();
        break;
      case vaDouble:
      case vaDate:
        v.Float = Fixed<double>();
        break;
      case vaString:
        v.Str = ShortString();
        break;
      case vaIdent:
        v.Str = Ident(L"identifier");
        break;
      case vaLString:
        v.Str = DecodeFormBytes(Take(Length32()));
        break;
      case vaUTF8String:
        v.Str = FromUtf8(Take(Length32()));
        break;
      case vaWString:
        v.Str = WideString(Length32());
        break;
      case vaBinary: {
        std::string_view b = Take(Length32());
        v.Bytes.assign(b.begin(), b.end());
        break;
      }
      case vaSet:
        for (String s = ShortString(); !s.empty(); s = ShortString()) {
          if (!IsFormIdent(s, true)) Fail(L"Invalid set element " + ShownText(s, L"'"));
          v.Idents.push_back(s);
        }
        break;
      case vaList:
        while (Peek() != vaNull) v.Items.push_back(Value(Depth + 1));
        Take(1);
        break;
      case vaCollection:
        v.Collection = Items(Depth);
        break;
      default:
        --FPos, Fail(L"Invalid value type " + IntToStr(type));
    }
    return v;
  }
  String WideString(std::size_t Chars) {
    // Dividing the rest avoids multiplying an unchecked count. Asking for the whole size must
    // fail, as the signature at least is already consumed, and it fails before the string is
    // allocated.
    if (Chars > (FData.size() - FPos) / 2) Take(FData.size());
    std::string_view b = Take(Chars * 2);
    String s(Chars, L'\0');
    for (std::size_t i = 0; i < Chars; ++i)
      s[i] = static_cast<wchar_t>(static_cast<std::uint8_t>(b[2 * i]) |
                                  (static_cast<std::uint8_t>(b[2 * i + 1]) << 8));
    return s;
  }
  std::vector<TFormItem> Items(int Depth) {
    std::vector<TFormItem> items;
    while (Peek() != vaNull) {
      TFormItem item;
      std::uint8_t type = Byte();
      // An item may carry an integer before its list marker; any other leading byte makes Integer
      // fail.
      if (type != vaList) {
        item.HasOrder = true;
        item.Order = Integer(type);
        if (Byte() != vaList) --FPos, Fail(L"Collection item expected");
      }
      item.Properties = Properties(Depth + 1);
      items.push_back(std::move(item));
    }
    Take(1);
    return items;
  }

  std::string_view FData;
  std::size_t FPos = 0;
};

}  // namespace

TFormObject ParseBinaryForm(std::string_view Data, std::size_t* Consumed) {
  TBinaryParser parser(Data);
  TFormObject root = parser.Parse();
  // A caller that passes Consumed may have more data after the form and gets the length used,
  // resource header included. Without it, leftover bytes are an error.
  if (Consumed)
    *Consumed = parser.Position();
  else if (parser.Position() != Data.size())
    throw EReadError(L"Data after the end of the form at offset " +
                     IntToStr(static_cast<std::int64_t>(parser.Position())));
  return root;
}

}  // namespace kwlog::vcl
