// Fields: conversion of assigned values to each field type and their text forms.
#include <cmath>
#include <limits>

#include "platform/db/Fields.h"

#include "platform/db/DataSet.h"
#include "platform/rtl/Numbers.h"

namespace kwlog::vcl {

// Converts assigned values and text to the type of each field and creates the field class that
// fits a definition. A field holds no value itself: reads and writes go to its data set. SetValue
// sends the value through the virtual Convert before it is stored, and SetAsString turns text into
// a value with Parse first, so a value that doesn't fit raises an exception before the edit buffer
// changes.
const wchar_t* const FieldTypeNames[13] = {KW_FIELD_TYPES(KW_ENUM_NAME)};

TField::TField(TDataSet* ADataSet, const String& AFieldName, TFieldType ADataType, int AFieldNo)
    : FDataSet(ADataSet), FFieldName(AFieldName), FDataType(ADataType), FFieldNo(AFieldNo) {}

// An equal label returns early, which spares the links a layout refresh.
void TField::SetDisplayLabel(const String& Value) {
  if (Value == FDisplayLabel) return;
  FDisplayLabel = Value;
  FDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  FDataSet->DataEvent(deLayoutChange, 0);
}

Variant TField::Value() const { return FDataSet->GetFieldValue(this); }
void TField::SetValue(const Variant& Value) { FDataSet->SetFieldValue(this, Convert(Value)); }
Variant TField::OldValue() const { return FDataSet->GetOldValue(this); }
Variant TField::NewValue() const { return FDataSet->GetFieldValue(this); }

// Empty text clears a number, date, boolean or blob field to null, but stays an empty string in
// string and memo fields.
void TField::SetAsString(const String& Value) {
  if (Value.empty() && FDataType != ftString && FDataType != ftMemo)
    SetValue(Variant::Null());
  else
    SetValue(Parse(Value));
}

// Null reads as 0 here and in AsFloat, and as false in AsBoolean. Callers that must tell null from
// zero have to look at Value().
std::int64_t TField::AsInteger() const {
  Variant v = Value();
  return v.IsNull() ? 0 : v.AsInteger();
}

double TField::AsFloat() const {
  Variant v = Value();
  return v.IsNull() ? 0 : v.AsDouble();
}

TDateTime TField::AsDateTime() const { return AsFloat(); }

bool TField::AsBoolean() const {
  Variant v = Value();
  return !v.IsNull() && v.AsBoolean();
}

// The default conversion keeps null and turns everything else into text; the string and blob
// fields add their checks to it.
Variant TField::Convert(const Variant& Value) const {
  return Value.IsNull() ? Value : Variant(Value.AsString());
}

String TField::Text(const Variant& Value) const { return VarToStr(Value); }

void TField::ConvertError(const Variant& Value) const {
  throw EConvertError(L"'" + VarToStr(Value) + L"' is not a valid value for field '" + FFieldName +
                      L"'");
}

Variant TStringField::Convert(const Variant& Value) const {
  Variant v = TField::Convert(Value);
  // A Size of 0 means no limit. With Size 3 a text of length 4 raises an exception and is not cut.
  if (!v.IsNull() && Size() > 0 && static_cast<int>(v.AsString().size()) > Size())
    throw EDatabaseError(L"Value of field '" + FieldName() + L"' is longer than " +
                         IntToStr(Size()) + L" characters");
  return v;
}

Variant TIntegerField::Convert(const Variant& Value) const {
  if (Value.IsNull()) return Value;
  std::int64_t v = 0;
  if (Value.VarType() == TVarType::varString) {
    if (!TryStrToInt64(Value.AsString(), v)) ConvertError(Value);
  } else if (Value.VarType() == TVarType::varInteger || Value.VarType() == TVarType::varBoolean) {
    v = Value.AsInteger();
  } else {
    double d = Value.AsDouble();
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    // The bound lies just below the 64-bit limit of about 9.223e18, so llround gets a value it can
    // represent.
    if (!(std::fabs(d) < 9.2e18)) ConvertError(Value);
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    v = std::llround(d);
  }
  std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  // Narrows the range by data type: 32768 is refused for ftSmallint but accepted for ftInteger.
  // Other types keep the full 64-bit range.
  if (DataType() == ftSmallint) lo = -32768, hi = 32767;
  if (DataType() == ftInteger)
    lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  if (v < lo || v > hi)
    throw ERangeError(IntToStr(v) + L" is not a valid value for field '" + FieldName() +
                      L"'. The allowed range is " + IntToStr(lo) + L" to " + IntToStr(hi));
  return Variant(v);
}

// Checks only that the text is an integer; the range check follows in Convert when SetAsString
// passes the result to SetValue.
Variant TIntegerField::Parse(const String& Text) const {
  std::int64_t v = 0;
  if (!TryStrToInt64(Text, v)) throw EConvertError(L"'" + Text + L"' is not a valid integer value");
  return Variant(v);
}

Variant TFloatField::Convert(const Variant& Value) const {
  if (Value.IsNull()) return Value;
  // Text goes through Parse, so a string assigned as a value follows the same number format as
  // SetAsString.
  if (Value.VarType() == TVarType::varString) return Parse(Value.AsString());
  return Variant(Value.AsDouble());
}

Variant TFloatField::Parse(const String& Text) const { return Variant(StrToFloat(Text)); }

Variant TCurrencyField::Convert(const Variant& Value) const {
  Variant v = TFloatField::Convert(Value);
  // Rounds to four decimals: 1.23456 becomes 12345.6, then 12346, and is stored as 1.2346.
  return v.IsNull() ? v : Variant(std::round(v.AsDouble() * 10000.0) / 10000.0);
}

Variant TBooleanField::Convert(const Variant& Value) const {
  if (Value.IsNull()) return Value;
  if (Value.VarType() == TVarType::varString) return Parse(Value.AsString());
  return Variant(Value.AsBoolean());
}

// Accepts just the two words, in upper or lower case; other text such as "1" or "yes" raises
// EConvertError.
Variant TBooleanField::Parse(const String& Text) const {
  if (SameText(Text, L"True")) return Variant(true);
  if (SameText(Text, L"False")) return Variant(false);
  throw EConvertError(L"'" + Text + L"' is not a valid boolean value");
}

Variant TDateTimeField::Convert(const Variant& Value) const {
  if (Value.IsNull()) return Value;
  // Text and booleans are refused; what remains is read as a day number with the time of day as
  // its fraction.
  if (Value.VarType() == TVarType::varString || Value.VarType() == TVarType::varBoolean)
    ConvertError(Value);
  double d = Value.AsDouble();
  // From 45000.75 a date field keeps 45000 and a time field 0.75, which is 18:00. The outer fabs
  // keeps the time positive for values below zero: -1.25 gives 0.25.
  if (DataType() == ftDate) d = std::trunc(d);
  if (DataType() == ftTime) d = std::fabs(d - std::trunc(d));
  return Variant::FromDateTime(d);
}

String TDateTimeField::Text(const Variant& Value) const {
  if (Value.IsNull()) return {};
  if (DataType() == ftDate) return DateToStr(Value.AsDouble());
  if (DataType() == ftTime) return TimeToStr(Value.AsDouble());
  return DateTimeToStr(Value.AsDouble());
}

Variant TBlobField::Convert(const Variant& Value) const {
  Variant v = TField::Convert(Value);
  // Each character stands for one byte, so 0xFF passes and 0x100 raises an exception.
  if (!v.IsNull())
    for (wchar_t c : v.AsString())
      if (c > 0xFF) throw EConvertError(L"Blob field '" + FieldName() + L"' holds bytes only");
  return v;
}

TOwned<TField> CreateField(TDataSet* ADataSet, const String& AFieldName, TFieldType ADataType,
                           int AFieldNo) {
  // The field class can't be deduced from an argument, hence the explicit operator() calls below.
  // Each class used here must have the same four-parameter constructor.
  auto make = [&]<class F>() -> TOwned<TField> {
    return TOwned<TField>(new F(ADataSet, AFieldName, ADataType, AFieldNo));
  };
  switch (ADataType) {
    case ftString:
      return make.template operator()<TStringField>();
    case ftSmallint:
      return make.template operator()<TSmallintField>();
    case ftInteger:
      return make.template operator()<TIntegerField>();
    case ftLargeint:
      return make.template operator()<TLargeintField>();
    case ftBoolean:
      return make.template operator()<TBooleanField>();
    case ftFloat:
      return make.template operator()<TFloatField>();
    case ftCurrency:
      return make.template operator()<TCurrencyField>();
    case ftDate:
      return make.template operator()<TDateField>();
    case ftTime:
      return make.template operator()<TTimeField>();
    case ftDateTime:
      return make.template operator()<TDateTimeField>();
    case ftMemo:
      return make.template operator()<TMemoField>();
    case ftBlob:
      return make.template operator()<TBlobField>();
    // Leaves the switch to reach the throw below, so a definition whose type was not set makes
    // opening the data set fail.
    case ftUnknown:
      break;
  }
  throw EDatabaseError(L"Field '" + AFieldName + L"' is of an unknown type");
}

TField* TFields::Fields(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FItems[static_cast<std::size_t>(Index)].get();
}

// Searches in field order and ignores case; of two fields with the same name the first is found.
// Returns null when there is none, where TDataSet::FieldByName raises an exception.
TField* TFields::FindField(const String& FieldName) const {
  for (const auto& f : FItems)
    if (SameText(f->FieldName(), FieldName)) return f.get();
  return nullptr;
}

void TFieldDef::Publish(TPublisher<TFieldDef>& p) {
  using T = TFieldDef;
  p.String(L"Name", &T::FName, &T::FName);
  p.Enum(L"DataType", &T::FDataType, &T::FDataType, std::span<const wchar_t* const>(FieldTypeNames))
      .Default(ftUnknown);
  p.Integer(L"Size", &T::FSize, &T::FSize).Default(0);
  p.Boolean(L"Required", &T::FRequired, &T::FRequired).Default(false);
}
KW_REGISTER_CLASS(TFieldDef, TCollectionItem)

void TFieldDef::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TFieldDef*>(Source);
  // A source of another class, or null, is left to the base class.
  if (!s) return TCollectionItem::Assign(Source);
  FName = s->FName;
  FDataType = s->FDataType;
  FSize = s->FSize;
  FRequired = s->FRequired;
}

TFieldDef* TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required) {
  // The cast relies on the collection creating its items as TFieldDef.
  auto* def = static_cast<TFieldDef*>(TCollection::Add());
  def->SetName(Name);
  def->SetDataType(DataType);
  def->SetSize(Size);
  def->SetRequired(Required);
  return def;
}

}  // namespace kwlog::vcl
