// The dataset logger on a SQLite table over ODBC: the statement handed to OnSQLStatement,
// read back token by token, describes the row the database holds after the post; failures
// during a post leave the row and the log as they were.
#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "platform/rtl/DateTime.h"
#include "src/dataset/LogDS.h"
#include "src/dataset/LogDSStatement.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/platform/rtl/RtlTestLocale.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using vcl::String;

// Reads the statement's tokens: names bare or double-quoted, values double-quoted, a
// doubled double quote standing for one.
class TStatementReader {
 public:
  // Keeps only a view, so the text must outlive the reader. Both parsers pass the caller's string
  // and are done with the reader before they return.
  explicit TStatementReader(std::wstring_view text) : FText(text) {}
  // Consumes text that must come next. Near the end substr returns a shorter piece, which differs
  // from the literal, so a truncated statement throws here with its position.
  void Expect(std::wstring_view literal) {
    if (FText.substr(FPos, literal.size()) != literal)
      throw std::runtime_error("expected '" + vcl::ToUtf8(literal) + "' at " +
                               std::to_string(FPos));
    FPos += literal.size();
  }
  // Moves on only after a match. After false the position is unchanged, which lets the parsers'
  // loops end at a missing separator and continue with Expect from the same place.
  bool Next(std::wstring_view literal) {
    if (FText.substr(FPos, literal.size()) != literal) return false;
    FPos += literal.size();
    return true;
  }
  // Returns the text between the outer double quotes. For example "say ""hi""" gives say "hi", and
  // "" followed by a comma gives an empty string.
  String Quoted() {
    Expect(L"\"");
    String s;
    for (;;) {
      if (FPos >= FText.size()) throw std::runtime_error("unterminated token");
      wchar_t c = FText[FPos++];
      if (c == L'"') {
        // The length is tested before the next character is read, so a closing quote at the very
        // end of the statement simply ends the token.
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
  // A bare name ends before an equals sign, a comma or a closing parenthesis, and that character
  // stays for the caller's next Expect or Next.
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

// As maps, the lists forget the order of the columns and merge a repeated name, so the tests also
// compare the number of tokens, and for the update the whole text.
struct TParsed {
  String table;
  TValues set;    // UPDATE: assignments; INSERT: names and values
  TValues where;  // UPDATE: conditions
};

// Follows the layout of the text exactly, line breaks and indentation included, and throws at the
// first deviation.
TParsed ParseUpdate(const String& sql) {
  TStatementReader r(sql);
  TParsed p;
  r.Expect(L"UPDATE ");
  p.table = r.Line();
  r.Expect(L"SET\r\n  ");
  // At least one assignment is required. A comma inside a value does not split the list, because
  // Quoted has already consumed it, as in "Paris, ""la"" ville".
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

// An INSERT gives names and values in separate lists, so the names are kept in order and paired
// with the values by position.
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
  // Asks for as many values as there are names: a missing value fails at the comma, a surplus one
  // at the closing parenthesis.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) r.Expect(L", ");
    p.set[names[i]] = r.Quoted();
  }
  r.Expect(L")");
  if (!r.AtEnd()) throw std::runtime_error("text after the values");
  return p;
}

// An open table, its data source and an active logger on a test database. Members are initialised
// in declaration order, so owner must stay first: the connection and the components below are
// created with it.
struct Fixture {
  vcl::TOwned<vcl::TComponent> owner{vcl::TComponent::New<vcl::TComponent>(nullptr)};
  vcl::TOdbcConnection* conn;
  vcl::TOdbcTable* table = vcl::TComponent::New<vcl::TOdbcTable>(owner.get());
  vcl::TDataSource* source = vcl::TComponent::New<vcl::TDataSource>(owner.get());
  TKwDatasetLog* log = vcl::TComponent::New<TKwDatasetLog>(owner.get());
  std::vector<String> sql;
  const String tableName;

  // The CHECK on name is what the failure test violates with an empty name, and the blank in "home
  // town" forces a quoted name into the statements.
  explicit Fixture(const char* tag)
      : Fixture(tag, L"customer",
                {L"CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, "
                 L"\"home town\" VARCHAR(40), born DATE, note VARCHAR(40), "
                 L"CHECK (length(name) > 0))",
                 L"INSERT INTO customer VALUES (1, 'Smith', 'Rome', '1970-01-02', 'regular')"}) {}
  Fixture(const char* tag, const wchar_t* name, std::initializer_list<const wchar_t*> ddl)
      : conn(kwtest::NewDatabase(owner.get(), tag, ddl)), tableName(name) {
    table->SetConnection(conn);
    table->SetTableName(tableName);
    table->Open();
    source->SetDataSet(table);
    log->SetFormatting(kwlfXML);
    log->SetLogFile(kwtest::ScratchDir(L"dsodbc") + L"changes.xml");
    log->SetDataSource(source);
    log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
        owner.get(), [this](vcl::TObject*, const String& s) { sql.push_back(s); }));
    // Switched on last: an inactive logger writes nothing, so opening the table and connecting the
    // source leave no entries.
    log->SetActive(true);
  }
  // The stored row as text per column, "<null>" for NULL.
  TValues Row(int id) {
    // A second table on the same connection reads what the database holds, so tests can call Row
    // while the fixture's own table still has an unposted edit.
    vcl::TOwned<vcl::TOdbcTable> t(vcl::TComponent::New<vcl::TOdbcTable>(nullptr));
    t->SetConnection(conn);
    t->SetTableName(tableName);
    t->Open();
    TValues row;
    // Since id is the primary key of the tables used here, at most one row matches. Without a
    // match the map stays empty.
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
  // Looks up tokens in the row but not the reverse, so a column absent from the statement goes
  // unnoticed here; callers check the token count for that. In nulls just the names count, their
  // values are ignored.
  for (const auto& [name, value] : tokens) {
    SCOPED_TRACE(vcl::ToUtf8(name));
    ASSERT_TRUE(row.count(name));
    EXPECT_EQ(nulls.count(name) ? String(L"<null>") : value, row.at(name));
  }
}

TEST(DatasetLogOdbc, UpdateStatementDescribesTheStoredRow) {
  Fixture f("update");
  // Taken before the edit, because WHERE has to describe these old values while SET describes the
  // row after the post.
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
  // The four edited columns; id kept its value and therefore appears in neither list.
  EXPECT_EQ(p.set.size(), 4u);
  ExpectDescribes(p.set, f.Row(1), {{L"note", L""}});
  EXPECT_EQ(p.where.size(), 4u);
  ExpectDescribes(p.where, before);
  // The maps lose the order of the columns, so the whole text is compared as well. Dates follow
  // the locale: 31 December 1999 is 12/31/1999 or 31.12.1999.
  EXPECT_EQ(f.sql[0],
            kwtest::ByLocale(
                L"UPDATE customer\r\nSET\r\n  name=\"O\"\"Brien \"\"Jr\"\"\", "
                L"\"home town\"=\"Paris, \"\"la\"\" ville\", born=\"12/31/1999\", note=\"\"\r\n"
                L"WHERE\r\n  (name=\"Smith\") AND (\"home town\"=\"Rome\") AND "
                L"(born=\"1/2/1970\") AND (note=\"regular\")",
                L"UPDATE customer\r\nSET\r\n  name=\"O\"\"Brien \"\"Jr\"\"\", "
                L"\"home town\"=\"Paris, \"\"la\"\" ville\", born=\"31.12.1999\", note=\"\"\r\n"
                L"WHERE\r\n  (name=\"Smith\") AND (\"home town\"=\"Rome\") AND "
                L"(born=\"2.1.1970\") AND (note=\"regular\")"));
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

// Provokes two failures in turn: first the statement callback throws, then the database itself
// refuses the row.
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
  // The failed post left the table in dsEdit; cancelling drops Smyth, so the second part starts
  // from the stored row again.
  f.table->Cancel();

  // Without the throwing callback the next post reaches the database, whose CHECK then rejects the
  // empty name.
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
  // The last seven characters are the closing </DATA>, which gives way to new entries, so the
  // comparison stops before it.
  EXPECT_EQ(after.substr(0, logged.size() - 7), logged.substr(0, logged.size() - 7))
      << "earlier entries stay as they were";
  EXPECT_EQ(after.substr(after.size() - 7), "</DATA>");
  // The entry is written before the database answers, so a refused update still shows up in the
  // log.
  EXPECT_NE(after.find(" dbeUpdateData\r\n"), std::string::npos);
}

// The values of a parameterised statement bound by their kinds.
std::vector<vcl::TOdbcParam> Typed(const std::vector<vcl::Variant>& Values) {
  std::vector<vcl::TOdbcParam> params;
  for (const vcl::Variant& v : Values) {
    // Strings and nulls keep this type; integers and doubles are rebound below as numbers.
    vcl::TFieldType type = vcl::ftString;
    if (v.VarType() == vcl::TVarType::varInteger) type = vcl::ftInteger;
    if (v.VarType() == vcl::TVarType::varDouble) type = vcl::ftFloat;
    params.push_back({v, type});
  }
  return params;
}

// Both forms of the statement for the record being posted; the post is stopped once they
// have arrived, so that the database still holds the row as it was and the test runs them.
struct TBothForms {
  String text;
  TParamStatement params;
};

// The caller has already put the table into edit or insert state and set the fields. Both
// callbacks write to a local variable, so the logger must not post again until another call has
// replaced them.
TBothForms PostStopped(Fixture& f) {
  TBothForms forms;
  f.log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
      f.owner.get(), [&](vcl::TObject*, const String& s) { forms.text = s; }));
  f.log->SetOnSQLParams(TKwLSQLParamsEvent::Bind(
      f.owner.get(), [&](vcl::TObject*, const String& s, const std::vector<vcl::Variant>& v) {
        forms.params = {s, v};
        // OnSQLParams is called after OnSQLStatement, so by now both forms are filled and throwing
        // here loses neither.
        throw vcl::EAbort(L"run by the test");
      }));
  EXPECT_THROW(f.table->Post(), vcl::EAbort);
  // The stopped post leaves the record pending; cancelling returns the table to browsing for the
  // next round.
  f.table->Cancel();
  return forms;
}

