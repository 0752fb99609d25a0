// The change statement builder as tables over its rules: the worked examples byte for
// byte, quoting, nulls and states, and the table-name rules with their query texts.
#include <gtest/gtest.h>

#include "src/dataset/LogDSStatement.h"
#include "tests/platform/db/DbTestSupport.h"

namespace kwlog {
namespace {

using vcl::Variant;

Variant V(const wchar_t* s) { return Variant(s); }
// A default-constructed Variant is null, which stands for a field without a value.
const Variant Null;

// A field is its name, old value and new value. The builder takes the table name as a function, so
// the fixed name is wrapped in one.
vcl::String Build(vcl::TDataSetState state, std::vector<TStatementField> fields,
                  const wchar_t* table = L"CUSTOMER") {
  return BuildStatement(state, fields, [table] { return vcl::String(table); });
}

TEST(Statement, WorkedExamplesByteForByte) {
  // ID and ZIP have equal old and new values and appear in neither list; the other two give their
  // new value in SET and their old one in WHERE.
  EXPECT_EQ(Build(vcl::dsEdit, {{L"ID", Variant(1), Variant(1)},
                                {L"NAME", V(L"Smith"), V(L"Smyth")},
                                {L"CITY", V(L"Rome"), V(L"Paris")},
                                {L"ZIP", V(L"00100"), V(L"00100")}}),
            L"UPDATE CUSTOMER\r\nSET\r\n  NAME=\"Smyth\", CITY=\"Paris\"\r\nWHERE\r\n"
            L"  (NAME=\"Smith\") AND (CITY=\"Rome\")");
  // An insert ignores old values and leaves out null new ones, here CITY. Numbers are put in
  // quotes too, so 7 becomes "7".
  EXPECT_EQ(Build(vcl::dsInsert,
                  {{L"ID", Null, Variant(7)}, {L"NAME", Null, V(L"Jones")}, {L"CITY", Null, Null}}),
            L"INSERT INTO CUSTOMER\r\n  (ID, NAME)\r\nVALUES\r\n  (\"7\", \"Jones\")");
}

// In this form a name is quoted because of a blank, not because of a double quote: a"b stays bare,
// while my "x" col is quoted with its inner quotes doubled. Nulls are written as empty quotes on
// both sides, and states other than edit and insert give an empty text.
TEST(Statement, NamesNullsQuotesAndStates) {
  struct Case {
    const char* rule;
    vcl::TDataSetState state;
    std::vector<TStatementField> fields;
    const wchar_t* expected;
  } cases[] = {
      {"a name with a space is quoted in both lists",
       vcl::dsEdit,
       {{L"Unit Price", Variant(1), Variant(2)}, {L"UnitPrice", Variant(3), Variant(4)}},
       L"UPDATE CUSTOMER\r\nSET\r\n  \"Unit Price\"=\"2\", UnitPrice=\"4\"\r\nWHERE\r\n"
       L"  (\"Unit Price\"=\"1\") AND (UnitPrice=\"3\")"},
      {"a null new value gives empty quotes",
       vcl::dsEdit,
       {{L"CITY", V(L"Rome"), Null}},
       L"UPDATE CUSTOMER\r\nSET\r\n  CITY=\"\"\r\nWHERE\r\n  (CITY=\"Rome\")"},
      {"null to a value compares with empty quotes; null to null is left out",
       vcl::dsEdit,
       {{L"A", Null, Null}, {L"B", Null, V(L"x")}},
       L"UPDATE CUSTOMER\r\nSET\r\n  B=\"x\"\r\nWHERE\r\n  (B=\"\")"},
      {"a double quote in a value is doubled",
       vcl::dsEdit,
       {{L"NAME", V(L"a\"b"), V(L"say \"hi\"")}},
       L"UPDATE CUSTOMER\r\nSET\r\n  NAME=\"say \"\"hi\"\"\"\r\nWHERE\r\n  (NAME=\"a\"\"b\")"},
      {"a double quote in a quoted name is doubled; unquoted names stay",
       vcl::dsInsert,
       {{L"my \"x\" col", Null, V(L"\"")}, {L"a\"b", Null, V(L"v")}},
       L"INSERT INTO CUSTOMER\r\n  (\"my \"\"x\"\" col\", a\"b)\r\nVALUES\r\n  (\"\"\"\", \"v\")"},
      {"no field changed", vcl::dsEdit, {{L"A", V(L"x"), V(L"x")}, {L"B", Null, Null}}, L""},
      {"no fields at all", vcl::dsInsert, {}, L""},
      {"browse state", vcl::dsBrowse, {{L"A", V(L"x"), V(L"y")}}, L""},
      {"inactive state", vcl::dsInactive, {{L"A", V(L"x"), V(L"y")}}, L""},
      {"other states", vcl::dsSetKey, {{L"A", V(L"x"), V(L"y")}}, L""},
  };
  for (const Case& c : cases) {
    // Names the rule in a failure message, since all cases share one comparison.
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(Build(c.state, c.fields), c.expected);
  }
}

TEST(Statement, TheTableNameIsAskedOnlyForAStatementAndMayBeEmpty) {
  int asked = 0;
  // Counts its calls, which shows whether the builder needed a name at all.
  auto table = [&] {
    ++asked;
    return vcl::String();
  };
  std::vector<TStatementField> same{{L"A", V(L"x"), V(L"x")}};
  // Old and new value are equal, so there is no statement and the name is not asked for.
  EXPECT_EQ(BuildStatement(vcl::dsEdit, same, table), L"");
  EXPECT_EQ(asked, 0);
  std::vector<TStatementField> changed{{L"A", Null, V(L"x")}};
  EXPECT_EQ(BuildStatement(vcl::dsEdit, changed, table),
            L"UPDATE \r\nSET\r\n  A=\"x\"\r\nWHERE\r\n  (A=\"\")");
  // The same field works for both states, because an insert looks at the new value alone.
  EXPECT_EQ(BuildStatement(vcl::dsInsert, changed, table),
            L"INSERT INTO \r\n  (A)\r\nVALUES\r\n  (\"x\")");
}

// The name runs from the single blank after FROM to the next blank or line break and is cut at the
// first dot, so a comma stays attached ("t1,") and a second blank gives an empty name. Without a
// blank after FROM the whole text is taken instead and cut in the same way: "SELECT x.a FROM" with
// items on the next line gives "SELECT x".
TEST(Statement, TableNameFromQueryText) {
  struct Case {
    const wchar_t* query;
    const wchar_t* table;
  } cases[] = {
      {L"SELECT * FROM orders o WHERE id = 1\r\n", L"orders"},
      {L"select * from Customer.db\r\n", L"Customer"},
      {L"SELECT a FROM t1, t2\r\n", L"t1,"},
      {L"SELECT *\r\nFROM sales.orders\r\n", L"sales"},
      {L"SELECT * FROM\r\nitems\r\n", L"SELECT * FROM\r\nitems\r\n"},
      {L"SELECT x.a FROM\r\nitems\r\n", L"SELECT x"},
      {L"select * FrOm MixedCase\r\n", L"MixedCase"},
      {L"SELECT * FROM  t\r\n", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vcl::ToUtf8(c.query));
    EXPECT_EQ(TableNameFromQuery(c.query), c.table);
  }
}

// Classes that publish what a data set may: TableName, SQL, both or neither.
class TWithBoth : public vcl::TComponent {
  KW_CLASS(TWithBoth)
 public:
  // TableName is a plain string that can be read and written; SQL is published as a list of lines
  // through its getter.
  static void Publish(vcl::TPublisher<TWithBoth>& p) {
    p.String(L"TableName", &TWithBoth::Table, &TWithBoth::Table);
    p.Strings(L"SQL", &TWithBoth::Sql);
  }
  vcl::String Table;
  // Lends the list; the component keeps owning it.
  vcl::TStringList* Sql() const { return FSql.get(); }

