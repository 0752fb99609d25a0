// Data sources and data links: the state and data notifications between a data set and
// the links that follow it.
#include <algorithm>

#include "platform/db/DataSource.h"

namespace kwlog::vcl {

// Passes the state and data notifications of a data set on to the attached data links. UpdateState
// derives the source's state from the data set and Enabled, and informs the links only when it
// changed; DataEvent serves the links first and then the source's own events. Attaching and
// detaching update the pointers on both sides before refreshing the state, so a link added to an
// open data set becomes active at once.
void TDataSource::Publish(TPublisher<TDataSource>& p) {
  using T = TDataSource;
  p.Boolean(L"AutoEdit", &T::AutoEdit, &T::SetAutoEdit).Default(true);
  p.Component(L"DataSet", &T::DataSet, &T::SetDataSet);
  p.Boolean(L"Enabled", &T::Enabled, &T::SetEnabled).Default(true);
  p.Event(L"OnStateChange", &T::OnStateChange, &T::OnStateChange);
  p.Event(L"OnDataChange", &T::OnDataChange, &T::OnDataChange);
  p.Event(L"OnUpdateData", &T::OnUpdateData, &T::OnUpdateData);
}
KW_REGISTER_CLASS(TDataSource, TComponent)

TDataSource::~TDataSource() {
  // SetDataSet below ends in UpdateState, which would otherwise call the handler while the source
  // is being destroyed.
  OnStateChange.Clear();
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet) {
    auto& list = FDataSet->FDataSources;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FDataSet->RemoveFreeNotification(this);
  }
  FDataSet = Value;
  if (Value) {
    Value->FDataSources.push_back(this);
    // Asks the data set to announce its destruction; Notification then clears FDataSet before the
    // pointer dangles.
    Value->FreeNotification(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::UpdateState() {
  const TDataSetState state = FDataSet && FEnabled ? FDataSet->State() : dsInactive;
  if (state == FState) return;
  // Set before the loop, because each link reads it back through State().
  FState = state;
  for (TDataLink* link : std::vector<TDataLink*>(FDataLinks)) link->UpdateState();
  OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Also stops the events of an open data set while the source is disabled.
  if (FState == dsInactive) return;
  for (TDataLink* link : std::vector<TDataLink*>(FDataLinks)) link->DataEvent(Event, Info);
  switch (Event) {
    case deFieldChange:
      OnDataChange(this, reinterpret_cast<TField*>(Info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* Link) {
  FDataLinks.push_back(Link);
  Link->FDataSource = this;
  Link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), Link), FDataLinks.end());
  Link->FDataSource = nullptr;
  Link->UpdateState();
}

// The descendant part is already destroyed here, so the notifications that detaching causes reach
// the base versions and not the overrides.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  // A link that moves from one active source to another passes through the inactive state, so
  // ActiveChanged runs once for leaving and once for joining.
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (Value) Value->AddDataLink(this);
}

void TDataLink::UpdateState() {
  const TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
  const bool active = state != dsInactive;
  // Going from dsBrowse to dsEdit changes only the editing flag. Closing during an edit changes
  // both, and ActiveChanged comes first. Each flag is stored before its call, so an override sees
  // the new value.
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  const bool editing = state == dsEdit || state == dsInsert;
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      // Info is the field for deFieldChange and 0 for deRecordChange, which arrives as a null
      // field and stands for the whole record.
      RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
      DataSetChanged();
      break;
    case deDataSetScroll:
      DataSetScrolled(static_cast<int>(Info));
      break;
    case deLayoutChange:
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateData();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deUpdateState:
      UpdateState();
      break;
  }
}

}  // namespace kwlog::vcl
