// The in-memory data set: cursor, edit states, field values and their text forms, and the
// order of the notifications that data links and data sources receive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "tests/platform/db/DbTestSupport.h"

namespace kwlog::vcl {
namespace {

using kwtest::NewCustomers;

// Writes down every notification in the order it arrives.
class TRecordingLink : public TDataLink {
  KW_CLASS(TRecordingLink)
 public:
  std::vector<std::wstring> seen;

 protected:
  void ActiveChanged() override { seen.push_back(L"ActiveChanged"); }
  void DataSetChanged() override { seen.push_back(L"DataSetChanged"); }
  void DataSetScrolled(int Distance) override {
    seen.push_back(L"DataSetScrolled " + IntToStr(Distance));
  }
  void EditingChanged() override { seen.push_back(L"EditingChanged"); }
  void LayoutChanged() override { seen.push_back(L"LayoutChanged"); }
  void RecordChanged(TField* Field) override {
    seen.push_back(L"RecordChanged " + (Field ? Field->FieldName() : String(L"-")));
  }
  void UpdateData() override {
    TField* name = DataSet()->FieldByName(L"NAME");
    seen.push_back(L"UpdateData " + String(DataSetStateNames[DataSet()->State()]) + L" " +
                   VarToStr(name->OldValue()) + L">" + VarToStr(name->NewValue()));
  }
};

struct Fixture {
  TOwned<TComponent> owner{TComponent::New<TComponent>(nullptr)};
  TMemDataSet* ds = NewCustomers(owner.get());
  TDataSource* source = TComponent::New<TDataSource>(owner.get());
  TRecordingLink link;
  Fixture() {
    source->SetDataSet(ds);
    link.SetDataSource(source);
    link.seen.clear();
  }
  std::vector<std::wstring> Take() { return std::exchange(link.seen, {}); }
};

TEST(DataSet, CursorMovesAndReportsItsEnds) {
  Fixture f;
  f.ds->Append();
  f.ds->FieldByName(L"ID")->SetAsInteger(3);
  f.ds->Post();
  f.ds->First();
  EXPECT_TRUE(f.ds->Bof());
  EXPECT_FALSE(f.ds->Eof());
  EXPECT_EQ(f.ds->RecordCount(), 3);
  struct Step {
    int distance;
    int moved, recNo;
    bool bof, eof;
  } steps[] = {{1, 1, 2, false, false},   {5, 1, 3, false, true},   {1, 0, 3, false, true},
               {-1, -1, 2, false, false}, {-9, -1, 1, true, false}, {-1, 0, 1, true, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.distance);
    EXPECT_EQ(f.ds->MoveBy(s.distance), s.moved);
    EXPECT_EQ(f.ds->RecNo(), s.recNo);
    EXPECT_EQ(f.ds->Bof(), s.bof);
    EXPECT_EQ(f.ds->Eof(), s.eof);
  }
  f.ds->Last();
  EXPECT_TRUE(f.ds->Eof());
  EXPECT_EQ(f.ds->FieldByName(L"ID")->AsInteger(), 3);
}

TEST(DataSet, EditKeepsTheOldValueUntilPostAndCancelRestoresIt) {
  Fixture f;
  TField* name = f.ds->FieldByName(L"name");
  f.ds->Edit();
  EXPECT_EQ(f.ds->State(), dsEdit);
  name->SetAsString(L"Smyth");
  EXPECT_EQ(VarToStr(name->OldValue()), L"Smith");
  EXPECT_EQ(VarToStr(name->NewValue()), L"Smyth");
  f.ds->Cancel();
  EXPECT_EQ(f.ds->State(), dsBrowse);
  EXPECT_EQ(name->AsString(), L"Smith");

  f.ds->Edit();
  name->SetAsString(L"Smyth");
  f.ds->Post();
  EXPECT_EQ(name->AsString(), L"Smyth");
  EXPECT_EQ(VarToStr(name->OldValue()), L"Smyth");

  f.ds->Insert();
  EXPECT_TRUE(name->OldValue().IsNull()) << "a new record has no old values";
  name->SetAsString(L"Brown");
  f.ds->Post();
  EXPECT_EQ(f.ds->RecNo(), 1) << "Insert places the record before the current one";
  f.ds->Delete();
  EXPECT_EQ(f.ds->RecordCount(), 2);
  EXPECT_EQ(name->AsString(), L"Smyth");
}

TEST(DataSet, OperationsOutOfStateRaiseDatabaseErrorsNamingTheDataSet) {
  Fixture f;
  f.ds->SetName(L"Customers");
  auto message = [](auto&& op) {
    try {
      op();
    } catch (const EDatabaseError& e) {
      return String(e.Message());
    }
    return String(L"no error");
  };
  EXPECT_EQ(message([&] { f.ds->FieldByName(L"ID")->SetAsInteger(5); }),
            L"Customers: Dataset not in edit or insert mode");
  EXPECT_EQ(message([&] { f.ds->FieldByName(L"PRICE"); }), L"Customers: Field 'PRICE' not found");
  EXPECT_EQ(message([&] { f.ds->Post(); }), L"Customers: Dataset not in edit or insert mode");
  f.ds->Fields()[0]->SetRequired(true);
  f.ds->Append();
  EXPECT_EQ(message([&] { f.ds->Post(); }), L"Customers: Field 'ID' must have a value");
  EXPECT_EQ(f.ds->State(), dsInsert);
  f.ds->Cancel();
  f.ds->Close();
  EXPECT_EQ(message([&] { f.ds->Edit(); }),
            L"Customers: Cannot perform this operation on a closed dataset");
}

TEST(DataSet, AFailingBeforePostLeavesTheRecordInEdit) {
  Fixture f;
  TOwned<TComponent> target(TComponent::New<TComponent>(nullptr));
  f.ds->BeforePost =
      TDataSetNotifyEvent::Bind(target.get(), [](TDataSet*) { throw EAbort(L"vetoed"); });
  f.ds->Edit();
  f.ds->FieldByName(L"NAME")->SetAsString(L"Smyth");
  EXPECT_THROW(f.ds->Post(), EAbort);
  EXPECT_EQ(f.ds->State(), dsEdit);
  f.ds->Cancel();
  EXPECT_EQ(f.ds->FieldByName(L"NAME")->AsString(), L"Smith");
}

TEST(DataSet, LinksHearEachOperationInThePlatformOrder) {
  Fixture f;
  using V = std::vector<std::wstring>;
  f.ds->Edit();
  EXPECT_EQ(f.Take(), (V{L"EditingChanged", L"RecordChanged -"}));
  f.ds->FieldByName(L"NAME")->SetAsString(L"Smyth");
  EXPECT_EQ(f.Take(), (V{L"RecordChanged NAME"}));
  f.ds->Post();
  EXPECT_EQ(f.Take(), (V{L"UpdateData dsEdit Smith>Smyth", L"EditingChanged", L"DataSetChanged"}));
  f.ds->Next();
  EXPECT_EQ(f.Take(), (V{L"DataSetScrolled 1"}));
  f.ds->Next();
  EXPECT_EQ(f.Take(), V{}) << "no scroll past the end";
  f.ds->Append();
  EXPECT_EQ(f.Take(), (V{L"EditingChanged", L"DataSetChanged"}));
  f.ds->FieldByName(L"NAME")->SetAsString(L"Brown");
  f.ds->Post();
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
  f.source->SetEnabled(false);
  EXPECT_EQ(f.Take(), (V{L"ActiveChanged"}));
  EXPECT_EQ(f.source->State(), dsInactive);
}

TEST(DataSet, DataSourceRelaysStateAndDataEvents) {
  Fixture f;
  TOwned<TComponent> target(TComponent::New<TComponent>(nullptr));
  std::vector<std::wstring> seen;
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

TEST(DataSet, FreeingTheSourceOrTheDataSetDetachesWhatFollowsIt) {
  Fixture f;
  TOwned<TDataSource> second(TComponent::New<TDataSource>(nullptr));
  second->SetDataSet(f.ds);
  TRecordingLink link;
  link.SetDataSource(second.get());
  EXPECT_TRUE(link.Active());
  second.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_EQ(link.seen, (std::vector<std::wstring>{L"ActiveChanged", L"ActiveChanged"}));

  f.ds->Free();
  EXPECT_EQ(f.source->DataSet(), nullptr);
  EXPECT_FALSE(f.link.Active());
}

// Text forms follow the process's locale (the test runs under en-US and de-DE).
TEST(Fields, EachTypeConvertsAndShowsItsValueInTheLocale) {
  const bool german =
      std::getenv("KW_LOCALE") && std::string(std::getenv("KW_LOCALE")) == "de_DE.UTF-8";
  TOwned<TMemDataSet> ds(TComponent::New<TMemDataSet>(nullptr));
  struct Case {
    TFieldType type;
    Variant value;
    const wchar_t *en, *de;
  } cases[] = {
      {ftString, Variant(L"O'Hara \"x\""), L"O'Hara \"x\"", L"O'Hara \"x\""},
      {ftSmallint, Variant(L"-32768"), L"-32768", L"-32768"},
      {ftInteger, Variant(2.6), L"3", L"3"},
      {ftLargeint, Variant(std::int64_t{9000000000}), L"9000000000", L"9000000000"},
      {ftBoolean, Variant(L"true"), L"True", L"True"},
      {ftFloat, Variant(1.5), L"1.5", L"1,5"},
      {ftCurrency, Variant(2.123456), L"2.1235", L"2,1235"},
      {ftDate, Variant::FromDateTime(EncodeDate(2026, 12, 21) + 0.5), L"12/21/2026", L"21.12.2026"},
      {ftTime, Variant::FromDateTime(EncodeDate(2026, 12, 21) + 0.75), L"6:00:00 PM", L"18:00:00"},
      {ftDateTime, Variant::FromDateTime(EncodeDate(2026, 12, 21) + 0.75), L"12/21/2026 6:00:00 PM",
       L"21.12.2026 18:00:00"},
      {ftMemo, Variant(L"line 1\r\nline 2"), L"line 1\r\nline 2", L"line 1\r\nline 2"},
      {ftBlob, Variant(String(L"\x01\xff", 2)), L"\x01\xff", L"\x01\xff"},
  };
  for (const Case& c : cases) ds->FieldDefs()->Add(FieldTypeNames[c.type], c.type);
  ds->Open();
  ds->Append();
  for (const Case& c : cases) {
    TField* fld = ds->FieldByName(FieldTypeNames[c.type]);
    SCOPED_TRACE(fld->FieldName());
    EXPECT_TRUE(fld->IsNull());
    EXPECT_EQ(fld->AsString(), L"") << "null reads as empty text";
    fld->SetValue(c.value);
    EXPECT_EQ(fld->AsString(), german ? c.de : c.en);
  }
  ds->Post();
  EXPECT_EQ(ds->FieldByName(L"ftTime")->AsDateTime(), 0.75);
  EXPECT_EQ(ds->FieldByName(L"ftDate")->AsDateTime(), EncodeDate(2026, 12, 21));
  EXPECT_TRUE(ds->FieldByName(L"ftBoolean")->AsBoolean());
}

TEST(Fields, ValuesThatDoNotFitTheTypeAreRefused) {
  TOwned<TMemDataSet> ds(TComponent::New<TMemDataSet>(nullptr));
  ds->FieldDefs()->Add(L"S", ftString, 3);
  ds->FieldDefs()->Add(L"I16", ftSmallint);
  ds->FieldDefs()->Add(L"I32", ftInteger);
  ds->FieldDefs()->Add(L"B", ftBoolean);
  ds->FieldDefs()->Add(L"D", ftDate);
  ds->FieldDefs()->Add(L"X", ftBlob);
  ds->Open();
  ds->Append();
  auto set = [&](const wchar_t* name, const Variant& v) { ds->FieldByName(name)->SetValue(v); };
  EXPECT_THROW(set(L"S", Variant(L"abcd")), EDatabaseError);
  EXPECT_THROW(set(L"I16", Variant(40000)), ERangeError);
  EXPECT_THROW(set(L"I32", Variant(std::int64_t{1} << 40)), ERangeError);
  EXPECT_THROW(set(L"I32", Variant(L"12x")), EConvertError);
  EXPECT_THROW(ds->FieldByName(L"I32")->SetAsString(L"1.5"), EConvertError);
  EXPECT_THROW(ds->FieldByName(L"B")->SetAsString(L"yes"), EConvertError);
  EXPECT_THROW(set(L"D", Variant(L"2026-12-21")), EConvertError);
  EXPECT_THROW(set(L"X", Variant(L"\x100")), EConvertError);
  ds->FieldByName(L"I32")->SetAsString(L"");
  EXPECT_TRUE(ds->FieldByName(L"I32")->IsNull()) << "empty text clears a non-text field";
  for (int i = 0; i < ds->Fields().Count(); ++i) EXPECT_TRUE(ds->Fields()[i]->IsNull());
}

}  // namespace
}  // namespace kwlog::vcl
