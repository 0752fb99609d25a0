// The in-memory data set: cursor, edit states, old and new values, errors and events.
#include <gtest/gtest.h>

#include "tests/platform/db/DataSetFixture.h"

namespace kwlog::vcl {
namespace {

using kwtest::TCustomersFixture;

// Drives the in-memory customer table through moves, edits, posts and deletes, and checks
// position, state and field values after each call. Every test builds its own TCustomersFixture,
// so it starts on Smith, record 1 of 2, with nothing pending. Steps inside a test build on each
// other: a record left in edit or insert has to be posted or cancelled before the next part
// begins.
TEST(DataSet, CursorMovesAndReportsItsEnds) {
  TCustomersFixture f;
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
  // The steps run in order, each from where the last one stopped. MoveBy returns the signed
  // distance really covered: from record 2, a request for 5 moves 1, stops on record 3 and sets
  // Eof. Moving back to record 2 clears it.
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
  TCustomersFixture f;
  // The field was defined as NAME, so this also shows that lookup ignores case.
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
  // Posting makes the new value the baseline for the next edit, so old and current agree again.
  EXPECT_EQ(VarToStr(name->OldValue()), L"Smyth");

  f.ds->Insert();
  EXPECT_TRUE(name->OldValue().IsNull()) << "a new record has no old values";
  name->SetAsString(L"Brown");
  f.ds->Post();
  EXPECT_EQ(f.ds->RecNo(), 1) << "Insert places the record before the current one";
  // Brown is current here; deleting it brings the record that followed, Smyth, under the cursor.
  f.ds->Delete();
  EXPECT_EQ(f.ds->RecordCount(), 2);
  EXPECT_EQ(name->AsString(), L"Smyth");
}

TEST(DataSet, OperationsOutOfStateRaiseDatabaseErrorsNamingTheDataSet) {
  TCustomersFixture f;
  f.ds->SetName(L"Customers");
  // Returns the error text of op, or "no error" if it finishes. An exception of another type
  // passes through and fails the test.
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
  // The refused Post kept the new record pending, so it is dropped before the closed state is
  // tried.
  f.ds->Cancel();
  f.ds->Close();
  EXPECT_EQ(message([&] { f.ds->Edit(); }),
            L"Customers: Cannot perform this operation on a closed dataset");
}

TEST(DataSet, AFailingBeforePostLeavesTheRecordInEdit) {
  TCustomersFixture f;
  TOwned<TComponent> target(TComponent::New<TComponent>(nullptr));
  // The handler throws before the record is stored, and Post lets the exception reach its caller.
  f.ds->BeforePost =
      TDataSetNotifyEvent::Bind(target.get(), [](TDataSet*) { throw EAbort(L"vetoed"); });
  f.ds->Edit();
  f.ds->FieldByName(L"NAME")->SetAsString(L"Smyth");
  EXPECT_THROW(f.ds->Post(), EAbort);
  EXPECT_EQ(f.ds->State(), dsEdit);
  f.ds->Cancel();
  EXPECT_EQ(f.ds->FieldByName(L"NAME")->AsString(), L"Smith");
}

}  // namespace
}  // namespace kwlog::vcl
