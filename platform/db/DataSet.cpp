// Data sets: the cursor, the edit states and the order of their notifications and events.
#include <algorithm>

#include "platform/db/DataSet.h"

#include "platform/db/DataSource.h"

namespace kwlog::vcl {

// Holds a data set's records in memory and moves it between closed, browsing, editing and
// inserting. Field changes collect in FBuffer; Post hands the buffer to the store through
// InternalPost and then puts it into FRecords, while Cancel drops it. State changes reach the data
// sources through SetState, data changes through DataEvent, with the Before and After events
// around them. Moves and inserts start with CheckBrowseMode, which posts a pending edit, so the
// cursor doesn't leave a record that is still being edited.
const wchar_t* const DataSetStateNames[13] = {KW_DATASET_STATES(KW_ENUM_NAME)};

void TDataSet::Publish(TPublisher<TDataSet>& p) {
  using T = TDataSet;
  p.Boolean(L"Active", &T::Active, &T::SetActive).Default(false);
  p.Event(L"BeforeOpen", &T::BeforeOpen, &T::BeforeOpen);
  p.Event(L"AfterOpen", &T::AfterOpen, &T::AfterOpen);
  p.Event(L"BeforeClose", &T::BeforeClose, &T::BeforeClose);
  p.Event(L"AfterClose", &T::AfterClose, &T::AfterClose);
  p.Event(L"BeforeInsert", &T::BeforeInsert, &T::BeforeInsert);
  p.Event(L"AfterInsert", &T::AfterInsert, &T::AfterInsert);
  p.Event(L"BeforeEdit", &T::BeforeEdit, &T::BeforeEdit);
  p.Event(L"AfterEdit", &T::AfterEdit, &T::AfterEdit);
  p.Event(L"BeforePost", &T::BeforePost, &T::BeforePost);
  p.Event(L"AfterPost", &T::AfterPost, &T::AfterPost);
  p.Event(L"BeforeCancel", &T::BeforeCancel, &T::BeforeCancel);
  p.Event(L"AfterCancel", &T::AfterCancel, &T::AfterCancel);
  p.Event(L"BeforeDelete", &T::BeforeDelete, &T::BeforeDelete);
  p.Event(L"AfterDelete", &T::AfterDelete, &T::AfterDelete);
  p.Event(L"BeforeScroll", &T::BeforeScroll, &T::BeforeScroll);
  p.Event(L"AfterScroll", &T::AfterScroll, &T::AfterScroll);
  p.Event(L"OnNewRecord", &T::OnNewRecord, &T::OnNewRecord);
}
KW_REGISTER_CLASS(TDataSet, TComponent)

TDataSet::TDataSet() : FFieldDefs(new TFieldDefs(this)) {}

// Sources learn of the inactive state before they are detached. SetDataSet(nullptr) takes the
// source out of FDataSources, which is what ends the second loop.
TDataSet::~TDataSet() {
  // The store of a descendant is gone by now: close without reaching it.
  if (FState != dsInactive) {
    FState = dsInactive;
    for (TDataSource* s : FDataSources) s->UpdateState();
  }
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // Applies the value that SetActive put aside during loading. The base call has to come first,
  // because SetActive only stores the value while csLoading is set.
  if (FStreamedActive) SetActive(true);
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Compares addresses only; a component that is not one of this data set's sources isn't found
  // and changes nothing.
  auto it = std::find(FDataSources.begin(), FDataSources.end(), AComponent);
  if (it != FDataSources.end()) FDataSources.erase(it);
}

void TDataSet::DatabaseError(const String& Message) const {
  throw EDatabaseError(Name().empty() ? Message : Name() + L": " + Message);
}

void TDataSet::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value)
    DoOpen();
  else
    DoClose();
}

void TDataSet::DoOpen() {
  DoEvent(BeforeOpen);
  // Runs before any member changes, so an exception from the store leaves the data set closed. It
  // also fills FFieldDefs, which the loop below reads.
  std::vector<TRecordValues> records = InternalOpen();
  FFields.Clear();
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    const TFieldDef* def = FFieldDefs->Items(i);
    auto field = CreateField(this, def->Name(), def->DataType(), i);
    field->SetSize(def->Size());
    field->SetRequired(def->Required());
    FFields.Add(std::move(field));
  }
  FRecords = std::move(records);
  FCurrent = 0;
  FBof = true;
  // An empty data set opens with both Bof and Eof true.
  FEof = FRecords.empty();
  // Comes after fields, records and cursor are set, because links that become active here may read
  // the first record at once.
  SetState(dsBrowse);
  DoEvent(AfterOpen);
  DoEvent(AfterScroll);
}

