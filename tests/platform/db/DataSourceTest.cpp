// Data sources and data links: the order of the notifications they receive and how they
// detach when the source or the data set goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/db/DataSetFixture.h"

namespace kwlog::vcl {
namespace {

using kwtest::TCustomersFixture;
using kwtest::TRecordingLink;

// Checks what data links and data source events report while a data set is edited, moved, closed
// or freed. Operations on the data set reach the source, which passes them to its links and its
// own event handlers; the tests compare the recorded lists whole, so order counts as well as
// content. Take empties the fixture's list, so each comparison covers only the operations since
// the previous one.
TEST(DataSource, LinksHearEachOperationInThePlatformOrder) {
  TCustomersFixture f;
  using V = std::vector<std::wstring>;
  f.ds->Edit();
  // The dash stands for a null field: the notice concerns the record as a whole.
  EXPECT_EQ(f.Take(), (V{L"EditingChanged", L"RecordChanged -"}));
  f.ds->FieldByName(L"NAME")->SetAsString(L"Smyth");
  EXPECT_EQ(f.Take(), (V{L"RecordChanged NAME"}));
  f.ds->Post();
  // UpdateData comes first, while the state is still dsEdit and the old value still Smith, so a
  // link can act before the edit ends.
  EXPECT_EQ(f.Take(), (V{L"UpdateData dsEdit Smith>Smyth", L"EditingChanged", L"DataSetChanged"}));
  f.ds->Next();
  EXPECT_EQ(f.Take(), (V{L"DataSetScrolled 1"}));
  // The cursor is already on the second of two records, so nothing moves and nothing is sent.
  f.ds->Next();
  EXPECT_EQ(f.Take(), V{}) << "no scroll past the end";
  f.ds->Append();
  EXPECT_EQ(f.Take(), (V{L"EditingChanged", L"DataSetChanged"}));
  f.ds->FieldByName(L"NAME")->SetAsString(L"Brown");
  f.ds->Post();
  // Nothing was taken after the assignment, so its notice leads this list. The new record's null
  // old value prints as nothing before the ">".
  EXPECT_EQ(f.Take(), (V{L"RecordChanged NAME", L"UpdateData dsInsert >Brown", L"EditingChanged",
                         L"DataSetChanged"}));
  f.ds->FieldByName(L"CITY")->SetDisplayLabel(L"Town");
  EXPECT_EQ(f.Take(), (V{L"LayoutChanged"}));
  f.ds->Delete();
  EXPECT_EQ(f.Take(), (V{L"DataSetChanged"}));
  f.ds->Close();
  EXPECT_EQ(f.Take(), (V{L"ActiveChanged"}));
  f.ds->Open();
  EXPECT_EQ(f.Take(), (V{L"ActiveChanged"}));
  // To its links a disabled source looks like a closed data set, although the data set itself
  // stays open.
  f.source->SetEnabled(false);
  EXPECT_EQ(f.Take(), (V{L"ActiveChanged"}));
  EXPECT_EQ(f.source->State(), dsInactive);
}

TEST(DataSource, DataSourceRelaysStateAndDataEvents) {
  TCustomersFixture f;
  TOwned<TComponent> target(TComponent::New<TComponent>(nullptr));
  std::vector<std::wstring> seen;
  // The sender is the data source itself, which makes the cast valid.
  f.source->OnStateChange = TNotifyEvent::Bind(target.get(), [&](TObject* s) {
    seen.push_back(L"state " + String(DataSetStateNames[static_cast<TDataSource*>(s)->State()]));
  });
  f.source->OnDataChange = TDataChangeEvent::Bind(target.get(), [&](TObject*, TField* fld) {
    seen.push_back(L"data " + (fld ? fld->FieldName() : String(L"-")));
  });
  f.source->OnUpdateData =
      TNotifyEvent::Bind(target.get(), [&](TObject*) { seen.push_back(L"update"); });
  f.ds->Edit();
  f.ds->FieldByName(L"CITY")->SetAsString(L"Paris");
  f.ds->Post();
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"state dsEdit", L"data -", L"data CITY", L"update",
                                             L"state dsBrowse", L"data -"}));
}

TEST(DataSource, FreeingTheSourceOrTheDataSetDetachesWhatFollowsIt) {
  TCustomersFixture f;
  TOwned<TDataSource> second(TComponent::New<TDataSource>(nullptr));
  second->SetDataSet(f.ds);
  TRecordingLink link;
  link.SetDataSource(second.get());
  EXPECT_TRUE(link.Active());
  second.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  // One notice came from attaching to an open data set, the other from losing the source.
  EXPECT_EQ(link.seen, (std::vector<std::wstring>{L"ActiveChanged", L"ActiveChanged"}));

  // The source outlives the data set here, so it must drop its pointer and its link must go
  // inactive.
  f.ds->Free();
  EXPECT_EQ(f.source->DataSet(), nullptr);
  EXPECT_FALSE(f.link.Active());
}

}  // namespace
}  // namespace kwlog::vcl
