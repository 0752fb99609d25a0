// Variants for field values.
#pragma once

#include <cstdint>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

enum class TVarType { varNull, varInteger, varDouble, varString, varBoolean, varDate };

/// A null or a value of one of the field kinds. Equality follows the platform: two nulls
/// are equal, a null and a value are not, values compare by value (numbers of different
/// kinds numerically, a text against a number after converting the text, which raises
/// EVariantError when it is no number).
class Variant {
 public:
  Variant() = default;
  Variant(int v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(std::int64_t v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(long v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(unsigned v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(unsigned long v) : FType(TVarType::varInteger), FInt(static_cast<std::int64_t>(v)) {}
  Variant(double v) : FType(TVarType::varDouble), FDouble(v) {}
  Variant(bool v) : FType(TVarType::varBoolean), FInt(v ? 1 : 0) {}
  Variant(String v) : FType(TVarType::varString), FString(std::move(v)) {}
  Variant(const wchar_t* v) : FType(TVarType::varString), FString(v ? v : L"") {}
  static Variant Null() { return Variant(); }
  static Variant FromDateTime(TDateTime v);

  TVarType VarType() const { return FType; }
  bool IsNull() const { return FType == TVarType::varNull; }
  /// Conversions; a null or a text that is no number raises EVariantError.
  std::int64_t AsInteger() const;
  double AsDouble() const;
  bool AsBoolean() const;
  /// VarToStr of this value.
  String AsString() const;

  bool operator==(const Variant& other) const;

 private:
  TVarType FType = TVarType::varNull;
  std::int64_t FInt = 0;
  double FDouble = 0;
  String FString;
};

/// Text of a variant: empty for null, numbers and date-times in the locale's form,
/// Booleans as "True"/"False".
String VarToStr(const Variant& v);
bool VarIsNull(const Variant& v);

}  // namespace kwlog::vcl
