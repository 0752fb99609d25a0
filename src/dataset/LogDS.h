// The dataset logger: follows a data source through its own data link and writes one
// "CHANGE" entry per notification, and hands the host statement text for stored records.
//
// Editions 230 and 240 carry the earlier revision of the component (no MonitoredFields,
// no OnSaveChange). The library built for such an edition exports
// KW_DATASET_EARLIER_REVISION=1 to everything that links it, so this header always
// matches the library it is used with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "src/core/LogBase.h"

#ifndef KW_DATASET_EARLIER_REVISION
#define KW_DATASET_EARLIER_REVISION 0
#endif

namespace kwlog {

#define KW_LDB_TYPE_EVENTS(X) \
  X(dbeActiveChanged)         \
  X(dbeEditingChanged)        \
  X(dbeDataSetChanged)        \
  X(dbeDataSetScrolled)       \
  X(dbeLayoutChanged)         \
  X(dbeRecordChanged)         \
  X(dbeUpdateData)
/// The seven notifications; their names are part of the log text.
enum TKwLDBTypeEvent : std::uint8_t { KW_LDB_TYPE_EVENTS(KW_ENUM_MEMBER) };
extern const wchar_t* const KwLDBTypeEventNames[7];
using TKwLDBTypeEvents = vcl::TSet<TKwLDBTypeEvent>;
/// All seven notifications (mask 127).
inline constexpr std::uint64_t KwLAllDBTypeEvents = 127;

/// (Sender, State, Field or null, LogText in-out).
using TKwLDataChangeEvent = vcl::TEvent<vcl::TObject*, TKwLDBTypeEvent, vcl::TField*, vcl::String&>;
/// (Sender, SQL).
using TKwLSQLStatementEvent = vcl::TEvent<vcl::TObject*, const vcl::String&>;
/// (Sender, SQLText with a "?" per value, Values in marker order): the statement of
/// OnSQLStatement in the form a host can execute safely (BuildParamStatement).
using TKwLSQLParamsEvent =
    vcl::TEvent<vcl::TObject*, const vcl::String&, const std::vector<vcl::Variant>&>;
#if !KW_DATASET_EARLIER_REVISION
/// (Sender, LogText in-out, Accept in-out: true on entry).
using TKwLSaveChangeEvent = vcl::TEvent<vcl::TObject*, vcl::String&, bool&>;
#endif

class TKwDatasetLog;

/// The logger's own data link: forwards seven notifications to UpdateStatus and nothing
/// else (none of the base link's handling runs).
class TLogDataLink : public vcl::TDataLink {
  KW_CLASS(TLogDataLink)
 public:
  explicit TLogDataLink(TKwDatasetLog* ALogComponent) : FLogComponent(ALogComponent) {}
  /// Forgets the component first: what detaching reports reaches nobody.
  ~TLogDataLink() override;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int Distance) override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(vcl::TField* Field) override;
  void UpdateData() override;

 private:
  void Forward(TKwLDBTypeEvent State, vcl::TField* Field);
  TKwDatasetLog* FLogComponent;
};

/// Logs the notifications of one data source while Active. The link stays attached for as
/// long as DataSource is set, active or not.
class TKwDatasetLog : public TKwLogBase {
  KW_CLASS(TKwDatasetLog)
 public:
  TKwDatasetLog() = default;
  /// Published after TKwLogBase's, in the edition's order.
  static void Publish(vcl::TPublisher<TKwDatasetLog>& p);
  /// Frees the data link first, then the field list.
  ~TKwDatasetLog() override;
  void Create(vcl::TComponent* AOwner) override;

  vcl::TDataSource* GetDataSource() const;
  /// Attaches the link (null detaches it) and, unless loading, reports dbeActiveChanged.
  void SetDataSource(vcl::TDataSource* Value);
  TKwLDBTypeEvents FilterEvents() const { return FFilterEvents; }
  void SetFilterEvents(TKwLDBTypeEvents Value) { FFilterEvents = Value; }
#if !KW_DATASET_EARLIER_REVISION
  /// Field names whose dbeRecordChanged notifications are logged (empty: all); owned.
  vcl::TStringList* GetMonitoredFields() const { return FMonitoredFields.get(); }
  /// Copies the entries of Value; the caller keeps its list.
  void SetMonitoredFields(vcl::TStrings* Value);
#endif

  TKwLDataChangeEvent OnChange() const { return FOnChange; }
  void SetOnChange(const TKwLDataChangeEvent& Value) { FOnChange = Value; }
  TKwLSQLStatementEvent OnSQLStatement() const { return FOnSQLStatement; }
  void SetOnSQLStatement(const TKwLSQLStatementEvent& Value) { FOnSQLStatement = Value; }
  /// Called after OnSQLStatement for the same record, with the same statement as text with
  /// markers and typed values: statement text quotes values in double quotes, which a
  /// database may read as a column name.
  TKwLSQLParamsEvent OnSQLParams() const { return FOnSQLParams; }
  void SetOnSQLParams(const TKwLSQLParamsEvent& Value) { FOnSQLParams = Value; }
#if !KW_DATASET_EARLIER_REVISION
  TKwLSaveChangeEvent OnSaveChange() const { return FOnSaveChange; }
  void SetOnSaveChange(const TKwLSaveChangeEvent& Value) { FOnSaveChange = Value; }
#endif

 protected:
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
  /// Turns one notification into callbacks and at most one entry. Catches nothing: a
  /// failure interrupts the data-access operation that sent the notification. In XML
  /// formatting the entry's text is escaped (XmlEscape) before the callbacks see it.
  virtual void UpdateStatus(TKwLDBTypeEvent State, vcl::TField* Field);
  /// The date and time an entry starts with: the local time now.
  virtual vcl::TDateTime EntryTime() const;

 private:
  friend class TLogDataLink;
  vcl::String EntryText(TKwLDBTypeEvent State, vcl::TField* Field) const;
  /// Hands the statement of the record being stored to the assigned statement events.
  void DeliverStatements();

#if KW_DATASET_EARLIER_REVISION
  vcl::TOwned<TLogDataLink> FDataLink;
  TKwLDataChangeEvent FOnChange;
  TKwLSQLStatementEvent FOnSQLStatement;
  TKwLDBTypeEvents FFilterEvents;
  TKwLSQLParamsEvent FOnSQLParams;
#else
  vcl::TOwned<TLogDataLink> FDataLink;
  TKwLDBTypeEvents FFilterEvents;
  vcl::TOwned<vcl::TStringList> FMonitoredFields;
  TKwLDataChangeEvent FOnChange;
  TKwLSQLStatementEvent FOnSQLStatement;
  TKwLSaveChangeEvent FOnSaveChange;
  TKwLSQLParamsEvent FOnSQLParams;
#endif
};

}  // namespace kwlog
