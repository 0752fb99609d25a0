// Statement handles: binding variants as typed parameters and reading typed values back.
#include "platform/db/OdbcStatement.h"

#include <windows.h>
// clang-format off
#include <sql.h>
#include <sqlext.h>
// clang-format on

#include <algorithm>

namespace kwlog::vcl {

// Wraps one ODBC statement handle: variants go in as typed parameters, and columns come back as
// variants. Each parameter gets one of these buffers, whose member matching its C type is handed
// to the driver. The driver keeps the addresses and reads them only when the statement runs, so
// the buffers must neither move nor change between Bind and Execute. After Execute, Columns
// describes the result, and Fetch must succeed before Get reads from a row. TypesOf serves both
// directions, so a field type travels as the same C type in and out.
struct TOdbcStatement::TBound {
  String Text;
  std::string Bytes;
  std::int64_t Int = 0;
  double Float = 0;
  unsigned char Bit = 0;
  SQL_DATE_STRUCT DateValue{};
  SQL_TIME_STRUCT TimeValue{};
  SQL_TIMESTAMP_STRUCT Stamp{};
  SQLLEN Indicator = 0;
};

// Collects the handle's diagnostic records, numbered from 1, until the driver has no more, one per
// line with the SQLSTATE in brackets. Call it right after the failure: the next ODBC call on the
// handle replaces the records.
String OdbcDiagnostics(short HandleType, void* Handle) {
  String text;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {}, msg[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(HandleType, Handle, i, state, &native, msg, 1024, &len)))
      break;
    if (!text.empty()) text += L"\r\n";
    text += L"[" + String(reinterpret_cast<wchar_t*>(state)) + L"] " +
            String(reinterpret_cast<wchar_t*>(msg));
  }
  return text.empty() ? String(L"no diagnostics from the driver") : text;
}

// Asking for the handle opens a closed connection. The statement handle must be freed before that
// connection is disconnected, so keep these objects short-lived.
TOdbcStatement::TOdbcStatement(TOdbcConnection* AConnection) : FConnection(AConnection) {
  SQLHDBC dbc = AConnection->Handle();
  SQLHSTMT stmt = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
    throw EDatabaseError(L"Cannot allocate a statement: " + OdbcDiagnostics(SQL_HANDLE_DBC, dbc));
  FStmt = stmt;
}

TOdbcStatement::~TOdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, FStmt); }

void TOdbcStatement::Check(short Result, const String& What) {
  // SQL_NO_DATA is no error here: it ends a fetch loop, and an UPDATE or DELETE that matches no
  // row returns it too. The latter then shows up as a row count of 0.
  if (!SQL_SUCCEEDED(Result) && Result != SQL_NO_DATA)
    throw EDatabaseError(What + L": " + OdbcDiagnostics(SQL_HANDLE_STMT, FStmt));
}

namespace {

struct TSqlTypes {
  SQLSMALLINT CType;
  SQLSMALLINT SqlType;
  // Column size as SQLBindParameter expects it: digits for numbers, characters for text and dates,
  // bytes for binary data.
  SQLULEN Size;
  SQLSMALLINT Digits;
};

// Maps the field types to a few C types and lets the driver convert: all integers travel as 64
// bits, floats and currency as doubles. The size 0 of text and binary types is a placeholder that
// Bind replaces with the value's length.
TSqlTypes TypesOf(TFieldType DataType) {
  switch (DataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
      return {SQL_C_SBIGINT, SQL_BIGINT, 19, 0};
    case ftBoolean:
      return {SQL_C_BIT, SQL_BIT, 1, 0};
    case ftFloat:
    case ftCurrency:
      return {SQL_C_DOUBLE, SQL_DOUBLE, 15, 0};
    case ftDate:
      return {SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0};
    case ftTime:
      return {SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0};
    case ftDateTime:
      // 23 characters are yyyy-mm-dd hh:mm:ss.fff, with 3 digits of fraction to match the
      // milliseconds SetDateTime supplies.
      return {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3};
    case ftBlob:
      return {SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0};
    case ftMemo:
      return {SQL_C_WCHAR, SQL_WLONGVARCHAR, 0, 0};
    default:
      return {SQL_C_WCHAR, SQL_WVARCHAR, 0, 0};
  }
}

TFieldType FieldTypeOf(SQLSMALLINT SqlType) {
  switch (SqlType) {
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return ftMemo;
    case SQL_SMALLINT:
    // An 8-bit integer fits the 16-bit field whether the driver treats it as signed or unsigned.
    case SQL_TINYINT:
      return ftSmallint;
    case SQL_INTEGER:
      return ftInteger;
    case SQL_BIGINT:
      return ftLargeint;
    case SQL_BIT:
      return ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    // Exact decimals become doubles, which hold about 15 significant digits.
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ftFloat;
    case SQL_TYPE_DATE:
    // The older ODBC 2 date and time codes are accepted beside the current ones.
    case SQL_DATE:
      return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return ftDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return ftBlob;
    default:
      return ftString;
  }
}

void SetDateTime(TOdbcStatement::TBound& b, TDateTime Value);

}  // namespace

