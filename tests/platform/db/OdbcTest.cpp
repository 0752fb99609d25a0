// The ODBC data sets against real SQLite databases through Wine's odbc32, unixODBC and
// the SQLite ODBC driver, registered by the test build (ODBCSYSINI).
#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "tests/platform/db/DbTestSupport.h"

namespace kwlog::vcl {
namespace {

// Runs the ODBC table, query and connection classes against real SQLite files. Db creates the
// people table with one row, opens a TOdbcTable on it, and reads stored rows back through a
// separate query, so checks see the database and not the table's own buffer. The tag given to Db
// becomes part of the file name, and an existing file of that name is removed first, so each test
// needs its own tag.
const wchar_t* const kSchema =
    L"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, "
    L"\"home town\" VARCHAR(40), born DATE, seen TIMESTAMP, score REAL, vip BIT, "
    L"photo BLOB, notes TEXT, CHECK (length(name) > 0))";

// The order of the members matters: conn and table are created with owner as their owner, so owner
// has to be declared, and thus constructed, before them.
struct Db {
  TOwned<TComponent> owner{TComponent::New<TComponent>(nullptr)};
  TOdbcConnection* conn;
  TOdbcTable* table;
  explicit Db(const char* tag)
      : conn(kwtest::NewDatabase(owner.get(), tag,
                                 {kSchema,
                                  L"INSERT INTO people (id, name, born) VALUES (1, 'Smith', "
                                  L"'1970-01-02')"})),
        table(TComponent::New<TOdbcTable>(owner.get())) {
    table->SetConnection(conn);
    table->SetTableName(L"people");
    table->Open();
  }
  // The stored row, read through a query of its own.
  TRecordValues Row(int id) {
    TOwned<TOdbcQuery> q(TComponent::New<TOdbcQuery>(nullptr));
    q->SetConnection(conn);
    // SELECT * returns the columns in the order of kSchema, so callers index the result by
    // position: 1 is name, 5 is score, 8 is notes.
    q->SQL()->SetText(L"SELECT * FROM people WHERE id = " + IntToStr(id));
    q->Open();
    TRecordValues r;
    // An id that is not stored gives an empty vector, which is how the tests recognise a deleted
    // row.
    if (!q->IsEmpty())
      for (int i = 0; i < q->Fields().Count(); ++i) r.push_back(q->Fields()[i]->Value());
    return r;
  }
};

TEST(Odbc, TableReadsColumnsWithTheirTypesAndNulls) {
  Db db("read");
  struct Col {
    const wchar_t* name;
    TFieldType type;
  } cols[] = {{L"id", ftInteger},  {L"name", ftString},   {L"home town", ftString},
              {L"born", ftDate},   {L"seen", ftDateTime}, {L"score", ftFloat},
              {L"vip", ftBoolean}, {L"photo", ftBlob},    {L"notes", ftMemo}};
  // Stops the test here if the column count is wrong.
  ASSERT_EQ(db.table->Fields().Count(), 9);
  for (const Col& c : cols) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db.table->FieldByName(c.name)->DataType(), c.type);
  }
  EXPECT_EQ(db.table->RecordCount(), 1);
  EXPECT_EQ(db.table->FieldByName(L"name")->AsString(), L"Smith");
  EXPECT_EQ(db.table->FieldByName(L"born")->AsDateTime(), EncodeDate(1970, 1, 2));
  EXPECT_TRUE(db.table->FieldByName(L"home town")->IsNull());
  EXPECT_TRUE(db.table->FieldByName(L"photo")->IsNull());
}