TEST(DatasetLogOdbc, ValuesThatAreColumnNamesLoseTheEditInTextButNotWithMarkers) {
  Fixture f("colliding", L"pair",
            {L"CREATE TABLE pair (id INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(40))",
             L"INSERT INTO pair VALUES (1, 'CITY', 'Rome')"});
  f.table->Edit();
  f.table->FieldByName(L"NAME")->SetAsString(L"NAME");
  f.table->FieldByName(L"CITY")->SetAsString(L"Paris");
  const TBothForms forms = PostStopped(f);
  ASSERT_EQ(forms.text,
            L"UPDATE pair\r\nSET\r\n  NAME=\"NAME\", CITY=\"Paris\"\r\n"
            L"WHERE\r\n  (NAME=\"CITY\") AND (CITY=\"Rome\")");
  // SQLite takes a double-quoted word as a column if one has that name, otherwise as text. The
  // condition NAME="CITY" thus compares the stored 'CITY' with the column's 'Rome' and matches no
  // row.
  EXPECT_EQ(f.conn->ExecSQL(forms.text), 0) << "SQLite compares NAME with the column CITY";
  EXPECT_EQ(f.Row(1), (TValues{{L"id", L"1"}, {L"NAME", L"CITY"}, {L"CITY", L"Rome"}}));

  EXPECT_EQ(forms.params.SQLText,
            L"UPDATE \"pair\"\r\nSET\r\n  \"NAME\"=?, \"CITY\"=?\r\n"
            L"WHERE\r\n  (\"NAME\"=?) AND (\"CITY\"=?)");
  // Bound values cannot be taken for names, so the same edit now finds its row.
  EXPECT_EQ(f.conn->ExecSQL(forms.params.SQLText, Typed(forms.params.Values)), 1);
  EXPECT_EQ(f.Row(1), (TValues{{L"id", L"1"}, {L"NAME", L"NAME"}, {L"CITY", L"Paris"}}));
}