void TOdbcStatement::Bind(const std::vector<TOdbcParam>& Params) {
  // Old bindings are dropped before their buffers are cleared, so the driver never holds addresses
  // of freed memory.
  SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
  FBound.clear();
  SQLUSMALLINT n = 0;
  for (const TOdbcParam& p : Params) {
    TBound& b = FBound.emplace_back();
    TSqlTypes t = TypesOf(p.DataType);
    void* data = nullptr;
    SQLLEN bufLen = 0;
    switch (t.CType) {
      case SQL_C_SBIGINT:
        data = &b.Int;
        if (!p.Value.IsNull()) b.Int = p.Value.AsInteger();
        break;
      case SQL_C_BIT:
        data = &b.Bit;
        if (!p.Value.IsNull()) b.Bit = p.Value.AsBoolean() ? 1 : 0;
        break;
      case SQL_C_DOUBLE:
        data = &b.Float;
        if (!p.Value.IsNull()) b.Float = p.Value.AsDouble();
        break;
      case SQL_C_TYPE_DATE:
      case SQL_C_TYPE_TIME:
      case SQL_C_TYPE_TIMESTAMP:
        // All three structures are filled from the one value; the line below picks the one the
        // driver is to read.
        if (!p.Value.IsNull()) SetDateTime(b, p.Value.AsDouble());
        data = t.CType == SQL_C_TYPE_DATE   ? static_cast<void*>(&b.DateValue)
               : t.CType == SQL_C_TYPE_TIME ? static_cast<void*>(&b.TimeValue)
                                            : static_cast<void*>(&b.Stamp);
        break;
      case SQL_C_BINARY:
        // Each character of a blob's text stands for one byte, so only its low 8 bits are sent.
        for (wchar_t c : p.Value.AsString()) b.Bytes += static_cast<char>(c);
        data = b.Bytes.data();
        bufLen = b.Indicator = static_cast<SQLLEN>(b.Bytes.size());
        // Many drivers reject a column size of 0, so an empty value is declared with size 1 while
        // its indicator still says 0 bytes.
        t.Size = std::max<SQLULEN>(1, b.Bytes.size());
        break;
      default:
        b.Text = p.Value.AsString();
        data = b.Text.data();
        // The buffer length and the indicator count bytes, the column size counts characters:
        // "abc" gives 6 and 3.
        bufLen = b.Indicator = static_cast<SQLLEN>(b.Text.size() * sizeof(wchar_t));
        t.Size = std::max<SQLULEN>(1, b.Text.size());
        break;
    }
    // Must follow the switch, as it overrides the length stored there. For fixed-size types the
    // driver looks at the indicator only to detect null.
    if (p.Value.IsNull()) b.Indicator = SQL_NULL_DATA;
    ++n;
    Check(SQLBindParameter(FStmt, n, SQL_PARAM_INPUT, t.CType, t.SqlType, t.Size, t.Digits, data,
                           bufLen, &b.Indicator),
          L"Cannot bind parameter " + IntToStr(n));
  }
}

void TOdbcStatement::Execute(const String& SQL) {
  // Closes the cursor of an earlier run, without which the handle could not execute again; the
  // bound parameters stay.
  SQLFreeStmt(FStmt, SQL_CLOSE);
  String text = SQL;
  Check(SQLExecDirectW(FStmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS),
        L"Statement failed");
}

int TOdbcStatement::RowCount() {
  SQLLEN n = 0;
  Check(SQLRowCount(FStmt, &n), L"Cannot count the rows");
  // Drivers may report -1 when they do not know the count, so callers should not take the result
  // as never negative.
  return static_cast<int>(n);
}

// ODBC numbers columns from 1. A statement without a result set has 0 columns and gives an empty
// list.
std::vector<TOdbcColumn> TOdbcStatement::Columns() {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(FStmt, &count), L"Cannot describe the result");
  std::vector<TOdbcColumn> cols;
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeColW(FStmt, c, name, 256, &nameLen, &type, &size, &digits, &nullable),
          L"Cannot describe column " + IntToStr(c));
    const TFieldType ft = FieldTypeOf(type);
    cols.push_back({reinterpret_cast<wchar_t*>(name), ft,
                    ft == ftString ? static_cast<int>(std::min<SQLULEN>(size, 1 << 30)) : 0});
  }
  return cols;
}

bool TOdbcStatement::Fetch() {
  SQLRETURN r = SQLFetch(FStmt);
  Check(r, L"Cannot fetch a record");
  return r != SQL_NO_DATA;
}