TEST(Odbc, PostsWriteValuesAsParametersAndReadBackUnchanged) {
  Db db("write");
  // Pasted into the statement text, this value would end the string literal early; it comes back
  // unchanged only if it travels as data.
  const String quoted = L"O'Brien \"the\" ; DROP TABLE people; --";
  const TDateTime seen = EncodeDate(2026, 12, 21) + EncodeTime(10, 30, 15, 250);
  db.table->Edit();
  db.table->FieldByName(L"name")->SetAsString(quoted);
  db.table->FieldByName(L"home town")->SetAsString(L"Rome");
  db.table->FieldByName(L"seen")->SetAsDateTime(seen);
  db.table->FieldByName(L"score")->SetAsFloat(2.5);
  db.table->FieldByName(L"vip")->SetAsBoolean(true);
  // The explicit length is needed because the first character is zero, where a plain wide string
  // would end.
  db.table->FieldByName(L"photo")->SetValue(Variant(String(L"\x00\x01\xfe\xff", 4)));
  String notes;
  // Each turn adds two non-ASCII characters and a digit, 9000 characters in all. The digit is
  // appended separately, since inside the literal it would be taken as part of the hex escape.
  for (int i = 0; i < 3000; ++i) notes += L"\x00fc\x20ac" + IntToStr(i % 10);
  db.table->FieldByName(L"notes")->SetAsString(notes);
  db.table->Post();
  db.table->Append();
  db.table->FieldByName(L"id")->SetAsInteger(2);
  db.table->FieldByName(L"name")->SetAsString(L"Jones");
  db.table->Post();

  TRecordValues row = db.Row(1);
  ASSERT_EQ(row.size(), 9u);
  EXPECT_EQ(VarToStr(row[1]), quoted);
  EXPECT_EQ(VarToStr(row[2]), L"Rome");
  // Date-times count in days, so 1e-8 allows a difference of a little under one millisecond.
  EXPECT_NEAR(row[4].AsDouble(), seen, 1e-8);
  EXPECT_EQ(row[5].AsDouble(), 2.5);
  EXPECT_TRUE(row[6].AsBoolean());
  EXPECT_EQ(VarToStr(row[7]), String(L"\x00\x01\xfe\xff", 4));
  EXPECT_EQ(VarToStr(row[8]), notes) << "long text read back in pieces";
  EXPECT_EQ(VarToStr(db.Row(2)[1]), L"Jones");
  // Column 3 is born, which was not assigned for Jones.
  EXPECT_TRUE(db.Row(2)[3].IsNull());

  // The cursor is still on the appended record, so this removes Jones.
  db.table->Delete();
  EXPECT_TRUE(db.Row(2).empty());
  // Opening again reads the rows afresh, so the count reflects what was stored.
  db.table->Close();
  db.table->Open();
  EXPECT_EQ(db.table->RecordCount(), 1);
}

TEST(Odbc, AConstraintViolationRaisesTheDriversMessageAndStaysInEdit) {
  Db db("constraint");
  db.table->Edit();
  // The schema demands a name that is not null and longer than zero, so empty text is refused
  // whichever way it reaches the database.
  db.table->FieldByName(L"name")->SetAsString(L"");
  try {
    db.table->Post();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(L"constraint failed"), String::npos) << ToUtf8(e.Message());
  }
  EXPECT_EQ(db.table->State(), dsEdit);
  // The table still holds the rejected edit, while the separate query shows the stored row
  // unchanged.
  EXPECT_EQ(VarToStr(db.Row(1)[1]), L"Smith");
  db.table->Cancel();

  db.table->Append();
  db.table->FieldByName(L"id")->SetAsInteger(1);
  db.table->FieldByName(L"name")->SetAsString(L"Twin");
  EXPECT_THROW(db.table->Post(), EDatabaseError) << "duplicate primary key";
  EXPECT_EQ(db.table->State(), dsInsert);
}

