// The data-access layer: fields, data sets with their cursor and edit states, data
// sources and the data links that follow them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/Published.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

namespace kwlog::vcl {

class TDataSet;
class TDataSource;
class TDataLink;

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

#define KW_DATASET_STATES(X) \
  X(dsInactive)              \
  X(dsBrowse)                \
  X(dsEdit)                  \
  X(dsInsert)                \
  X(dsSetKey)                \
  X(dsCalcFields)            \
  X(dsFilter)                \
  X(dsNewValue)              \
  X(dsOldValue)              \
  X(dsCurValue)              \
  X(dsBlockRead)             \
  X(dsInternalCalc)          \
  X(dsOpening)
enum TDataSetState { KW_DATASET_STATES(KW_ENUM_MEMBER) };
extern const wchar_t* const DataSetStateNames[13];

/// What a data set tells its data sources (and they their links).
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode
};

/// One record's values, one per field in field order.
using TRecordValues = std::vector<Variant>;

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

using TDataSetNotifyEvent = TEvent<TDataSet*>;

/// A data set: a cursor over records held in memory, with edit, insert and delete that
/// descendants carry through to their store. Notifications reach the data sources in the
/// platform's order; an exception from a notification or an event interrupts the
/// operation, which leaves the state as it was (a failed Post stays in edit).
class TDataSet : public TComponent {
  KW_CLASS(TDataSet)
 public:
  /// Published: Active, the Before/After events and OnNewRecord.
  static void Publish(TPublisher<TDataSet>& p);
  ~TDataSet() override;

  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return FState != dsInactive; }
  /// While a form is loaded a stored Active takes effect in Loaded.
  void SetActive(bool Value);
  TDataSetState State() const { return FState; }

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  /// Moves up to Distance records (negative: backwards) and returns how far it moved.
  int MoveBy(int Distance);
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  /// 1-based position of the current record, 0 when there is none.
  int RecNo() const;
  int RecordCount() const { return static_cast<int>(FRecords.size()); }
  bool IsEmpty() const { return FRecords.empty(); }

  /// Adds a new record after the last one, in dsInsert.
  void Append();
  /// Adds a new record before the current one, in dsInsert.
  void Insert();
  void Edit();
  /// Stores the edit buffer: UpdateData to the links first, then BeforePost, the store's
  /// write and AfterPost. Required fields must have values.
  void Post();
  void Cancel();
  void Delete();
  /// Posts pending edits (as a scroll does before it moves).
  void CheckBrowseMode();
  /// Whether Edit, Insert and Delete are allowed.
  virtual bool CanModify() const { return true; }

  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  /// Raises EDatabaseError "<name>: Field 'X' not found".
  TField* FieldByName(const String& FieldName) const;
  TField* FindField(const String& FieldName) const { return FFields.FindField(FieldName); }
  /// Field definitions; the fields are made from them when the data set opens.
  TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }

  /// Notifies the data sources (used by fields and descendants).
  void DataEvent(TDataEvent Event, std::intptr_t Info);

  // Events of the platform's data sets.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, OnNewRecord;

  // Record access for fields, by reference so that readers copy only what they keep.
  const Variant& GetFieldValue(const TField* Field) const;
  void SetFieldValue(TField* Field, const Variant& Value);
  const Variant& GetOldValue(const TField* Field) const;

 protected:
  TDataSet();
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  /// Fills FieldDefs and returns the records of the store.
  virtual std::vector<TRecordValues> InternalOpen() = 0;
  virtual void InternalClose() {}
  /// Writes a record to the store: Old is null for an insert. Raises on failure, which
  /// leaves the data set in its edit state.
  virtual void InternalPost(const TRecordValues* Old, const TRecordValues& New) = 0;
  virtual void InternalDelete(const TRecordValues& Record) = 0;
  /// Raises EDatabaseError "<name>: Message".
  [[noreturn]] void DatabaseError(const String& Message) const;

 private:
  friend class TDataSource;
  void SetState(TDataSetState Value);
  void DoOpen();
  void DoClose();
  void BeginInsert(bool AtEnd);
  void CheckActive() const;
  void CheckCanModify() const;
  void CheckRequiredFields() const;
  const TRecordValues* CurrentRecord() const;
  void DoEvent(const TDataSetNotifyEvent& Event) { Event(this); }

  TDataSetState FState = dsInactive;
  TFields FFields;
  TOwned<TFieldDefs> FFieldDefs;
  std::vector<TRecordValues> FRecords;
  /// Index of the current record; for an insert the position the new record takes.
  int FCurrent = 0;
  TRecordValues FBuffer;
  bool FEof = true;
  bool FBof = true;
  bool FStreamedActive = false;
  std::vector<TDataSource*> FDataSources;
};

using TDataChangeEvent = TEvent<TObject*, TField*>;

/// Connects a data set to its data links.
class TDataSource : public TComponent {
  KW_CLASS(TDataSource)
 public:
  /// Published: DataSet, Enabled, AutoEdit, OnStateChange, OnDataChange, OnUpdateData.
  static void Publish(TPublisher<TDataSource>& p);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  /// A disabled source tells its links that the data set is inactive.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  /// The data set's state, dsInactive without one or while disabled.
  TDataSetState State() const { return FState; }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void UpdateState();
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FDataLinks;
};

/// Follows one data source. Descendants override the notifications, which arrive in the
/// platform's order: UpdateData while the data set is still in dsEdit or dsInsert,
/// RecordChanged with the field that was set (none for the whole record).
class TDataLink : public TPersistent {
  KW_CLASS(TDataLink)
 public:
  TDataLink() = default;
  /// Detaches from the data source.
  ~TDataLink() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
  /// The data set is open and the source enabled.
  bool Active() const { return FActive; }
  /// The data set is in dsEdit or dsInsert.
  bool Editing() const { return FEditing; }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int Distance) {
    (void)Distance;
    DataSetChanged();
  }
  virtual void FocusControl(TField* Field) { (void)Field; }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) { (void)Field; }
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void UpdateState();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
};

}  // namespace kwlog::vcl
