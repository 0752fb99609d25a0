// Data sets: the cursor over records held in memory, the edit states and the notifications
// that a data set sends its data sources.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Published.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

namespace kwlog::vcl {

class TDataSource;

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

}  // namespace kwlog::vcl
