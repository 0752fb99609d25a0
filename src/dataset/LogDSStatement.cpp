// Statement text: one pass over the changed fields builds the name list and the value or
// condition list; the table name comes from the data set's published properties.
#include "src/dataset/LogDSStatement.h"

#include "platform/classes/StringList.h"

namespace kwlog {

namespace {

using vcl::String;

// A double-quoted token with its inner double quotes doubled, so that no value can end
// its token early.
String Quoted(const String& Text) {
  String r = L"\"";
  for (wchar_t c : Text) {
    if (c == L'"') r += L'"';
    r += c;
  }
  return r + L"\"";
}

String NameText(const String& FieldName) {
  return FieldName.find(L' ') == String::npos ? FieldName : Quoted(FieldName);
}

void AppendItem(String& List, const String& Separator, const String& Item) {
  if (!List.empty()) List += Separator;
  List += Item;
}

// Step 5 of the table-name rule: a table file name or a qualified name ends at its "."
String BeforeDot(String Name) {
  const auto dot = Name.find(L'.');
  if (dot != String::npos) Name.erase(dot);
  return Name;
}

}  // namespace

String BuildStatement(vcl::TDataSetState State, std::span<const TStatementField> Fields,
                      const std::function<String()>& TableName) {
  String names, second;
  for (const TStatementField& f : Fields) {
    if (f.OldValue == f.NewValue) continue;
    const String name = NameText(f.FieldName);
    const String value = Quoted(vcl::VarToStr(f.NewValue));
    if (State == vcl::dsEdit) {
      AppendItem(names, L", ", name + L"=" + value);
      AppendItem(second, L" AND ", L"(" + name + L"=" + Quoted(vcl::VarToStr(f.OldValue)) + L")");
    } else if (State == vcl::dsInsert) {
      AppendItem(names, L", ", name);
      AppendItem(second, L", ", value);
    }
  }
  if (names.empty() || second.empty()) return {};
  if (State == vcl::dsEdit)
    return L"UPDATE " + TableName() + L"\r\n" + L"SET\r\n" + L"  " + names + L"\r\n" +
           L"WHERE\r\n" + L"  " + second;
  return L"INSERT INTO " + TableName() + L"\r\n" + L"  (" + names + L")\r\n" + L"VALUES\r\n" +
         L"  (" + second + L")";
}

String BuildSQLStatement(vcl::TDataSet* DataSet) {
  // Only changed fields are copied; BuildStatement compares again, which costs nothing.
  std::vector<TStatementField> fields;
  const vcl::TFields& list = DataSet->Fields();
  for (int i = 0; i < list.Count(); ++i) {
    const vcl::Variant& oldValue = DataSet->GetOldValue(list[i]);
    const vcl::Variant& newValue = DataSet->GetFieldValue(list[i]);
    if (!(oldValue == newValue)) fields.push_back({list[i]->FieldName(), oldValue, newValue});
  }
  return BuildStatement(DataSet->State(), fields, [DataSet] { return GetTableName(DataSet); });
}

String TableNameFromQuery(const String& QueryText) {
  String result = QueryText;
  const int p = vcl::Pos(L"FROM ", vcl::UpperCase(result));
  if (p > 0) {
    result.erase(0, static_cast<std::size_t>(p) + 4);
    for (wchar_t stop : {L' ', L'\r', L'\n'}) {
      const auto at = result.find(stop);
      if (at != String::npos) result.erase(at);
    }
  }
  return BeforeDot(result);
}

String GetTableName(vcl::TObject* DataSet) {
  if (!DataSet) return {};
  if (const vcl::TPropInfo* p = vcl::GetPropInfo(DataSet, L"TableName");
      p && p->Kind == vcl::TPropKind::String)
    return BeforeDot(vcl::GetStrProp(DataSet, L"TableName"));
  if (const vcl::TPropInfo* p = vcl::GetPropInfo(DataSet, L"SQL");
      p && (p->Kind == vcl::TPropKind::Strings || p->Kind == vcl::TPropKind::Object)) {
    auto* lines = dynamic_cast<vcl::TStrings*>(vcl::GetObjectProp(DataSet, L"SQL"));
    return TableNameFromQuery(lines ? lines->Text() : String());
  }
  return {};
}

}  // namespace kwlog
