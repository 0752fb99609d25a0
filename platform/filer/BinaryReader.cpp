// The binary form format ("TPF0"): parsing into the form tree and writing it back.
#include <cstring>

#include "platform/classes/FormFileCodec.h"
#include "platform/classes/FormFileTree.h"

namespace kwlog::vcl {

namespace {

/// Objects and lists nest at most this deep, so that crafted input cannot exhaust the stack.
constexpr int kMaxDepth = 200;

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
    std::memcpy(&v, Take(sizeof(I)).data(), sizeof(I));
    return v;
  }
  std::size_t Length32() {
    std::int32_t n = Fixed<std::int32_t>();
    if (n < 0) Fail(L"Invalid length");
    return static_cast<std::size_t>(n);
  }
  String ShortString() { return DecodeFormBytes(Take(Byte())); }

  /// The 16-bit resource header that older tools put before the signature.
  void SkipResourceHeader() {
    if (FData.empty() || static_cast<std::uint8_t>(FData[0]) != 0xFF) return;
    Take(3);  // 0xFF, resource type (RT_RCDATA)
    if (Peek() == 0xFF) {
      Take(3);
    } else {
      while (Byte() != 0) {
      }
    }
    Take(2 + 4);  // memory flags, size
  }

  TFormObject Object(int Depth) {
    if (Depth > kMaxDepth) Fail(L"Objects nested too deeply");
    TFormObject o;
    if ((Peek() & 0xF0) == 0xF0) {
      o.Flags = Byte() & 0x0F;
      if (o.Flags & ffChildPos) o.Position = Integer(Byte());
    }
    o.ClassName = ShortString();
    o.Name = ShortString();
    o.Properties = Properties(Depth);
    while (Peek() != 0) o.Children.push_back(Object(Depth + 1));
    Take(1);
    return o;
  }
  std::vector<TFormProperty> Properties(int Depth) {
    std::vector<TFormProperty> props;
    while (Peek() != 0) {
      TFormProperty p;
      p.Name = ShortString();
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
    if (Depth > kMaxDepth) Fail(L"Values nested too deeply");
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
      case vaIdent:
        v.Str = ShortString();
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
        for (String s = ShortString(); !s.empty(); s = ShortString()) v.Idents.push_back(s);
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

class TBinaryWriter {
 public:
  std::string Write(const TFormObject& Root) {
    FOut = "TPF0";
    Object(Root);
    return std::move(FOut);
  }

 private:
  template <class I>
  void Fixed(I Value) {
    FOut.append(reinterpret_cast<const char*>(&Value), sizeof(I));
  }
  void Byte(std::uint8_t Value) { FOut.push_back(static_cast<char>(Value)); }
  void ShortString(const String& S) {
    std::string bytes = ToUtf8(S);
    if (bytes.size() > 255) throw EWriteError(L"Name too long for a form file: " + S);
    Byte(static_cast<std::uint8_t>(bytes.size()));
    FOut += bytes;
  }
  void Length32(std::size_t Size) {
    if (Size > 0x7FFFFFFF) throw EWriteError(L"Value too large for a form file");
    Fixed(static_cast<std::int32_t>(Size));
  }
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
    std::string bytes = ToUtf8(S);
    Byte(type);
    if (type == vaString)
      Byte(static_cast<std::uint8_t>(bytes.size()));
    else
      Length32(bytes.size());
    FOut += bytes;
  }
  void Object(const TFormObject& O) {
    if (O.Flags) {
      Byte(0xF0 | O.Flags);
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
      ShortString(p.Name);
      Value(p.Value);
    }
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
        Byte(0);
        break;
      case vaList:
        Byte(vaList);
        for (const TFormValue& item : V.Items) {
          // A null byte ends a list, so a Null item could not be read back.
          if (item.Type == vaNull) throw EWriteError(L"Null cannot be stored in a list");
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
        Byte(V.Type);
    }
  }

  std::string FOut;
};

}  // namespace

TFormObject ParseBinaryForm(std::string_view Data, std::size_t* Consumed) {
  TBinaryParser parser(Data);
  TFormObject root = parser.Parse();
  if (Consumed) *Consumed = parser.Position();
  return root;
}

std::string WriteBinaryForm(const TFormObject& Root) { return TBinaryWriter().Write(Root); }

}  // namespace kwlog::vcl
