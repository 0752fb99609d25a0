// Data sources and data links: what connects a data set to the controls and components that
// follow it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Published.h"
#include "platform/db/DataSet.h"

namespace kwlog::vcl {

class TDataLink;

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
