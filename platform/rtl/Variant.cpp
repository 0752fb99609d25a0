/*
 * Holds the conversions and the equality of a tagged value, whose tag in FType decides whether
 * FInt, FDouble or FString carries the content. AsDouble is the common ground: AsInteger,
 * AsBoolean and mixed comparisons first try a path of their own and then fall back on it, so its
 * errors for nulls and non-numeric texts reach their callers too. AsString stands apart and does
 * not raise for a null.
 */
#include "platform/rtl/Variant.h"

#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

namespace kwlog::vcl {

namespace {

const wchar_t* TypeName(TVarType t) {
  // Indexed by the numeric value of TVarType, so the names must stay in the order of the
  // enumerators; a new kind needs its name at the same position.
  static const wchar_t* const kNames[] = {L"Null",          L"Integer", L"Double",
                                          L"UnicodeString", L"Boolean", L"Date"};
  return kNames[static_cast<int>(t)];
}

[[noreturn]] void CannotConvert(TVarType from, const wchar_t* to) {
  throw EVariantError(String(L"Could not convert variant of type (") + TypeName(from) +
                      L") into type (" + to + L")");
}

}  // namespace

Variant Variant::FromDateTime(TDateTime v) {
  Variant r(v);
  // Retagged after construction: date and double share FDouble, and only the tag makes AsString
  // use DateTimeToStr instead of FloatToStr.
  r.FType = TVarType::varDate;
  return r;
}

double Variant::AsDouble() const {
  switch (FType) {
    case TVarType::varInteger:
      return static_cast<double>(FInt);
    case TVarType::varBoolean:
      // True is stored as 1 but counts as -1, so Variant(true) equals Variant(-1) and differs from
      // Variant(1).
      return FInt ? -1.0 : 0.0;
    case TVarType::varDouble:
    case TVarType::varDate:
      return FDouble;
    case TVarType::varString: {
      double v = 0;
      if (!TryStrToFloat(FString, v)) CannotConvert(FType, L"Double");
      return v;
    }
    case TVarType::varNull:
      break;
  }
  CannotConvert(FType, L"Double");
}

std::int64_t Variant::AsInteger() const {
  if (FType == TVarType::varInteger) return FInt;
  if (FType == TVarType::varBoolean) return FInt ? -1 : 0;
  if (FType == TVarType::varString) {
    std::int64_t v = 0;
    // Whole-number text is parsed directly because a double cannot hold every 64-bit integer;
    // 9007199254740993 would come back as 9007199254740992. Other text goes on to AsDouble.
    if (TryStrToInt64(FString, v)) return v;
  }
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<std::int64_t>(std::llround(AsDouble()));
}

// The words true and false are accepted in any letter case; other text must be a number, so "0" is
// false and "yes" raises EVariantError, as does a null.
bool Variant::AsBoolean() const {
  if (FType == TVarType::varString) {
    if (UpperCase(FString) == L"TRUE") return true;
    if (UpperCase(FString) == L"FALSE") return false;
  }
  return AsDouble() != 0;
}

String Variant::AsString() const {
  switch (FType) {
    case TVarType::varNull:
      return {};
    case TVarType::varInteger:
      return IntToStr(FInt);
    case TVarType::varDouble:
      return FloatToStr(FDouble);
    case TVarType::varString:
      return FString;
    case TVarType::varBoolean:
      return FInt ? L"True" : L"False";
    case TVarType::varDate:
      return DateTimeToStr(FDouble);
  }
  return {};
}

bool Variant::operator==(const Variant& other) const {
  // Nulls are settled first, since AsDouble below would raise for them.
  if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
  if (FType == TVarType::varString && other.FType == TVarType::varString)
    return FString == other.FString;
  // Compared as integers, because two large neighbours can become the same double.
  if (FType == TVarType::varInteger && other.FType == TVarType::varInteger)
    return FInt == other.FInt;
  return AsDouble() == other.AsDouble();
}

String VarToStr(const Variant& v) { return v.AsString(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }

}  // namespace kwlog::vcl