TEST(DatasetLogOdbc, NamesWithQuotesAndOperatorsWorkOnlyWithMarkers) {
  Fixture f("names", L"odd",
            {L"CREATE TABLE odd (id INTEGER PRIMARY KEY, \"Q\"\"uote\" VARCHAR(20), "
             L"\"it's\" VARCHAR(20), \"a=b\" VARCHAR(20), \"x)\" VARCHAR(20), \"Unit Price\" REAL)",
             L"INSERT INTO odd VALUES (1, 'q', NULL, 'ab', 'x', 1.5)"});
  // Some values repeat column names on purpose, such as x) stored under Q"uote. The id is a
  // placeholder that is replaced for each round below.
  const TValues stored = {{L"id", L"2"},    {L"Q\"uote", L"x)"}, {L"it's", L"it's"},
                          {L"a=b", L"a=b"}, {L"x)", L"Q\"uote"}, {L"Unit Price", L"2"}};
  for (const bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insert" : "update");
    // For the insert round row 2 does not exist yet, so this is an empty map, and it must still be
    // empty after the text form has failed.
    const TValues before = f.Row(insert ? 2 : 1);
    if (insert) {
      f.table->Append();
      f.table->FieldByName(L"id")->SetAsInteger(2);
    } else {
      f.table->Edit();
    }
    // The two numeric columns are left out because they are set through their own typed setters.
    for (const auto& [name, value] : stored)
      if (name != L"id" && name != L"Unit Price") f.table->FieldByName(name)->SetAsString(value);
    f.table->FieldByName(L"Unit Price")->SetAsFloat(2);
    const TBothForms forms = PostStopped(f);
    EXPECT_THROW(f.conn->ExecSQL(forms.text), vcl::EDatabaseError) << vcl::ToUtf8(forms.text);
    EXPECT_EQ(f.Row(insert ? 2 : 1), before);
    // Row 1 holds NULL in it's, so the update finds it only because the marker form writes IS NULL
    // for an old null.
    EXPECT_EQ(f.conn->ExecSQL(forms.params.SQLText, Typed(forms.params.Values)), 1)
        << vcl::ToUtf8(forms.params.SQLText);
    TValues expected = stored;
    expected[L"id"] = insert ? L"2" : L"1";
    EXPECT_EQ(f.Row(insert ? 2 : 1), expected);
  }
}

}  // namespace
}  // namespace kwlog
