// ODBC data sets on the system's odbc32.dll: a connection, a query and a table. Values
// always travel as bound parameters, never as statement text.
#pragma once

#include "platform/classes/StringList.h"
#include "platform/db/DataSet.h"

namespace kwlog::vcl {

/// A statement parameter: its value and the field type it is bound as.
struct TOdbcParam {
  Variant Value;
  TFieldType DataType;
};

/// One connection through the driver manager. Failures raise EDatabaseError with the
/// driver's diagnostics and the connection string (passwords masked).
class TOdbcConnection : public TComponent {
  KW_CLASS(TOdbcConnection)
 public:
  /// Published: ConnectionString, Connected (a stored Connected takes effect in Loaded).
  static void Publish(TPublisher<TOdbcConnection>& p);
  ~TOdbcConnection() override;

  const String& ConnectionString() const { return FConnectionString; }
  /// Closes an open connection first.
  void SetConnectionString(const String& Value);
  bool Connected() const { return FDbc != nullptr; }
  void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  /// Runs a statement with parameters for its "?" markers; returns the rows it affected.
  int ExecSQL(const String& SQL, const std::vector<TOdbcParam>& Params = {});
  /// Runs a statement that must change exactly one row, in a transaction of its own that
  /// is rolled back otherwise; raises EDatabaseError Message then.
  void ExecSingleRow(const String& SQL, const std::vector<TOdbcParam>& Params,
                     const String& Message);
  /// Name as a quoted identifier of this connection (quotes inside it doubled); each
  /// part of a qualified name a.b is quoted alone.
  String QuoteIdentifier(const String& Name);
  /// The connection handle (SQLHDBC), opening the connection when needed.
  void* Handle();
  /// The connection string as error messages show it: password values masked.
  String DisplayConnectionString() const;

 protected:
  void Loaded() override;

 private:
  String FConnectionString;
  void* FEnv = nullptr;
  void* FDbc = nullptr;
  bool FStreamedConnected = false;
};

/// A data set whose records come from a SELECT on a connection, read when it opens.
class TOdbcDataSet : public TDataSet {
  KW_CLASS(TOdbcDataSet)
 public:
  /// Published after TDataSet's: Connection.
  static void Publish(TPublisher<TOdbcDataSet>& p);
  TOdbcConnection* Connection() const { return FConnection; }
  void SetConnection(TOdbcConnection* Value);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  std::vector<TRecordValues> InternalOpen() override;
  /// The SELECT that reads the records.
  virtual String SelectText() = 0;
  TOdbcConnection* CheckConnection() const;

 private:
  TOdbcConnection* FConnection = nullptr;
};

/// The records of a query text; read-only (ExecSQL runs statements that return none).
class TOdbcQuery : public TOdbcDataSet {
  KW_CLASS(TOdbcQuery)
 public:
  TOdbcQuery();
  /// Published after TOdbcDataSet's: SQL.
  static void Publish(TPublisher<TOdbcQuery>& p);
  TStringList* SQL() const { return FSQL.get(); }
  void SetSQL(TStrings* Value) { FSQL->Assign(Value); }
  bool CanModify() const override { return false; }
  /// Runs SQL as a statement without records; returns the rows it affected.
  int ExecSQL(const std::vector<TOdbcParam>& Params = {});

 protected:
  String SelectText() override { return FSQL->Text(); }
  void InternalPost(const TRecordValues* Old, const TRecordValues& New) override;
  void InternalDelete(const TRecordValues& Record) override;

 private:
  TOwned<TStringList> FSQL;
};

/// All records of one table. Posts and deletes write through parameterised statements
/// that find the record by its primary key (by all its values when it has none).
class TOdbcTable : public TOdbcDataSet {
  KW_CLASS(TOdbcTable)
 public:
  /// Published after TOdbcDataSet's: TableName.
  static void Publish(TPublisher<TOdbcTable>& p);
  const String& TableName() const { return FTableName; }
  /// Closes the table first.
  void SetTableName(const String& Value);

 protected:
  String SelectText() override;
  std::vector<TRecordValues> InternalOpen() override;
  void InternalPost(const TRecordValues* Old, const TRecordValues& New) override;
  void InternalDelete(const TRecordValues& Record) override;

 private:
  /// " WHERE ..." finding Record, with its parameters appended to Params.
  String WhereClause(const TRecordValues& Record, std::vector<TOdbcParam>& Params);
  void ExecOne(const String& SQL, const std::vector<TOdbcParam>& Params);

  String FTableName;
  std::vector<int> FKeyFields;
};

}  // namespace kwlog::vcl