void TDataSet::DoClose() {
  DoEvent(BeforeClose);
  // Links are told while the fields and records still exist. An edit in progress is not posted:
  // its buffer is cleared below.
  SetState(dsInactive);
  InternalClose();
  FRecords.clear();
  FBuffer.clear();
  FFields.Clear();
  DoEvent(AfterClose);
}

void TDataSet::SetState(TDataSetState Value) {
  if (Value == FState) return;
  FState = Value;
  // Loops over a copy, because a handler may attach or detach a source and so change FDataSources
  // during the loop.
  for (TDataSource* s : std::vector<TDataSource*>(FDataSources)) s->UpdateState();
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  for (TDataSource* s : std::vector<TDataSource*>(FDataSources)) s->DataEvent(Event, Info);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(L"Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(L"Cannot modify a read-only dataset");
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  // The state is read after the links were notified, so an edit that one of them has already ended
  // is not posted again.
  if (FState == dsEdit || FState == dsInsert) Post();
}

int TDataSet::RecNo() const {
  // A record being inserted isn't in FRecords yet and has no number. Otherwise index 2 gives 3.
  if (FState == dsInsert || FRecords.empty()) return 0;
  return FCurrent + 1;
}

const TRecordValues* TDataSet::CurrentRecord() const {
  if (FState == dsInsert || FRecords.empty()) return nullptr;
  return &FRecords[static_cast<std::size_t>(FCurrent)];
}

void TDataSet::First() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  FCurrent = 0;
  FBof = true;
  FEof = FRecords.empty();
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  FCurrent = std::max(0, RecordCount() - 1);
  FEof = true;
  FBof = FRecords.empty();
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterScroll);
}

// Moves as far as the records allow. With 10 records and FCurrent 7, a Distance of 5 aims at 12,
// stops at 9, returns 2 and sets Eof.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  if (Distance == 0 || (Distance > 0 && FEof) || (Distance < 0 && FBof)) return 0;
  DoEvent(BeforeScroll);
  const int target = FCurrent + Distance;
  const int reached = std::clamp(target, 0, std::max(0, RecordCount() - 1));
  const int moved = reached - FCurrent;
  FCurrent = reached;
  // Eof needs an attempt to go past the end; landing exactly on the last record leaves it false. A
  // loop that runs until Eof therefore still handles that record, and the following Next returns 0
  // and sets Eof.
  FEof = Distance > 0 && target != reached;
  FBof = Distance < 0 && target != reached;
  if (FRecords.empty()) FEof = FBof = true;
  if (moved != 0) DataEvent(deDataSetScroll, moved);
  DoEvent(AfterScroll);
  return moved;
}

void TDataSet::BeginInsert(bool AtEnd) {
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeInsert);
  DoEvent(BeforeScroll);
  // One past the last record, an index valid only as an insert position. RecNo and CurrentRecord
  // test for dsInsert before they use FCurrent.
  if (AtEnd) FCurrent = RecordCount();
  // Must be filled before SetState, since field reads go to FBuffer as soon as the state is
  // dsInsert.
  FBuffer.assign(static_cast<std::size_t>(FFields.Count()), Variant::Null());
  SetState(dsInsert);
  FEof = FBof = false;
  // Raised in dsInsert and before the links refresh, so default values that a handler assigns are
  // shown straight away.
  DoEvent(OnNewRecord);
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterInsert);
  DoEvent(AfterScroll);
}

void TDataSet::Append() { BeginInsert(true); }
void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  CheckActive();
  CheckCanModify();
  if (FRecords.empty()) return Insert();
  DoEvent(BeforeEdit);
  // Edits work on a copy; the untouched record in FRecords supplies the old values and is what
  // Cancel returns to.
  FBuffer = FRecords[static_cast<std::size_t>(FCurrent)];
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoEvent(AfterEdit);
}

