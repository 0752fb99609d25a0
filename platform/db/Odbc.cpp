// The ODBC connection and data sets: reading a SELECT into records, and writing a table's
// records through parameterised INSERT, UPDATE and DELETE statements.
#include "platform/db/Odbc.h"

#include <windows.h>
// clang-format off
#include <sql.h>
#include <sqlext.h>
// clang-format on

#include "platform/db/OdbcStatement.h"
#include "platform/rtl/ScopeExit.h"

namespace kwlog::vcl {

// Opens ODBC connections, reads whole result sets into records and writes single-row changes back
// as parameterised statements. A data set only refers to its connection; each statement takes the
// handle from it, which opens the connection on demand. Opening a data set rebuilds FieldDefs from
// the result's columns, so a field's index is also its place in each record, and the table keeps
// its key columns as such indexes. Posts and deletes find their row by the old values and go
// through ExecSingleRow, which commits only when exactly one row was affected.
void TOdbcConnection::Publish(TPublisher<TOdbcConnection>& p) {
  using T = TOdbcConnection;
  // ConnectionString has to be read before Connected: during loading SetConnectionString calls
  // Close, which would set a remembered Connected back to false.
  p.String(L"ConnectionString", &T::ConnectionString, &T::SetConnectionString);
  p.Boolean(L"Connected", &T::Connected, &T::SetConnected).Default(false);
}
KW_REGISTER_CLASS(TOdbcConnection, TComponent)

TOdbcConnection::~TOdbcConnection() { Close(); }

void TOdbcConnection::Loaded() {
  TComponent::Loaded();
  // Opening waits until here so that all stored properties are in place, whatever SetConnected was
  // told while loading.
  if (FStreamedConnected) Open();
}

void TOdbcConnection::SetConnectionString(const String& Value) {
  if (Value == FConnectionString) return;
  Close();
  FConnectionString = Value;
}

String TOdbcConnection::DisplayConnectionString() const {
  String shown;
  for (std::wstring_view rest = FConnectionString; !rest.empty();) {
    const auto end = rest.find(L';');
    std::wstring_view pair = rest.substr(0, end);
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
    const auto eq = pair.find(L'=');
    const String key = Trim(pair.substr(0, eq));
    if (eq != std::wstring_view::npos && (SameText(key, L"PWD") || SameText(key, L"Password")))
      shown += String(pair.substr(0, eq + 1)) + L"***";
    else
      shown += pair;
    // The semicolon is put back only where one was found, so a string without a closing semicolon
    // is shown without one.
    if (end != std::wstring_view::npos) shown += L';';
  }
  return shown;
}

void TOdbcConnection::SetConnected(bool Value) {
  // While the component loads, the value is only remembered in FStreamedConnected; this holds for
  // Open and Close too, since both come through here.
  if (ComponentState().Contains(csLoading)) {
    FStreamedConnected = Value;
    return;
  }
  if (Value == Connected()) return;
  if (!Value) {
    // Handles are released from the inside out: disconnect, then the connection, then the
    // environment it was allocated from. A null FDbc is what Connected reports as closed.
    SQLDisconnect(FDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
    FDbc = FEnv = nullptr;
    return;
  }
  // The handles stay in locals until the driver has connected, so a failed attempt leaves FDbc
  // null and a later Open starts afresh.
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EDatabaseError(L"Cannot load the ODBC driver manager");
  // The ODBC version must be set before a connection handle is allocated from the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  String text = FConnectionString;
  const SQLRETURN r = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    // The diagnostics belong to the handle, so they are read before it is freed.
    const String diag = OdbcDiagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw EDatabaseError(L"Cannot connect with '" + DisplayConnectionString() + L"': " + diag);
  }
  FEnv = env;
  FDbc = dbc;
}

void* TOdbcConnection::Handle() {
  Open();
  return FDbc;
}

// Parameters are bound first because SQLExecDirect reads them as it runs. The statement object
// opens the connection if needed and frees its handle on return.
int TOdbcConnection::ExecSQL(const String& SQL, const std::vector<TOdbcParam>& Params) {
  TOdbcStatement stmt(this);
  stmt.Bind(Params);
  stmt.Execute(SQL);
  return stmt.RowCount();
}

// Turns autocommit off, runs the statement on the same connection and commits if the count is 1. A
// count of 0 or 2 raises Message, and the scope guard rolls the change back.
void TOdbcConnection::ExecSingleRow(const String& SQL, const std::vector<TOdbcParam>& Params,
                                    const String& Message) {
  SQLHDBC dbc = Handle();
  auto autocommit = [dbc](SQLULEN on) {
    return SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0);
  };
  if (!SQL_SUCCEEDED(autocommit(SQL_AUTOCOMMIT_OFF)))
    throw EDatabaseError(L"Cannot start a transaction: " + OdbcDiagnostics(SQL_HANDLE_DBC, dbc));
  bool committed = false;
  // Runs on every way out. The rollback has to come before autocommit is switched on again, since
  // switching it on commits a transaction that is still open.
  TScopeExit restore([&] {
    if (!committed) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    autocommit(SQL_AUTOCOMMIT_ON);
  });
  if (ExecSQL(SQL, Params) != 1) throw EDatabaseError(Message);
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
    throw EDatabaseError(L"Cannot commit: " + OdbcDiagnostics(SQL_HANDLE_DBC, dbc));
  committed = true;
}

