// The dataset logger on a SQLite table over ODBC: the statement handed to OnSQLStatement,
// read back token by token, describes the row the database holds after the post; failures
// during a post leave the row and the log as they were.
#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "platform/rtl/DateTime.h"
#include "src/dataset/LogDS.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using vcl::String;

// Reads the statement's tokens: names bare or double-quoted, values double-quoted, a
// doubled double quote standing for one.
class TStatementReader {
 public:
  explicit TStatementReader(std::wstring_view text) : FText(text) {}
  void Expect(std::wstring_view literal) {
    if (FText.substr(FPos, literal.size()) != literal)
      throw std::runtime_error("expected '" + vcl::ToUtf8(literal) + "' at " +
                               std::to_string(FPos));
    FPos += literal.size();
  }
  bool Next(std::wstring_view literal) {
    if (FText.substr(FPos, literal.size()) != literal) return false;
    FPos += literal.size();
    return true;
  }
  String Quoted() {
    Expect(L"\"");
    String s;
    for (;;) {
      if (FPos >= FText.size()) throw std::runtime_error("unterminated token");
      wchar_t c = FText[FPos++];
      if (c == L'"') {
        if (FPos < FText.size() && FText[FPos] == L'"') {
          ++FPos;
          s += L'"';
          continue;
        }
        return s;
      }
      s += c;
    }
  }
  String Name() {
    if (FText.substr(FPos, 1) == L"\"") return Quoted();
    const auto end = FText.find_first_of(L"=,)", FPos);
    String s(FText.substr(FPos, end - FPos));
    FPos = end;
    return s;
  }
  String Line() {
    const auto end = FText.find(L"\r\n", FPos);
    String s(FText.substr(FPos, end - FPos));
    FPos = end + 2;
    return s;
  }
  bool AtEnd() const { return FPos == FText.size(); }

 private:
  std::wstring_view FText;
  std::size_t FPos = 0;
};

using TValues = std::map<String, String>;

struct TParsed {
  String table;
  TValues set;    // UPDATE: assignments; INSERT: names and values
  TValues where;  // UPDATE: conditions
};

TParsed ParseUpdate(const String& sql) {
  TStatementReader r(sql);
  TParsed p;
  r.Expect(L"UPDATE ");
  p.table = r.Line();
  r.Expect(L"SET\r\n  ");
  do {
    String name = r.Name();
    r.Expect(L"=");
    p.set[name] = r.Quoted();
  } while (r.Next(L", "));
  r.Expect(L"\r\nWHERE\r\n  ");
  do {
    r.Expect(L"(");
    String name = r.Name();
    r.Expect(L"=");
    p.where[name] = r.Quoted();
    r.Expect(L")");
  } while (r.Next(L" AND "));
  if (!r.AtEnd()) throw std::runtime_error("text after the conditions");
  return p;
}

TParsed ParseInsert(const String& sql) {
  TStatementReader r(sql);
  TParsed p;
  r.Expect(L"INSERT INTO ");
  p.table = r.Line();
  r.Expect(L"  (");
  std::vector<String> names;
  do names.push_back(r.Name());
  while (r.Next(L", "));
  r.Expect(L")\r\nVALUES\r\n  (");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) r.Expect(L", ");
    p.set[names[i]] = r.Quoted();
  }
  r.Expect(L")");
  if (!r.AtEnd()) throw std::runtime_error("text after the values");
  return p;
}

struct Fixture {
  vcl::TOwned<vcl::TComponent> owner{vcl::TComponent::New<vcl::TComponent>(nullptr)};
  vcl::TOdbcConnection* conn;
  vcl::TOdbcTable* table = vcl::TComponent::New<vcl::TOdbcTable>(owner.get());
  vcl::TDataSource* source = vcl::TComponent::New<vcl::TDataSource>(owner.get());
  TKwDatasetLog* log = vcl::TComponent::New<TKwDatasetLog>(owner.get());
  std::vector<String> sql;

  explicit Fixture(const char* tag)
      : conn(kwtest::NewDatabase(
            owner.get(), tag,
            {L"CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, "
             L"\"home town\" VARCHAR(40), born DATE, note VARCHAR(40), CHECK (length(name) > 0))",
             L"INSERT INTO customer VALUES (1, 'Smith', 'Rome', '1970-01-02', 'regular')"})) {
    table->SetConnection(conn);
    table->SetTableName(L"customer");
    table->Open();
    source->SetDataSet(table);
    log->SetFormatting(kwlfXML);
    log->SetLogFile(kwtest::ScratchDir(L"dsodbc") + L"changes.xml");
    log->SetDataSource(source);
    log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
        owner.get(), [this](vcl::TObject*, const String& s) { sql.push_back(s); }));
    log->SetActive(true);
  }
  // The stored row as text per column, "<null>" for NULL.
  TValues Row(int id) {
    vcl::TOwned<vcl::TOdbcTable> t(vcl::TComponent::New<vcl::TOdbcTable>(nullptr));
    t->SetConnection(conn);
    t->SetTableName(L"customer");
    t->Open();
    TValues row;
    for (; !t->Eof(); t->Next())
      if (t->FieldByName(L"id")->AsInteger() == id)
        for (int i = 0; i < t->Fields().Count(); ++i)
          row[t->Fields()[i]->FieldName()] =
              t->Fields()[i]->IsNull() ? String(L"<null>") : t->Fields()[i]->AsString();
    return row;
  }
};