// Column counts from 0, ODBC from 1. DataType chooses the C type the driver converts to, and a
// null column gives an empty variant whatever its type.
Variant TOdbcStatement::Get(int Column, TFieldType DataType) {
  const auto col = static_cast<SQLUSMALLINT>(Column + 1);
  const TSqlTypes t = TypesOf(DataType);
  SQLLEN ind = 0;
  const String what = L"Cannot read column " + IntToStr(Column + 1);
  switch (t.CType) {
    case SQL_C_SBIGINT: {
      std::int64_t v = 0;
      Check(SQLGetData(FStmt, col, t.CType, &v, sizeof v, &ind), what);
      return ind == SQL_NULL_DATA ? Variant() : Variant(v);
    }
    case SQL_C_BIT: {
      unsigned char v = 0;
      Check(SQLGetData(FStmt, col, t.CType, &v, sizeof v, &ind), what);
      return ind == SQL_NULL_DATA ? Variant() : Variant(v != 0);
    }
    case SQL_C_DOUBLE: {
      double v = 0;
      Check(SQLGetData(FStmt, col, t.CType, &v, sizeof v, &ind), what);
      return ind == SQL_NULL_DATA ? Variant() : Variant(v);
    }
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT d{};
      Check(SQLGetData(FStmt, col, t.CType, &d, sizeof d, &ind), what);
      if (ind == SQL_NULL_DATA) return {};
      return Variant::FromDateTime(EncodeDate(d.year, d.month, d.day));
    }
    case SQL_C_TYPE_TIME: {
      SQL_TIME_STRUCT d{};
      Check(SQLGetData(FStmt, col, t.CType, &d, sizeof d, &ind), what);
      if (ind == SQL_NULL_DATA) return {};
      return Variant::FromDateTime(EncodeTime(d.hour, d.minute, d.second, 0));
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT d{};
      Check(SQLGetData(FStmt, col, t.CType, &d, sizeof d, &ind), what);
      if (ind == SQL_NULL_DATA) return {};
      const TDateTime day = EncodeDate(d.year, d.month, d.day);
      const TDateTime time =
          EncodeTime(d.hour, d.minute, d.second, static_cast<int>(d.fraction / 1000000));
      return Variant::FromDateTime(day + time);
    }
    default:
      break;
  }
  // Text and bytes come in pieces until the driver has no more.
  const bool binary = t.CType == SQL_C_BINARY;
  String text;
  for (;;) {
    char buf[4096];
    SQLRETURN r = SQLGetData(FStmt, col, t.CType, buf, sizeof buf, &ind);
    if (r == SQL_NO_DATA) break;
    Check(r, what);
    if (ind == SQL_NULL_DATA) return {};
    // The driver ends each piece of text with a null character, which leaves 4094 of the 4096
    // bytes for text; binary data has no terminator.
    const SQLLEN room = binary ? SQLLEN(sizeof buf) : SQLLEN(sizeof buf - sizeof(wchar_t));
    // The indicator tells the bytes left before this call, not those delivered. A text of 5000
    // characters reports 10000, 5906 and 1812, of which 4094, 4094 and 1812 are taken.
    const SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
    if (binary)
      for (SQLLEN i = 0; i < got; ++i)
        text += static_cast<wchar_t>(static_cast<unsigned char>(buf[i]));
    else
      text.append(reinterpret_cast<const wchar_t*>(buf),
                  static_cast<std::size_t>(got) / sizeof(wchar_t));
    // Plain success means the last piece has arrived; a cut piece returns success with info and
    // the loop goes on.
    if (r == SQL_SUCCESS) break;
  }
  return Variant(text);
}

std::vector<String> TOdbcStatement::PrimaryKeys(const String& Table) {
  SQLFreeStmt(FStmt, SQL_CLOSE);
  String name = Table;
  Check(SQLPrimaryKeysW(FStmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                        SQL_NTS),
        L"Cannot read the primary key of " + Table);
  // Columns 4 and 3, counted from 0, are the key's sequence number and the column name. Sorting
  // the pairs by number first gives the names in key order.
  std::vector<std::pair<int, String>> keys;
  while (Fetch())
    keys.emplace_back(static_cast<int>(Get(4, ftInteger).AsInteger()), Get(3, ftString).AsString());
  std::sort(keys.begin(), keys.end());
  std::vector<String> names;
  for (auto& k : keys) names.push_back(k.second);
  return names;
}

namespace {

// Splits the value into calendar and clock parts for Bind. The fraction is in nanoseconds, so 250
// ms is stored as 250000000.
void SetDateTime(TOdbcStatement::TBound& b, TDateTime Value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(Value, y, mo, d);
  DecodeTime(Value, h, mi, s, ms);
  b.DateValue = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                 static_cast<SQLUSMALLINT>(d)};
  b.TimeValue = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi),
                 static_cast<SQLUSMALLINT>(s)};
  b.Stamp = {static_cast<SQLSMALLINT>(y),
             static_cast<SQLUSMALLINT>(mo),
             static_cast<SQLUSMALLINT>(d),
             static_cast<SQLUSMALLINT>(h),
             static_cast<SQLUSMALLINT>(mi),
             static_cast<SQLUSMALLINT>(s),
             static_cast<SQLUINTEGER>(ms) * 1000000u};
}

}  // namespace

}  // namespace kwlog::vcl