String TOdbcConnection::QuoteIdentifier(const String& Name) {
  SQLWCHAR quote[8] = {};
  SQLSMALLINT len = 0;
  SQLGetInfoW(Handle(), SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &len);
  // A driver without quoted identifiers reports a blank, and a failed call leaves the buffer zero;
  // both fall back to the double quote.
  const wchar_t q = quote[0] == L' ' || quote[0] == 0 ? L'"' : static_cast<wchar_t>(quote[0]);
  String result = String(1, q);
  for (wchar_t c : Name) {
    // A dot closes one quoted part and opens the next: with the double quote, dbo.Orders becomes
    // "dbo"."Orders".
    if (c == L'.') {
      result += String(1, q) + L"." + String(1, q);
      continue;
    }
    if (c == q) result += q;
    result += c;
  }
  return result + q;
}

void TOdbcDataSet::Publish(TPublisher<TOdbcDataSet>& p) {
  p.Component(L"Connection", &TOdbcDataSet::Connection, &TOdbcDataSet::SetConnection);
}
KW_REGISTER_CLASS(TOdbcDataSet, TDataSet)

void TOdbcDataSet::SetConnection(TOdbcConnection* Value) {
  if (Value == FConnection) return;
  // Records read through the old connection are dropped before the switch. The free notification
  // then lets Notification clear the pointer if the new connection is destroyed first.
  Close();
  if (FConnection) FConnection->RemoveFreeNotification(this);
  FConnection = Value;
  if (Value) Value->FreeNotification(this);
}

void TOdbcDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TDataSet::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FConnection) {
    Close();
    FConnection = nullptr;
  }
}

TOdbcConnection* TOdbcDataSet::CheckConnection() const {
  if (!FConnection) DatabaseError(L"Missing Connection");
  return FConnection;
}

std::vector<TRecordValues> TOdbcDataSet::InternalOpen() {
  TOdbcStatement stmt(CheckConnection());
  stmt.Execute(SelectText());
  const std::vector<TOdbcColumn> cols = stmt.Columns();
  if (cols.empty()) DatabaseError(L"The statement returns no records");
  // Definitions from a form file or an earlier opening are replaced by the columns the driver
  // describes.
  FieldDefs()->Clear();
  for (const TOdbcColumn& c : cols) FieldDefs()->Add(c.Name, c.DataType, c.Size);
  std::vector<TRecordValues> records;
  while (stmt.Fetch()) {
    TRecordValues& r = records.emplace_back();
    // Columns are read in ascending order, which many drivers require of SQLGetData.
    for (std::size_t i = 0; i < cols.size(); ++i)
      r.push_back(stmt.Get(static_cast<int>(i), cols[i].DataType));
  }
  return records;
}

void TOdbcQuery::Publish(TPublisher<TOdbcQuery>& p) {
  p.Strings(L"SQL", &TOdbcQuery::SQL, &TOdbcQuery::SetSQL);
}
KW_REGISTER_CLASS(TOdbcQuery, TOdbcDataSet)

TOdbcQuery::TOdbcQuery() : FSQL(new TStringList()) {}

int TOdbcQuery::ExecSQL(const std::vector<TOdbcParam>& Params) {
  return CheckConnection()->ExecSQL(FSQL->Text(), Params);
}

void TOdbcQuery::InternalPost(const TRecordValues*, const TRecordValues&) {
  DatabaseError(L"Cannot modify a read-only dataset");
}
void TOdbcQuery::InternalDelete(const TRecordValues&) {
  DatabaseError(L"Cannot modify a read-only dataset");
}

void TOdbcTable::Publish(TPublisher<TOdbcTable>& p) {
  p.String(L"TableName", &TOdbcTable::TableName, &TOdbcTable::SetTableName);
}
KW_REGISTER_CLASS(TOdbcTable, TOdbcDataSet)

