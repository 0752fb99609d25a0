// The change statement builder: INSERT or UPDATE text for the record a data set is about
// to store, naming the table the data set reads.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/db/DB.h"

namespace kwlog {

/// One field as the builder sees it.
struct TStatementField {
  vcl::String FieldName;
  vcl::Variant OldValue;
  vcl::Variant NewValue;
};

/// The statement for a record in State with these fields (UPDATE for dsEdit, INSERT for
/// dsInsert), listing only changed fields; empty when none changed or in any other state.
/// TableName is asked only when there is a statement to build.
vcl::String BuildStatement(vcl::TDataSetState State, std::span<const TStatementField> Fields,
                           const std::function<vcl::String()>& TableName);
/// BuildStatement over the data set's state and fields at the moment of the call.
vcl::String BuildSQLStatement(vcl::TDataSet* DataSet);

/// A statement with "?" in place of each value and the values, typed, in marker order.
struct TParamStatement {
  vcl::String SQLText;
  std::vector<vcl::Variant> Values;
};
/// The statement of BuildStatement for hosts that execute it: every name (table included)
/// quoted as an SQL identifier, double quotes doubled; each value a "?" marker; a condition
/// on an old value that was null reads `"name" IS NULL` and takes no marker (= NULL would
/// match no row). Empty exactly when BuildStatement is.
TParamStatement BuildParamStatement(vcl::TDataSetState State,
                                    std::span<const TStatementField> Fields,
                                    const std::function<vcl::String()>& TableName);
/// BuildParamStatement over the data set's state and fields at the moment of the call.
TParamStatement BuildSQLParams(vcl::TDataSet* DataSet);

/// The table a data set reads: its published TableName, else the first name after
/// "FROM " in its published SQL list, cut at the first "."; empty for none.
vcl::String GetTableName(vcl::TObject* DataSet);
/// The table name a query text gives (the SQL rule of GetTableName).
vcl::String TableNameFromQuery(const vcl::String& QueryText);

}  // namespace kwlog