 private:
  vcl::TOwned<vcl::TStringList> FSql{new vcl::TStringList()};
};
KW_REGISTER_CLASS(TWithBoth, vcl::TComponent)

class TWithSql : public vcl::TComponent {
  KW_CLASS(TWithSql)
 public:
  // Publishes no TableName, so the name has to come from the query.
  static void Publish(vcl::TPublisher<TWithSql>& p) { p.Strings(L"SQL", &TWithSql::Sql); }
  vcl::TStringList* Sql() const { return FSql.get(); }

 private:
  vcl::TOwned<vcl::TStringList> FSql{new vcl::TStringList()};
};
KW_REGISTER_CLASS(TWithSql, vcl::TComponent)

class TWithTextSql : public vcl::TComponent {
  KW_CLASS(TWithTextSql)
 public:
  static void Publish(vcl::TPublisher<TWithTextSql>& p) {
    p.String(L"SQL", &TWithTextSql::Sql, &TWithTextSql::Sql);
  }
  // A query that would give the table name t if it were read, which makes the empty result below
  // meaningful.
  vcl::String Sql = L"SELECT * FROM t";
};
KW_REGISTER_CLASS(TWithTextSql, vcl::TComponent)

TEST(Statement, TableNamePropertyWinsOverSqlAndKeepsItsCase) {
  vcl::TOwned<TWithBoth> both(vcl::TComponent::New<TWithBoth>(nullptr));
  // Filled in although TableName is empty, to show that the builder does not fall back to the
  // query as long as the property exists.
  both->Sql()->SetText(L"SELECT * FROM other");
  EXPECT_EQ(GetTableName(both.get()), L"") << "an empty TableName wins over SQL";
  both->Table = L"Customer.DB";
  EXPECT_EQ(GetTableName(both.get()), L"Customer");
  both->Table = L"sales.orders";
  // The part before the first dot is kept, so a schema prefix is returned instead of the table.
  EXPECT_EQ(GetTableName(both.get()), L"sales");

  vcl::TOwned<TWithSql> sql(vcl::TComponent::New<TWithSql>(nullptr));
  sql->Sql()->SetText(L"SELECT *\r\nFROM Orders\r\nWHERE 1");
  EXPECT_EQ(GetTableName(sql.get()), L"Orders");
  vcl::TOwned<TWithTextSql> text(vcl::TComponent::New<TWithTextSql>(nullptr));
  EXPECT_EQ(GetTableName(text.get()), L"") << "SQL counts only when it holds a list";
  vcl::TOwned<vcl::TComponent> neither(vcl::TComponent::New<vcl::TComponent>(nullptr));
  EXPECT_EQ(GetTableName(neither.get()), L"");
  // A missing data set is accepted and gives an empty name.
  EXPECT_EQ(GetTableName(nullptr), L"");
}

TEST(Statement, BuildsFromALiveDataSetsStateAndFields) {
  vcl::TOwned<vcl::TComponent> owner(vcl::TComponent::New<vcl::TComponent>(nullptr));
  vcl::TMemDataSet* ds = kwtest::NewCustomers(owner.get());
  EXPECT_EQ(BuildSQLStatement(ds), L"") << "browse";
  // Entering the edit state alone leaves old and new values equal, so there is still no statement.
  ds->Edit();
  EXPECT_EQ(BuildSQLStatement(ds), L"") << "nothing changed yet";
  ds->FieldByName(L"CITY")->SetAsString(L"Paris");
  // This field held no value before, so its condition below compares with empty quotes.
  ds->FieldByName(L"Unit Price")->SetAsFloat(3);
  EXPECT_EQ(BuildSQLStatement(ds),
            L"UPDATE \r\nSET\r\n  CITY=\"Paris\", \"Unit Price\"=\"3\"\r\nWHERE\r\n"
            L"  (CITY=\"Rome\") AND (\"Unit Price\"=\"\")");
}

// The same values, one by one, each of the same kind.
void ExpectValues(const std::vector<Variant>& Actual, const std::vector<Variant>& Expected) {
  // Stops here on a different length, so the loop never indexes past the shorter list.
  ASSERT_EQ(Actual.size(), Expected.size());
  for (std::size_t i = 0; i < Actual.size(); ++i) {
    // The kind is checked on its own, so a number passed on as text fails whatever the comparison
    // of values makes of it.
    EXPECT_EQ(Actual[i].VarType(), Expected[i].VarType()) << "value " << i;
    EXPECT_TRUE(Actual[i] == Expected[i]) << "value " << i;
  }
}

// Unlike the text form, this one quotes every name and never writes a value into the text, so a
// value full of quotes or SQL stays one bound value. With NOTE going from null to x and CITY from
// Rome to null there are three markers and three values: x, null and Rome. The old null needs no
// marker because it becomes IS NULL.
TEST(ParamStatement, MarkersForValuesQuotedNamesAndTypedValuesInMarkerOrder) {
  struct Case {
    const char* rule;
    vcl::TDataSetState state;
    std::vector<TStatementField> fields;
    const wchar_t* table;
    const wchar_t* expected;
    // In the order of the markers: SET before WHERE for an update, the order of the columns for an
    // insert.
    std::vector<Variant> values;
  } cases[] = {
      {"an update's SET values come before its WHERE values",
       vcl::dsEdit,
       {{L"ID", Variant(1), Variant(1)},
        {L"NAME", V(L"Smith"), V(L"Smyth")},
        {L"CITY", V(L"Rome"), V(L"Paris")}},
       L"CUSTOMER",
       L"UPDATE \"CUSTOMER\"\r\nSET\r\n  \"NAME\"=?, \"CITY\"=?\r\nWHERE\r\n"
       L"  (\"NAME\"=?) AND (\"CITY\"=?)",
       {V(L"Smyth"), V(L"Paris"), V(L"Smith"), V(L"Rome")}},
      {"an insert's values keep their kinds",
       vcl::dsInsert,
       {{L"ID", Null, Variant(7)},
        {L"NAME", Null, V(L"Jones")},
        {L"Unit Price", Null, Variant(2.5)},
        {L"ACTIVE", Null, Variant(true)},
        {L"CITY", Null, Null}},
       L"CUSTOMER",
       L"INSERT INTO \"CUSTOMER\"\r\n  (\"ID\", \"NAME\", \"Unit Price\", \"ACTIVE\")\r\n"
       L"VALUES\r\n  (?, ?, ?, ?)",
       {Variant(7), V(L"Jones"), Variant(2.5), Variant(true)}},
      {"every name is an identifier, its double quotes doubled; values are never text",
       vcl::dsEdit,
       {{L"Q\"uote", V(L"a"), V(L"x\" OR \"1\"=\"1")},
        {L"it's", V(L"b"), V(L"'; DROP TABLE t; --")},
        {L"a=b", V(L"c"), V(L"CITY")},
        {L"x)", V(L"d"), V(L"?")}},
       L"my \"t\"",
       L"UPDATE \"my \"\"t\"\"\"\r\nSET\r\n  \"Q\"\"uote\"=?, \"it's\"=?, \"a=b\"=?, \"x)\"=?\r\n"
       L"WHERE\r\n  (\"Q\"\"uote\"=?) AND (\"it's\"=?) AND (\"a=b\"=?) AND (\"x)\"=?)",
       {V(L"x\" OR \"1\"=\"1"), V(L"'; DROP TABLE t; --"), V(L"CITY"), V(L"?"), V(L"a"), V(L"b"),
        V(L"c"), V(L"d")}},
      {"an old null is matched by IS NULL without a marker; a new null is a value",
       vcl::dsEdit,
       {{L"NOTE", Null, V(L"x")}, {L"CITY", V(L"Rome"), Null}},
       L"CUSTOMER",
       L"UPDATE \"CUSTOMER\"\r\nSET\r\n  \"NOTE\"=?, \"CITY\"=?\r\nWHERE\r\n"
       L"  (\"NOTE\" IS NULL) AND (\"CITY\"=?)",
       {V(L"x"), Null, V(L"Rome")}},
      {"an empty table name is an empty identifier",
       vcl::dsInsert,
       {{L"A", Null, V(L"v")}},
       L"",
       L"INSERT INTO \"\"\r\n  (\"A\")\r\nVALUES\r\n  (?)",
       {V(L"v")}},
      {"no field changed", vcl::dsEdit, {{L"A", V(L"x"), V(L"x")}}, L"T", L"", {}},
      {"browse state", vcl::dsBrowse, {{L"A", V(L"x"), V(L"y")}}, L"T", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const TParamStatement st =
        BuildParamStatement(c.state, c.fields, [&c] { return vcl::String(c.table); });
    EXPECT_EQ(st.SQLText, c.expected);
    ExpectValues(st.Values, c.values);
    // Checks both builders against each other, so they must agree on when there is nothing to
    // state.
    EXPECT_EQ(st.SQLText.empty(), Build(c.state, c.fields, c.table).empty())
        << "one form is empty exactly when the other is";
  }
}

TEST(ParamStatement, BuildsFromALiveDataSetsStateAndFields) {
  vcl::TOwned<vcl::TComponent> owner(vcl::TComponent::New<vcl::TComponent>(nullptr));
  vcl::TMemDataSet* ds = kwtest::NewCustomers(owner.get());
  EXPECT_EQ(BuildSQLParams(ds).SQLText, L"") << "browse";
  ds->Edit();
  ds->FieldByName(L"CITY")->SetAsString(L"Paris");
  ds->FieldByName(L"Unit Price")->SetAsFloat(3);
  // Built while the edit is still pending, as the builder needs both the old and the new field
  // values.
  const TParamStatement st = BuildSQLParams(ds);
  EXPECT_EQ(st.SQLText,
            L"UPDATE \"\"\r\nSET\r\n  \"CITY\"=?, \"Unit Price\"=?\r\nWHERE\r\n"
            L"  (\"CITY\"=?) AND (\"Unit Price\" IS NULL)");
  // Three values for three markers: the old price was null and takes none, and the new one stays a
  // floating-point number.
  ExpectValues(st.Values, {V(L"Paris"), Variant(3.0), V(L"Rome")});
}

}  // namespace
}  // namespace kwlog