// Every token names a column and gives its stored text; an empty token stands for NULL
// where the column was set to NULL.
void ExpectDescribes(const TValues& tokens, const TValues& row, const TValues& nulls = {}) {
  for (const auto& [name, value] : tokens) {
    SCOPED_TRACE(vcl::ToUtf8(name));
    ASSERT_TRUE(row.count(name));
    EXPECT_EQ(nulls.count(name) ? String(L"<null>") : value, row.at(name));
  }
}

TEST(DatasetLogOdbc, UpdateStatementDescribesTheStoredRow) {
  Fixture f("update");
  const TValues before = f.Row(1);
  f.table->Edit();
  f.table->FieldByName(L"name")->SetAsString(L"O\"Brien \"Jr\"");
  f.table->FieldByName(L"home town")->SetAsString(L"Paris, \"la\" ville");
  f.table->FieldByName(L"born")->SetAsDateTime(vcl::EncodeDate(1999, 12, 31));
  f.table->FieldByName(L"note")->Clear();
  f.table->Post();
  ASSERT_EQ(f.sql.size(), 1u);
  const TParsed p = ParseUpdate(f.sql[0]);
  EXPECT_EQ(p.table, L"customer");
  EXPECT_EQ(p.set.size(), 4u);
  ExpectDescribes(p.set, f.Row(1), {{L"note", L""}});
  EXPECT_EQ(p.where.size(), 4u);
  ExpectDescribes(p.where, before);
  EXPECT_EQ(p.set.at(L"born"), vcl::DateToStr(vcl::EncodeDate(1999, 12, 31)));
}

TEST(DatasetLogOdbc, InsertStatementDescribesTheStoredRow) {
  Fixture f("insert");
  f.table->Append();
  f.table->FieldByName(L"id")->SetAsInteger(5);
  f.table->FieldByName(L"name")->SetAsString(L"Say \"hi\"");
  f.table->FieldByName(L"home town")->SetAsString(L"Oslo");
  f.table->FieldByName(L"born")->SetAsDateTime(vcl::EncodeDate(2001, 2, 3));
  f.table->Post();
  ASSERT_EQ(f.sql.size(), 1u);
  const TParsed p = ParseInsert(f.sql[0]);
  EXPECT_EQ(p.table, L"customer");
  EXPECT_EQ(p.set.size(), 4u) << "the NULL note is left out";
  const TValues row = f.Row(5);
  ExpectDescribes(p.set, row);
  EXPECT_EQ(row.at(L"note"), L"<null>");
}

TEST(DatasetLogOdbc, FailuresDuringThePostLeaveTheRowAndTheLog) {
  Fixture f("failure");
  const TValues stored = f.Row(1);
  f.log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
      f.owner.get(), [](vcl::TObject*, const String&) { throw vcl::EAbort(L"refused"); }));
  f.table->Edit();
  f.table->FieldByName(L"name")->SetAsString(L"Smyth");
  EXPECT_THROW(f.table->Post(), vcl::EAbort);
  EXPECT_EQ(f.table->State(), vcl::dsEdit);
  EXPECT_EQ(f.Row(1), stored);
  f.table->Cancel();

  f.log->SetOnSQLStatement({});
  const std::string logged = kwtest::ReadFileBytes(f.log->LogFile());
  f.table->Edit();
  f.table->FieldByName(L"name")->SetAsString(L"");
  try {
    f.table->Post();
    FAIL() << "posted";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_NE(e.Message().find(L"constraint failed"), String::npos) << vcl::ToUtf8(e.Message());
  }
  EXPECT_EQ(f.table->State(), vcl::dsEdit);
  EXPECT_EQ(f.Row(1), stored);
  const std::string after = kwtest::ReadFileBytes(f.log->LogFile());
  ASSERT_GE(after.size(), logged.size());
  EXPECT_EQ(after.substr(0, logged.size() - 7), logged.substr(0, logged.size() - 7))
      << "earlier entries stay as they were";
  EXPECT_EQ(after.substr(after.size() - 7), "</DATA>");
  EXPECT_NE(after.find(" dbeUpdateData\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kwlog
