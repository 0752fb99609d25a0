// One ODBC statement handle of a connection: parameters, execution, result columns and
// values. Internal to the ODBC data sets.
#pragma once

#include <deque>

#include "platform/db/Odbc.h"

namespace kwlog::vcl {

/// A result column as the driver describes it.
struct TOdbcColumn {
  String Name;
  TFieldType DataType;
  int Size;
};

class TOdbcStatement {
 public:
  explicit TOdbcStatement(TOdbcConnection* AConnection);
  ~TOdbcStatement();
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  /// Binds Params to the "?" markers; the values stay owned here until the next Bind.
  void Bind(const std::vector<TOdbcParam>& Params);
  /// Raises EDatabaseError with the driver's diagnostics.
  void Execute(const String& SQL);
  int RowCount();
  std::vector<TOdbcColumn> Columns();
  bool Fetch();
  /// Value of a 0-based column of the fetched row as the field type reads it.
  Variant Get(int Column, TFieldType DataType);
  /// The primary key's column names of a table, in key order.
  std::vector<String> PrimaryKeys(const String& Table);

  /// Storage of one bound parameter.
  struct TBound;

 private:
  void Check(short Result, const String& What);

  TOdbcConnection* FConnection;
  void* FStmt = nullptr;
  std::deque<TBound> FBound;
};

/// The diagnostics of an ODBC handle (SQL_HANDLE_ENV, _DBC or _STMT): "[state] message"
/// per record, joined by line breaks.
String OdbcDiagnostics(short HandleType, void* Handle);

}  // namespace kwlog::vcl
