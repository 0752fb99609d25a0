// The customer table of DbTestSupport.h behind a data source that a recording link follows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "tests/platform/db/DbTestSupport.h"

namespace kwtest {

// Writes down every notification in the order it arrives.
class TRecordingLink : public kwlog::vcl::TDataLink {
  KW_CLASS(TRecordingLink)
 public:
  std::vector<std::wstring> seen;

 protected:
  void ActiveChanged() override { seen.push_back(L"ActiveChanged"); }
  void DataSetChanged() override { seen.push_back(L"DataSetChanged"); }
  void DataSetScrolled(int Distance) override {
    seen.push_back(L"DataSetScrolled " + kwlog::vcl::IntToStr(Distance));
  }
  void EditingChanged() override { seen.push_back(L"EditingChanged"); }
  void LayoutChanged() override { seen.push_back(L"LayoutChanged"); }
  void RecordChanged(kwlog::vcl::TField* Field) override {
    seen.push_back(L"RecordChanged " + (Field ? Field->FieldName() : kwlog::vcl::String(L"-")));
  }
  void UpdateData() override {
    using namespace kwlog::vcl;
    TField* name = DataSet()->FieldByName(L"NAME");
    seen.push_back(L"UpdateData " + String(DataSetStateNames[DataSet()->State()]) + L" " +
                   VarToStr(name->OldValue()) + L">" + VarToStr(name->NewValue()));
  }
};

/// The customers (owned by owner) with a data source and the link attached; the link has
/// seen nothing yet.
struct TCustomersFixture {
  kwlog::vcl::TOwned<kwlog::vcl::TComponent> owner{
      kwlog::vcl::TComponent::New<kwlog::vcl::TComponent>(nullptr)};
  kwlog::vcl::TMemDataSet* ds = NewCustomers(owner.get());
  kwlog::vcl::TDataSource* source =
      kwlog::vcl::TComponent::New<kwlog::vcl::TDataSource>(owner.get());
  TRecordingLink link;
  TCustomersFixture() {
    source->SetDataSet(ds);
    link.SetDataSource(source);
    link.seen.clear();
  }
  std::vector<std::wstring> Take() { return std::exchange(link.seen, {}); }
};

}  // namespace kwtest
