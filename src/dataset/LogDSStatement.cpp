// Statement text in two forms, the text for the log's host and the parameterised one for
// hosts that execute it: one pass over the changed fields builds the name list and the value
// or condition list; the table name comes from the data set's published properties.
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

// The text form of the statement: a name quoted only when it holds a space, every value
// in double quotes.
class TTextForm {
 public:
  String Table(const String& Name) const { return Name; }
  String Name(const String& FieldName) const { return NameText(FieldName); }
  String Value(const vcl::Variant& Value, int) const { return Quoted(vcl::VarToStr(Value)); }
  String Condition(const String& Name, const vcl::Variant& OldValue) const {
    return L"(" + Name + L"=" + Value(OldValue, 1) + L")";
  }
};

// The parameter form: every name an identifier in double quotes, every value a marker,
// the values of the first list (SET) kept apart from those of the second (WHERE, VALUES).
class TParamForm {
 public:
  String Table(const String& Name) const { return Quoted(Name); }
  String Name(const String& FieldName) const { return Quoted(FieldName); }
  String Value(const vcl::Variant& Value, int List) {
    FValues[List].push_back(Value);
    return L"?";
  }
  String Condition(const String& Name, const vcl::Variant& OldValue) {
    if (OldValue.IsNull()) return L"(" + Name + L" IS NULL)";
    return L"(" + Name + L"=" + Value(OldValue, 1) + L")";
  }
  std::vector<vcl::Variant> Values() const {
    std::vector<vcl::Variant> all = FValues[0];
    all.insert(all.end(), FValues[1].begin(), FValues[1].end());
    return all;
  }

 private:
  std::vector<vcl::Variant> FValues[2];
};

// One pass over the changed fields builds the name list (with the assignments of an
// UPDATE) and the second list; the form spells names and values.
template <class TForm>
String Build(vcl::TDataSetState State, std::span<const TStatementField> Fields,
             const std::function<String()>& TableName, TForm& Form) {
  String names, second;
  for (const TStatementField& f : Fields) {
    if (f.OldValue == f.NewValue) continue;
    const String name = Form.Name(f.FieldName);
    if (State == vcl::dsEdit) {
      AppendItem(names, L", ", name + L"=" + Form.Value(f.NewValue, 0));
      AppendItem(second, L" AND ", Form.Condition(name, f.OldValue));
    } else if (State == vcl::dsInsert) {
      AppendItem(names, L", ", name);
      AppendItem(second, L", ", Form.Value(f.NewValue, 1));
    }
  }
  if (names.empty() || second.empty()) return {};
  const String table = Form.Table(TableName());
  if (State == vcl::dsEdit)
    return L"UPDATE " + table + L"\r\n" + L"SET\r\n" + L"  " + names + L"\r\n" + L"WHERE\r\n" +
           L"  " + second;
  return L"INSERT INTO " + table + L"\r\n" + L"  (" + names + L")\r\n" + L"VALUES\r\n" + L"  (" +
         second + L")";
}

// Only changed fields are copied; the builder compares again, which costs nothing.
std::vector<TStatementField> ChangedFields(vcl::TDataSet* DataSet) {
  std::vector<TStatementField> fields;
  const vcl::TFields& list = DataSet->Fields();
  for (int i = 0; i < list.Count(); ++i) {
    const vcl::Variant& oldValue = DataSet->GetOldValue(list[i]);
    const vcl::Variant& newValue = DataSet->GetFieldValue(list[i]);
    if (!(oldValue == newValue)) fields.push_back({list[i]->FieldName(), oldValue, newValue});
  }
  return fields;
}

}  // namespace

String BuildStatement(vcl::TDataSetState State, std::span<const TStatementField> Fields,
                      const std::function<String()>& TableName) {
  TTextForm form;
  return Build(State, Fields, TableName, form);
}

String BuildSQLStatement(vcl::TDataSet* DataSet) {
  return BuildStatement(DataSet->State(), ChangedFields(DataSet),
                        [DataSet] { return GetTableName(DataSet); });
}

TParamStatement BuildParamStatement(vcl::TDataSetState State,
                                    std::span<const TStatementField> Fields,
                                    const std::function<String()>& TableName) {
  TParamForm form;
  String text = Build(State, Fields, TableName, form);
  if (text.empty()) return {};
  return {std::move(text), form.Values()};
}

TParamStatement BuildSQLParams(vcl::TDataSet* DataSet) {
  return BuildParamStatement(DataSet->State(), ChangedFields(DataSet),
                             [DataSet] { return GetTableName(DataSet); });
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
