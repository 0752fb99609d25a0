// The form-file tree that both formats parse into and are written from, and the
// conversions between the formats that need no knowledge of the classes involved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Published.h"

namespace kwlog::vcl {

class TStream;

/// Value types of the binary format (the byte that precedes each value).
enum TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21
};

/// Filer flags of an object header.
inline constexpr std::uint8_t ffInherited = 1;
inline constexpr std::uint8_t ffChildPos = 2;
inline constexpr std::uint8_t ffInline = 4;

enum class TFormFormat { Binary, Text };

struct TFormProperty;

/// Name of the value that leads a collection item whose collection stores item classes
/// (TCollection::StoresItemClass): the item's class name as an identifier.
inline constexpr const wchar_t* ItemClassValueName = L"ItemClass";

/// One collection item: optional order value and its properties.
struct TFormItem {
  bool HasOrder = false;
  std::int64_t Order = 0;
  std::vector<TFormProperty> Properties;
};

/// A property value. Integers (vaInt8..vaInt64) use Int, vaCurrency Int as value*10000,
/// floats Float, strings and identifiers Str, vaBinary Bytes, vaSet Idents, vaList Items,
/// vaCollection Collection.
struct TFormValue {
  TValueType Type = vaNull;
  std::int64_t Int = 0;
  long double Float = 0;
  String Str;
  TBytes Bytes;
  std::vector<String> Idents;
  std::vector<TFormValue> Items;
  std::vector<TFormItem> Collection;
};

struct TFormProperty {
  String Name;  ///< possibly dotted: SendTo.EMail
  TFormValue Value;
  int Line = 0;  ///< text line (0 for binary input)
};

/// One object entry: header, properties in file order, children.
struct TFormObject {
  std::uint8_t Flags = 0;
  std::int64_t Position = 0;  ///< with ffChildPos
  String ClassName;
  String Name;
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;
  int Line = 0;
};

/// Recognises the format by its signature: "TPF0" (or a 16-bit RT_RCDATA resource
/// header, FF 0A 00, before it) is binary, anything else text.
TFormFormat DetectFormFormat(std::string_view Data);
/// Parses a text form (ANSI, UTF-8 or UTF-8 with byte-order mark); raises EParserError
/// (an EFormParserError carrying the line) on malformed text.
TFormObject ParseTextForm(std::string_view Data);
/// Parses a binary form; raises EReadError on truncated or corrupt data. Consumed
/// receives the number of bytes the form took, and the data may go on behind it; without
/// Consumed the form must end with the data (bytes after it raise EReadError, as the text
/// reader refuses anything after the final "end").
TFormObject ParseBinaryForm(std::string_view Data, std::size_t* Consumed = nullptr);
/// Either format, by signature.
TFormObject ParseForm(std::string_view Data);
/// Text as the platform writes it: CR LF line ends, two blanks per level, ASCII only.
std::string WriteTextForm(const TFormObject& Root);
/// Binary format with the TPF0 signature. What it cannot carry (a name over 255 bytes, a
/// Null in a list) raises EFormWriteError with the line the part came from.
std::string WriteBinaryForm(const TFormObject& Root);

/// Conversions for any form file (either input format is accepted by both).
std::string ObjectTextToBinary(std::string_view Data);
std::string ObjectBinaryToText(std::string_view Data);
void ObjectTextToBinary(TStream* Input, TStream* Output);
void ObjectBinaryToText(TStream* Input, TStream* Output);

/// EParserError that also carries the line and the bare message.
class EFormParserError : public EParserError {
 public:
  EFormParserError(const String& Detail, int Line);
  /// Keeps the platform's class name, so class filters see an EParserError.
  const wchar_t* ClassName() const override { return L"EParserError"; }
  int Line() const { return FLine; }
  const String& Detail() const { return FDetail; }

 private:
  int FLine;
  String FDetail;
};

/// EWriteError for a part of the tree that the format being written cannot carry, with the
/// text line that part was read from (0 when it came from binary data or from code).
class EFormWriteError : public EWriteError {
 public:
  EFormWriteError(const String& Detail, int Line);
  const wchar_t* ClassName() const override { return L"EWriteError"; }
  int Line() const { return FLine; }
  const String& Detail() const { return FDetail; }

 private:
  int FLine;
  String FDetail;
};

}  // namespace kwlog::vcl