void TDataSet::CheckRequiredFields() const {
  for (int i = 0; i < FFields.Count(); ++i) {
    const TField* f = FFields[i];
    if (f->Required() && FBuffer[static_cast<std::size_t>(i)].IsNull())
      DatabaseError(L"Field '" + f->FieldName() + L"' must have a value");
  }
}

void TDataSet::Post() {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(L"Dataset not in edit or insert mode");
  // Lets links write their pending input into FBuffer, so it has to precede BeforePost and the
  // check of required fields.
  DataEvent(deUpdateRecord, 0);
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforePost);
  CheckRequiredFields();
  if (FState == dsEdit) {
    // The store is written first. If it raises, FRecords, FBuffer and the edit state are unchanged
    // and the user can correct the record or cancel.
    InternalPost(&FRecords[static_cast<std::size_t>(FCurrent)], FBuffer);
    FRecords[static_cast<std::size_t>(FCurrent)] = FBuffer;
  } else {
    InternalPost(nullptr, FBuffer);
    // With five records, Insert at index 2 puts the new record there and shifts the old one to 3;
    // Append arrives with 5 and adds at the end.
    FCurrent = std::min(FCurrent, RecordCount());
    FRecords.insert(FRecords.begin() + FCurrent, FBuffer);
  }
  FBuffer.clear();
  SetState(dsBrowse);
  FEof = FBof = false;
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DoEvent(BeforeCancel);
  const bool inserting = FState == dsInsert;
  FBuffer.clear();
  // A cancelled Append over five records left FCurrent at 5, which becomes 4 here. This has to
  // happen before SetState, because in dsBrowse FCurrent indexes FRecords directly.
  if (inserting) FCurrent = std::clamp(FCurrent, 0, std::max(0, RecordCount() - 1));
  SetState(dsBrowse);
  FBof = FCurrent == 0;
  FEof = FRecords.empty();
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // The new record exists only in FBuffer, so dropping the buffer is all there is to delete.
  if (FState == dsInsert) return Cancel();
  if (FRecords.empty()) DatabaseError(L"Cannot perform this operation on an empty dataset");
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeDelete);
  DoEvent(BeforeScroll);
  // As in Post, the store goes first: if it raises, the record stays in memory.
  InternalDelete(FRecords[static_cast<std::size_t>(FCurrent)]);
  FRecords.erase(FRecords.begin() + FCurrent);
  FBuffer.clear();
  // The next record moves into the freed index. Deleting the last of five, index 4, moves the
  // cursor back to 3.
  FCurrent = std::clamp(FCurrent, 0, std::max(0, RecordCount() - 1));
  SetState(dsBrowse);
  FEof = FRecords.empty();
  FBof = FRecords.empty() || FCurrent == 0;
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterDelete);
  DoEvent(AfterScroll);
}

TField* TDataSet::FieldByName(const String& FieldName) const {
  TField* f = FFields.FindField(FieldName);
  if (!f) DatabaseError(L"Field '" + FieldName + L"' not found");
  return f;
}

namespace {
// Returned by reference when there is no current record, so it must outlive the call.
const Variant NoValue;
}

// During an edit or insert this reads the buffer, otherwise the current record. The reference
// lasts only until the buffer or the records change.
const Variant& TDataSet::GetFieldValue(const TField* Field) const {
  const auto i = static_cast<std::size_t>(Field->Index());
  if (FState == dsEdit || FState == dsInsert) return FBuffer[i];
  const TRecordValues* r = CurrentRecord();
  return r ? (*r)[i] : NoValue;
}

const Variant& TDataSet::GetOldValue(const TField* Field) const {
  // In dsEdit this is the record as it was before the edit; in dsInsert there is none, so NoValue
  // is returned.
  const TRecordValues* r = CurrentRecord();
  return r ? (*r)[static_cast<std::size_t>(Field->Index())] : NoValue;
}

void TDataSet::SetFieldValue(TField* Field, const Variant& Value) {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(L"Dataset not in edit or insert mode");
  // Stores the value as given: conversion and range checks have already run in TField::SetValue.
  FBuffer[static_cast<std::size_t>(Field->Index())] = Value;
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

}  // namespace kwlog::vcl