TEST(Odbc, AWriteThatWouldChangeSeveralRowsIsRolledBack) {
  TOwned<TComponent> owner(TComponent::New<TComponent>(nullptr));
  // The table has no key and its two rows are identical, so no condition on column values can pick
  // out just one of them. An update or delete meant for the current row would match both.
  TOdbcConnection* conn = kwtest::NewDatabase(
      owner.get(), "nokey",
      {L"CREATE TABLE pairs (a INTEGER, b VARCHAR(10))", L"INSERT INTO pairs VALUES (1, 'x')",
       L"INSERT INTO pairs VALUES (1, 'x')"});
  auto* table = TComponent::New<TOdbcTable>(owner.get());
  table->SetConnection(conn);
  table->SetTableName(L"pairs");
  table->Open();
  table->Edit();
  table->FieldByName(L"b")->SetAsString(L"y");
  EXPECT_THROW(table->Post(), EDatabaseError);
  EXPECT_EQ(table->State(), dsEdit);
  table->Cancel();
  EXPECT_THROW(table->Delete(), EDatabaseError);
  // The table is read again from the database, which must still hold both rows with their old
  // values.
  table->Close();
  table->Open();
  ASSERT_EQ(table->RecordCount(), 2);
  for (; !table->Eof(); table->Next()) EXPECT_EQ(table->FieldByName(L"b")->AsString(), L"x");
  conn->ExecSQL(L"INSERT INTO pairs VALUES (2, 'z')");
  TOwned<TOdbcConnection> other(TComponent::New<TOdbcConnection>(nullptr));
  other->SetConnectionString(conn->ConnectionString());
  // A second connection can delete the new row only if the insert was committed, so a result of 1
  // shows that the rollbacks left no transaction open on the first.
  EXPECT_EQ(other->ExecSQL(L"DELETE FROM pairs WHERE a = 2"), 1)
      << "later statements commit on their own again";
}

// Each case must fail to connect with a message that holds the masked connection string and the
// driver manager's reason. Both PWD and Password are covered, one followed by a semicolon and one
// at the very end of the string.
TEST(Odbc, ConnectionFailuresNameTheConnectionWithoutItsPassword) {
  struct Case {
    const wchar_t* connection;
    const wchar_t* shown;
    const wchar_t* diagnostic;
  } cases[] = {
      {L"Driver={No Such Driver};Database=x.db;PWD=secret;",
       L"'Driver={No Such Driver};Database=x.db;PWD=***;'", L"Can't open lib 'No Such Driver'"},
      {L"DSN=NoSuchSource;Password=secret", L"'DSN=NoSuchSource;Password=***'",
       L"Data source name not found"},
  };
  for (const Case& c : cases) {
    TOwned<TOdbcConnection> conn(TComponent::New<TOdbcConnection>(nullptr));
    conn->SetConnectionString(c.connection);
    try {
      conn->Open();
      // ADD_FAILURE records the problem and carries on, so the remaining cases still run; FAIL
      // would leave the test.
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.shown), String::npos) << ToUtf8(e.Message());
      EXPECT_EQ(e.Message().find(L"secret"), String::npos);
      EXPECT_NE(e.Message().find(c.diagnostic), String::npos) << ToUtf8(e.Message());
    }
    EXPECT_FALSE(conn->Connected());
  }
}

TEST(Odbc, QueryIsReadOnlyAndBadSqlRaises) {
  Db db("query");
  TOwned<TOdbcQuery> q(TComponent::New<TOdbcQuery>(nullptr));
  q->SetConnection(db.conn);
  q->SQL()->SetText(L"SELECT name FROM people");
  q->Open();
  EXPECT_EQ(q->FieldByName(L"name")->AsString(), L"Smith");
  EXPECT_THROW(q->Edit(), EDatabaseError);
  q->Close();
  q->SQL()->SetText(L"SELECT nothing FROM nowhere");
  EXPECT_THROW(q->Open(), EDatabaseError);
  // A failed Open leaves the query inactive, and it is used again below with new SQL.
  EXPECT_FALSE(q->Active());
  q->SQL()->SetText(L"UPDATE people SET score = ? WHERE id = 1");
  // Parameters are pairs of value and field type, here one for the single question mark; the
  // result is the number of rows changed.
  EXPECT_EQ(q->ExecSQL({{Variant(4.0), ftFloat}}), 1);
  EXPECT_EQ(db.Row(1)[5].AsDouble(), 4.0);
}

}  // namespace
}  // namespace kwlog::vcl
