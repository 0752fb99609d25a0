// Fields of data sets: the field types, the typed fields that convert assigned values and give
// their text forms, the field list and the field definitions that form files store.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/Published.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

namespace kwlog::vcl {

class TDataSet;

#define KW_FIELD_TYPES(X) \
  X(ftUnknown)            \
  X(ftString)             \
  X(ftSmallint)           \
  X(ftInteger)            \
  X(ftLargeint)           \
  X(ftBoolean)            \
  X(ftFloat)              \
  X(ftCurrency)           \
  X(ftDate)               \
  X(ftTime)               \
  X(ftDateTime)           \
  X(ftMemo)               \
  X(ftBlob)
/// Data types of fields.
enum TFieldType { KW_FIELD_TYPES(KW_ENUM_MEMBER) };
extern const wchar_t* const FieldTypeNames[13];

/// One column of a data set. The typed descendants convert assigned values to their type
/// and give the locale's text form; values are read and written through the data set.
class TField : public TPersistent {
  KW_CLASS(TField)
 public:
  TField(TDataSet* ADataSet, const String& AFieldName, TFieldType ADataType, int AFieldNo);

  TDataSet* DataSet() const { return FDataSet; }
  const String& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  /// Index of the field in its data set's field list.
  int Index() const { return FFieldNo; }
  /// Posting a record whose required field is null raises EDatabaseError.
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  /// Most characters of a string field (0: no limit).
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  const String& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  /// Changing the label or the visibility is a layout change of the data set.
  void SetDisplayLabel(const String& Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  /// The current value: the edit buffer while editing or inserting, else the record.
  Variant Value() const;
  /// Converts Value to the field's type and stores it in the edit buffer; raises
  /// EDatabaseError unless the data set is in dsEdit or dsInsert.
  void SetValue(const Variant& Value);
  /// The stored record's value (null for a record being inserted).
  Variant OldValue() const;
  /// The value that posting would store.
  Variant NewValue() const;
  bool IsNull() const { return Value().IsNull(); }
  void Clear() { SetValue(Variant::Null()); }

  /// The text form of the value in the process's locale ("" for null).
  String AsString() const { return Text(Value()); }
  /// Parses Value by the field's type; "" stores null except in string fields.
  void SetAsString(const String& Value);
  std::int64_t AsInteger() const;
  void SetAsInteger(std::int64_t Value) { SetValue(Variant(Value)); }
  double AsFloat() const;
  void SetAsFloat(double Value) { SetValue(Variant(Value)); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value) { SetValue(Variant::FromDateTime(Value)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool Value) { SetValue(Variant(Value)); }

  /// The value converted to this field's type; raises EConvertError or ERangeError.
  virtual Variant Convert(const Variant& Value) const;
  /// Text of a value of this field in the process's locale.
  virtual String Text(const Variant& Value) const;

 protected:
  /// Parses a non-empty text; the default keeps it as text.
  virtual Variant Parse(const String& Text) const { return Variant(Text); }
  [[noreturn]] void ConvertError(const Variant& Value) const;

 private:
  TDataSet* FDataSet;
  String FFieldName;
  TFieldType FDataType;
  int FFieldNo;
  bool FRequired = false;
  int FSize = 0;
  String FDisplayLabel;
  bool FVisible = true;
};

class TStringField : public TField {
  KW_CLASS(TStringField)
 public:
  using TField::TField;
  /// Raises EDatabaseError when a text exceeds Size.
  Variant Convert(const Variant& Value) const override;
};

/// Integer fields of 16, 32 and 64 bits; a value out of range raises ERangeError.
class TIntegerField : public TField {
  KW_CLASS(TIntegerField)
 public:
  using TField::TField;
  Variant Convert(const Variant& Value) const override;

 protected:
  Variant Parse(const String& Text) const override;
};
class TSmallintField : public TIntegerField {
  KW_CLASS(TSmallintField)
 public:
  using TIntegerField::TIntegerField;
};
class TLargeintField : public TIntegerField {
  KW_CLASS(TLargeintField)
 public:
  using TIntegerField::TIntegerField;
};

class TFloatField : public TField {
  KW_CLASS(TFloatField)
 public:
  using TField::TField;
  Variant Convert(const Variant& Value) const override;

 protected:
  Variant Parse(const String& Text) const override;
};
/// Money amounts, kept to four decimals.
class TCurrencyField : public TFloatField {
  KW_CLASS(TCurrencyField)
 public:
  using TFloatField::TFloatField;
  Variant Convert(const Variant& Value) const override;
};

/// Text form "True"/"False"; parsing accepts those in any letter case.
class TBooleanField : public TField {
  KW_CLASS(TBooleanField)
 public:
  using TField::TField;
  Variant Convert(const Variant& Value) const override;

 protected:
  Variant Parse(const String& Text) const override;
};

/// Date-time fields; date fields keep whole days, time fields only the time of day.
class TDateTimeField : public TField {
  KW_CLASS(TDateTimeField)
 public:
  using TField::TField;
  Variant Convert(const Variant& Value) const override;
  String Text(const Variant& Value) const override;
};
class TDateField : public TDateTimeField {
  KW_CLASS(TDateField)
 public:
  using TDateTimeField::TDateTimeField;
};
class TTimeField : public TDateTimeField {
  KW_CLASS(TTimeField)
 public:
  using TDateTimeField::TDateTimeField;
};

/// Binary data, one byte per character of its text (0..255).
class TBlobField : public TField {
  KW_CLASS(TBlobField)
 public:
  using TField::TField;
  Variant Convert(const Variant& Value) const override;
};
class TMemoField : public TField {
  KW_CLASS(TMemoField)
 public:
  using TField::TField;
};

/// Makes the field class of a data type.
TOwned<TField> CreateField(TDataSet* ADataSet, const String& AFieldName, TFieldType ADataType,
                           int AFieldNo);

/// The fields of a data set, in field order; owned by the data set.
class TFields {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  /// Raises EListError for an index out of range.
  TField* Fields(int Index) const;
  TField* operator[](int Index) const { return Fields(Index); }
  /// Field by name (case-insensitive) or null.
  TField* FindField(const String& FieldName) const;
  void Add(TOwned<TField> Field) { FItems.push_back(std::move(Field)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TOwned<TField>> FItems;
};

/// Definition of one field: stored in form files through the data set's FieldDefs.
class TFieldDef : public TCollectionItem {
  KW_CLASS(TFieldDef)
 public:
  static void Publish(TPublisher<TFieldDef>& p);
  const String& Name() const { return FName; }
  void SetName(const String& Value) { FName = Value; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value) { FDataType = Value; }
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  String DisplayName() const override { return FName; }
  void Assign(TPersistent* Source) override;

 private:
  String FName;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  bool FRequired = false;
};

class TFieldDefs : public TOwnedCollection {
  KW_CLASS(TFieldDefs)
 public:
  explicit TFieldDefs(TPersistent* AOwner) : TOwnedCollection(AOwner, ItemClassOf<TFieldDef>) {}
  TFieldDef* Items(int Index) const { return static_cast<TFieldDef*>(TCollection::Items(Index)); }
  TFieldDef* Add(const String& Name, TFieldType DataType, int Size = 0, bool Required = false);
};

}  // namespace kwlog::vcl