void TOdbcTable::SetTableName(const String& Value) {
  if (Value == FTableName) return;
  Close();
  FTableName = Value;
}

String TOdbcTable::SelectText() {
  if (FTableName.empty()) DatabaseError(L"Missing TableName");
  return L"SELECT * FROM " + CheckConnection()->QuoteIdentifier(FTableName);
}

std::vector<TRecordValues> TOdbcTable::InternalOpen() {
  std::vector<TRecordValues> records = TOdbcDataSet::InternalOpen();
  // Runs after the inherited opening because the key names are looked up in the FieldDefs it has
  // just filled; the indexes hold until the next opening.
  FKeyFields.clear();
  TOdbcStatement stmt(Connection());
  for (const String& key : stmt.PrimaryKeys(FTableName))
    for (int i = 0; i < FieldDefs()->Count(); ++i)
      if (SameText(FieldDefs()->Items(i)->Name(), key)) FKeyFields.push_back(i);
  // Without a known key all columns identify the record, except long text and binary ones, which
  // many databases cannot compare with "=". Two identical rows then both match, and ExecSingleRow
  // refuses the change.
  if (FKeyFields.empty())
    for (int i = 0; i < FieldDefs()->Count(); ++i)
      if (FieldDefs()->Items(i)->DataType() != ftBlob &&
          FieldDefs()->Items(i)->DataType() != ftMemo)
        FKeyFields.push_back(i);
  return records;
}

// A null key value is written as IS NULL, because "= NULL" is never true in SQL, and takes no
// parameter. Markers and Params thus stay in step.
String TOdbcTable::WhereClause(const TRecordValues& Record, std::vector<TOdbcParam>& Params) {
  String where;
  for (int i : FKeyFields) {
    const TFieldDef* def = FieldDefs()->Items(i);
    const Variant& v = Record[static_cast<std::size_t>(i)];
    where += where.empty() ? L" WHERE " : L" AND ";
    where += Connection()->QuoteIdentifier(def->Name()) + (v.IsNull() ? L" IS NULL" : L" = ?");
    if (!v.IsNull()) Params.push_back({v, def->DataType()});
  }
  return where;
}

void TOdbcTable::ExecOne(const String& SQL, const std::vector<TOdbcParam>& Params) {
  const String message = L"Record not found or not unique in " + FTableName;
  Connection()->ExecSingleRow(SQL, Params, Name().empty() ? message : Name() + L": " + message);
}

void TOdbcTable::InternalPost(const TRecordValues* Old, const TRecordValues& New) {
  TOdbcConnection* c = CheckConnection();
  const String table = c->QuoteIdentifier(FTableName);
  std::vector<TOdbcParam> params;
  String list;
  for (int i = 0; i < FieldDefs()->Count(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    // An update lists only the fields that differ from Old; an insert, where Old is null, lists
    // only non-null values and leaves the other columns to the database's defaults.
    const bool changed = Old ? !((*Old)[at] == New[at]) : !New[at].IsNull();
    if (!changed) continue;
    if (!list.empty()) list += L", ";
    list += c->QuoteIdentifier(FieldDefs()->Items(i)->Name()) + (Old ? L" = ?" : L"");
    params.push_back({New[at], FieldDefs()->Items(i)->DataType()});
  }
  if (Old) {
    if (list.empty()) return;
    // Markers are matched by position, so the WHERE values are appended after the SET values. Old
    // is searched for, as New may hold a changed key. With key ID 7 and Name changed to B: SET
    // "Name" = ? WHERE "ID" = ?, with parameters B, 7.
    String where = WhereClause(*Old, params);
    return ExecOne(L"UPDATE " + table + L" SET " + list + where, params);
  }
  // An insert without any value needs this form, since an empty column list is not valid SQL.
  if (list.empty()) return ExecOne(L"INSERT INTO " + table + L" DEFAULT VALUES", params);
  String marks;
  for (std::size_t i = 0; i < params.size(); ++i) marks += i ? L", ?" : L"?";
  ExecOne(L"INSERT INTO " + table + L" (" + list + L") VALUES (" + marks + L")", params);
}

void TOdbcTable::InternalDelete(const TRecordValues& Record) {
  std::vector<TOdbcParam> params;
  const String where = WhereClause(Record, params);
  ExecOne(L"DELETE FROM " + CheckConnection()->QuoteIdentifier(FTableName) + where, params);
}

}  // namespace kwlog::vcl
