// The dataset logger: its data link, its published table per edition and the one path
// from a notification to callbacks and a "CHANGE" entry.
#include "src/dataset/LogDS.h"

#include "src/core/Edition.h"
#include "src/core/XmlText.h"
#include "src/dataset/LogDSStatement.h"

namespace kwlog {

// The flag decides the class layout and the published properties, so a build whose edition and
// flag disagree must stop here: edition 240 needs it set, a later one needs 0.
static_assert((Edition <= 240) == (KW_DATASET_EARLIER_REVISION != 0),
              "the dataset library exports the revision of its edition");

// Expands from the same list as the enum, so that a State indexes its own name, as EntryText does.
const wchar_t* const KwLDBTypeEventNames[7] = {KW_LDB_TYPE_EVENTS(KW_ENUM_NAME)};

TLogDataLink::~TLogDataLink() { FLogComponent = nullptr; }

void TLogDataLink::Forward(TKwLDBTypeEvent State, vcl::TField* Field) {
  if (FLogComponent) FLogComponent->UpdateStatus(State, Field);
}

void TLogDataLink::ActiveChanged() { Forward(dbeActiveChanged, nullptr); }
void TLogDataLink::DataSetChanged() { Forward(dbeDataSetChanged, nullptr); }
void TLogDataLink::DataSetScrolled(int) { Forward(dbeDataSetScrolled, nullptr); }
void TLogDataLink::EditingChanged() { Forward(dbeEditingChanged, nullptr); }
void TLogDataLink::LayoutChanged() { Forward(dbeLayoutChanged, nullptr); }
void TLogDataLink::RecordChanged(vcl::TField* Field) { Forward(dbeRecordChanged, Field); }
void TLogDataLink::UpdateData() { Forward(dbeUpdateData, nullptr); }

void TKwDatasetLog::Publish(vcl::TPublisher<TKwDatasetLog>& p) {
  using T = TKwDatasetLog;
  p.Component(L"DataSource", &T::GetDataSource, &T::SetDataSource);
  // The default must stay equal to the mask Create assigns, or a property at its default would not
  // describe a newly created object.
  p.Set(L"FilterEvents", &T::FFilterEvents, &T::FFilterEvents,
        std::span<const wchar_t* const>(KwLDBTypeEventNames))
      .Default(KwLAllDBTypeEvents);
#if !KW_DATASET_EARLIER_REVISION
  p.Strings(L"MonitoredFields", &T::GetMonitoredFields, &T::SetMonitoredFields);
#endif
  p.Event(L"OnChange", &T::FOnChange, &T::FOnChange);
  p.Event(L"OnSQLStatement", &T::FOnSQLStatement, &T::FOnSQLStatement);
#if !KW_DATASET_EARLIER_REVISION
  p.Event(L"OnSaveChange", &T::FOnSaveChange, &T::FOnSaveChange);
#endif
  p.Event(L"OnSQLParams", &T::FOnSQLParams, &T::FOnSQLParams);
}
KW_REGISTER_CLASS(TKwDatasetLog, TKwLogBase)

void TKwDatasetLog::Create(vcl::TComponent* AOwner) {
  TKwLogBase::Create(AOwner);
  // SetDataSource uses the link without testing it, so Create must have run before a data source
  // is set.
  FDataLink.reset(new TLogDataLink(this));
  FFilterEvents = TKwLDBTypeEvents::FromMask(KwLAllDBTypeEvents);
#if !KW_DATASET_EARLIER_REVISION
  FMonitoredFields.reset(new vcl::TStringList());
#endif
}

// The link detaches from its data source first, before the monitored fields go.
TKwDatasetLog::~TKwDatasetLog() { FDataLink.reset(); }

vcl::TDataSource* TKwDatasetLog::GetDataSource() const {
  return FDataLink ? FDataLink->DataSource() : nullptr;
}

void TKwDatasetLog::SetDataSource(vcl::TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  // Asks the data source to announce its destruction; Notification then detaches the link, which
  // would otherwise keep a dangling pointer.
  if (Value) Value->FreeNotification(this);
  if (!ComponentState().Contains(vcl::csLoading)) UpdateStatus(dbeActiveChanged, nullptr);
}

#if !KW_DATASET_EARLIER_REVISION
void TKwDatasetLog::SetMonitoredFields(vcl::TStrings* Value) { FMonitoredFields->Assign(Value); }
#endif

void TKwDatasetLog::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
  TKwLogBase::Notification(AComponent, Operation);
  // The link is tested before SetDataSource uses it. Detaching this way also reports
  // dbeActiveChanged, so the loss of the source can itself produce an entry.
  if (Operation == vcl::opRemove && FDataLink && AComponent == GetDataSource())
    SetDataSource(nullptr);
}

vcl::TDateTime TKwDatasetLog::EntryTime() const { return vcl::Now(); }

// For a field City holding R&D the entry is the date and time, then "dbeRecordChanged City:R&D"
// and a line break; in XML formatting the value becomes R&amp;D, while the line break passes
// through XmlEscape unchanged.
vcl::String TKwDatasetLog::EntryText(TKwLDBTypeEvent State, vcl::TField* Field) const {
  vcl::String text = vcl::FormatDateTime(L"c", EntryTime()) + L" " + KwLDBTypeEventNames[State];
  if (Field) text += L" " + Field->FieldName() + L":" + Field->AsString();
  text += L"\r\n";
  // An XML log takes the entry as element content: a field value is the user's data.
  return Formatting() == kwlfXML ? XmlEscape(text) : text;
}

void TKwDatasetLog::DeliverStatements() {
  vcl::TDataSet* dataSet = FDataLink->DataSet();
  // Each form is built only when its event has a handler. An empty statement, as when no field
  // changed or the state is neither dsEdit nor dsInsert, is not delivered.
  if (FOnSQLStatement.Assigned()) {
    const vcl::String sql = BuildSQLStatement(dataSet);
    if (!sql.empty()) FOnSQLStatement(this, sql);
  }
  if (FOnSQLParams.Assigned()) {
    const TParamStatement statement = BuildSQLParams(dataSet);
    if (!statement.SQLText.empty()) FOnSQLParams(this, statement.SQLText, statement.Values);
  }
}

void TKwDatasetLog::UpdateStatus(TKwLDBTypeEvent State, vcl::TField* Field) {
  if (ComponentState().Contains(vcl::csDesigning) || !Active()) return;
  if (!FFilterEvents.Contains(State)) return;
#if !KW_DATASET_EARLIER_REVISION
  // Only a notification that carries a field is held against the list: with just City listed, a
  // change of Name is dropped but a scroll is still logged.
  if (Field && FMonitoredFields->Count() > 0 && FMonitoredFields->IndexOf(Field->FieldName()) < 0)
    return;
#endif
  // Comes after the filter, so leaving dbeUpdateData out of FilterEvents silences both statement
  // events too.
  if (State == dbeUpdateData) DeliverStatements();
  vcl::String logText = EntryText(State, Field);
  // The handler may change logText, and its version goes on to the file. Text it adds is not
  // escaped again, so in XML formatting it must already be element content.
  FOnChange(this, State, Field, logText);
#if KW_DATASET_EARLIER_REVISION
  if (!LogFile().empty()) WriteAsString(L"CHANGE", logText);
#else
  bool accept = true;
  // Called even when no log file is set, with the text as OnChange left it; clearing accept stops
  // only the write.
  FOnSaveChange(this, logText, accept);
  if (accept && !LogFile().empty()) WriteAsString(L"CHANGE", logText);
#endif
}

}  // namespace kwlog
