// The dataset logger on the in-memory data set: its entries, filters and callbacks, the
// differences of the earlier revision (run against the package DLLs of 230 and 240),
// failures during a post, removal of the data source and loading from a form file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/filer/FormFile.h"
#include "platform/filer/FormTree.h"
#include "platform/rtl/DateTime.h"
#include "src/core/LogCnst.h"
#include "src/dataset/LogDS.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/platform/rtl/RtlTestLocale.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using vcl::String;
using V = std::vector<String>;

// Stamps every entry with 14 March 2024, 21:05:07, so that whole entries can be written out.
class TFixedTimeLog : public TKwDatasetLog {
 protected:
  // Replaces the logger's clock. An hour after noon makes the locales differ visibly: 9:05:07 PM
  // against 21:05:07.
  vcl::TDateTime EntryTime() const override {
    return vcl::EncodeDate(2024, 3, 14) + vcl::EncodeTime(21, 5, 7, 0);
  }
};

// That time by the short date and long time of the run's locale.
const wchar_t* Stamp() { return kwtest::ByLocale(L"3/14/2024 9:05:07 PM", L"14.3.2024 21:05:07"); }

// An active logger on the in-memory customers, recording what its callbacks receive. Tests compare
// these recordings with the log file's bytes.
struct Logged {
  vcl::TOwned<vcl::TComponent> owner{vcl::TComponent::New<vcl::TComponent>(nullptr)};
  vcl::TMemDataSet* ds = kwtest::NewCustomers(owner.get());
  vcl::TDataSource* source = vcl::TComponent::New<vcl::TDataSource>(owner.get());
  // Held as the base type but created as TFixedTimeLog, so the entries carry the fixed time.
  TKwDatasetLog* log = vcl::TComponent::New<TFixedTimeLog>(owner.get());
  V changes;  // "<state>[ <field>]" per OnChange call
  V texts;    // LogText per OnChange call
  V sql;

  explicit Logged(TKwLogFormatting format = kwlfText) {
    source->SetDataSet(ds);
    log->SetFormatting(format);
    log->SetLogFile(kwtest::ScratchDir(L"dslog") + (format == kwlfXML ? L"ds.xml" : L"ds.log"));
    log->SetDataSource(source);
    // The field is null for notifications that concern no single field, which then record the bare
    // event name. The text is copied but not altered, so the log gets the entry unchanged.
    log->SetOnChange(TKwLDataChangeEvent::Bind(
        owner.get(), [this](vcl::TObject*, TKwLDBTypeEvent s, vcl::TField* f, String& text) {
          changes.push_back(String(KwLDBTypeEventNames[s]) + (f ? L" " + f->FieldName() : L""));
          texts.push_back(text);
        }));
    log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
        owner.get(), [this](vcl::TObject*, const String& s) { sql.push_back(s); }));
    // Activated after everything is connected, so changes starts out empty and tests can compare
    // it from the first notification on.
    log->SetActive(true);
  }
  std::string LogBytes() const { return kwtest::ReadFileBytes(log->LogFile()); }
  // One complete edit. With the default filter it yields dbeEditingChanged, dbeRecordChanged
  // without a field, dbeRecordChanged for NAME, dbeUpdateData, dbeEditingChanged and
  // dbeDataSetChanged, in this order.
  void EditName(const wchar_t* name) {
    ds->Edit();
    ds->FieldByName(L"NAME")->SetAsString(name);
    ds->Post();
  }
};

TEST(DatasetLog, StartsInactiveWithAllEventsAndNoSource) {
  vcl::TOwned<TKwDatasetLog> log(vcl::TComponent::New<TKwDatasetLog>(nullptr));
  EXPECT_FALSE(log->Active());
  EXPECT_EQ(log->GetDataSource(), nullptr);
  // The set as a bit mask: 127 is seven bits, one for each event kind.
  EXPECT_EQ(log->FilterEvents().ToMask(), 127u);
  EXPECT_EQ(log->LogFile(), L"kwevents.log");
#if !KW_DATASET_EARLIER_REVISION
  // The list exists from the start, and while it is empty field changes are not restricted.
  ASSERT_NE(log->GetMonitoredFields(), nullptr);
  EXPECT_EQ(log->GetMonitoredFields()->Count(), 0);
#endif
}

TEST(DatasetLog, PublishesTheEditionsProperties) {
  V names;
  // Collected in the order of publication, so the comparison below also fixes that order: the base
  // class's properties first, then the logger's own.
  for (const vcl::TPropInfo* p : vcl::ClassOf<TKwDatasetLog>()->Properties())
    names.push_back(p->Name);
#if KW_DATASET_EARLIER_REVISION
  V own{L"DataSource", L"FilterEvents", L"OnChange", L"OnSQLStatement", L"OnSQLParams"};
#else
  V own{L"DataSource",     L"FilterEvents", L"MonitoredFields", L"OnChange",
        L"OnSQLStatement", L"OnSaveChange", L"OnSQLParams"};
#endif
  V base{L"Active",     L"LogFile",     L"SendTo",     L"Formatting",
         L"MaxLogSize", L"MaxLogFiles", L"KeepLogOpen"};
  V expected = base;
  expected.insert(expected.end(), own.begin(), own.end());
  EXPECT_EQ(names, expected);
}

TEST(DatasetLog, EachNotificationBecomesOneEntryInTheLocalesDateTime) {
  Logged l;
  l.EditName(L"Smyth");
  // Moving to the next record adds dbeDataSetScrolled, and the new display label after it adds
  // dbeLayoutChanged.
  l.ds->Next();
  l.ds->FieldByName(L"CITY")->SetDisplayLabel(L"Town");
  const String stamp = Stamp();
  const String expected[] = {
      stamp + L" dbeEditingChanged\r\n",           stamp + L" dbeRecordChanged\r\n",
      stamp + L" dbeRecordChanged NAME:Smyth\r\n", stamp + L" dbeUpdateData\r\n",
      stamp + L" dbeEditingChanged\r\n",           stamp + L" dbeDataSetChanged\r\n",
      stamp + L" dbeDataSetScrolled\r\n",          stamp + L" dbeLayoutChanged\r\n"};
  EXPECT_EQ(l.changes, (V{L"dbeEditingChanged", L"dbeRecordChanged", L"dbeRecordChanged NAME",
                          L"dbeUpdateData", L"dbeEditingChanged", L"dbeDataSetChanged",
                          L"dbeDataSetScrolled", L"dbeLayoutChanged"}));
  EXPECT_EQ(l.texts, V(std::begin(expected), std::end(expected)));
  std::string all;
  for (const String& e : expected) all += vcl::ToUtf8(e);
  EXPECT_EQ(l.LogBytes(), all) << "a text log holds the entries as they are";
  ASSERT_EQ(l.sql.size(), 1u);
  // This data set yields an empty table name, which leaves the blank after UPDATE. ID and CITY did
  // not change and are therefore absent from both lists.
  EXPECT_EQ(l.sql[0], L"UPDATE \r\nSET\r\n  NAME=\"Smyth\"\r\nWHERE\r\n  (NAME=\"Smith\")");
}

// A table whose TableName reading is counted: the builder runs only for an assigned
// OnSQLStatement.
class TCountingTable : public vcl::TMemDataSet {
  KW_CLASS(TCountingTable)
 public:
  // Published with a getter alone: the statement builder finds the name through the property, and
  // each reading passes through the counter.
  static void Publish(vcl::TPublisher<TCountingTable>& p) {
    p.String(L"TableName", &TCountingTable::TableName);
  }
  vcl::String TableName() const {
    ++reads;
    return L"CUSTOMER";
  }
  // Mutable because the getter is const and still has to count.
  mutable int reads = 0;
};
KW_REGISTER_CLASS(TCountingTable, vcl::TMemDataSet)

TEST(DatasetLog, TheStatementIsBuiltOnlyForAnAssignedOnSQLStatement) {
  Logged l;
  auto* table = vcl::TComponent::New<TCountingTable>(l.owner.get());
  table->FieldDefs()->Add(L"NAME", vcl::ftString);
  table->Open();
  // The logger stays connected to the source and follows it to the new data set, so the posts
  // below reach it.
  l.source->SetDataSet(table);
  // OnSQLParams is not assigned either, so nothing asks for a statement during the first post.
  l.log->SetOnSQLStatement({});
  table->Append();
  table->FieldByName(L"NAME")->SetAsString(L"Jones");
  table->Post();
  EXPECT_EQ(table->reads, 0);
  EXPECT_EQ(l.changes.back(), L"dbeDataSetChanged") << "the entries are still written";
  l.log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
      l.owner.get(), [&](vcl::TObject*, const String& s) { l.sql.push_back(s); }));
  table->Edit();
  table->FieldByName(L"NAME")->SetAsString(L"Smith");
  table->Post();
  // One statement reads the name once; the first post contributed nothing.
  EXPECT_EQ(table->reads, 1);
  EXPECT_EQ(l.sql,
            (V{L"UPDATE CUSTOMER\r\nSET\r\n  NAME=\"Smith\"\r\nWHERE\r\n  (NAME=\"Jones\")"}));
}

// Field values that XML cannot carry as they are: the value, its text in an XML log (UTF-8)
// and what an XML reader gives back (UTF-8; U+FFFD is EF BF BD).
struct THostileValue {
  String value;
  std::string inXml;
  std::string readBack;
};
// Only &, < and > become entities; quotes stay, as they are harmless in element text. Characters
// XML forbids and lone surrogates turn into U+FFFD, while a proper pair becomes one character.
// Some literals are split because a hex escape would otherwise swallow a following letter such as
// b or e, and the value with a NUL passes its length, 7, so that it does not end early.
const THostileValue kHostileValues[] = {
    {L"a<b", "a&lt;b", "a<b"},
    {L"a&b", "a&amp;b", "a&b"},
    {L"x]]>y", "x]]&gt;y", "x]]>y"},
    {L"</CHANGE></DATA>", "&lt;/CHANGE&gt;&lt;/DATA&gt;", "</CHANGE></DATA>"},
    {L"<![CDATA[z", "&lt;![CDATA[z", "<![CDATA[z"},
    {L"<?xml version=\"1.0\"?>", "&lt;?xml version=\"1.0\"?&gt;", "<?xml version=\"1.0\"?>"},
    {L"<!-- c -->", "&lt;!-- c --&gt;", "<!-- c -->"},
    {L"&amp;", "&amp;amp;", "&amp;"},
    {L"say \"hi\" 'x'", "say \"hi\" 'x'", "say \"hi\" 'x'"},
    {String(L"nul\0end", 7),
     "nul\xEF\xBF\xBD"
     "end",
     "nul\xEF\xBF\xBD"
     "end"},
    {L"a\x01"
     L"b",
     "a\xEF\xBF\xBD"
     "b",
     "a\xEF\xBF\xBD"
     "b"},
    {L"a\xFFFE"
     L"b\xFFFF",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"},
    {L"lone \xD83D!", "lone \xEF\xBF\xBD!", "lone \xEF\xBF\xBD!"},
    {L"pair \xD83D\xDE00", "pair \xF0\x9F\x98\x80", "pair \xF0\x9F\x98\x80"},
    {L"tab\there", "tab\there", "tab\there"},
};

// Sets NAME to each hostile value in turn, logging only field changes.
void LogHostileValues(Logged& l) {
  l.log->SetFilterEvents({dbeRecordChanged});
  // Entering the edit already reports one dbeRecordChanged without a field, so the log gets one
  // entry more than there are values.
  l.ds->Edit();
  for (const THostileValue& h : kHostileValues) l.ds->FieldByName(L"NAME")->SetAsString(h.value);
  // The values are never posted, so no statement is built.
  l.ds->Cancel();
}

TEST(DatasetLog, XmlLogEscapesFieldValuesInEachChangeElement) {
  Logged l(kwlfXML);
  LogHostileValues(l);
  const std::string stamp = vcl::ToUtf8(Stamp());
  // The entry brings its own line break and the XML log adds another before the closing tag, hence
  // the two in a row.
  std::string expected =
      std::string(KwLXmlHeader) + "  <CHANGE>" + stamp + " dbeRecordChanged\r\n\r\n  </CHANGE>\r\n";
  for (const THostileValue& h : kHostileValues)
    expected +=
        "  <CHANGE>" + stamp + " dbeRecordChanged NAME:" + h.inXml + "\r\n\r\n  </CHANGE>\r\n";
  expected += "</DATA>";
  EXPECT_EQ(l.LogBytes(), expected);
  ASSERT_EQ(l.texts.size(), std::size(kHostileValues) + 1);
  EXPECT_EQ(vcl::ToUtf8(l.texts[1]), stamp + " dbeRecordChanged NAME:a&lt;b\r\n")
      << "the callbacks see the entry as the log will hold it";

  // xmllint reads the values back from these files (tests/dataset/read-back.sh).
  const char* dir = std::getenv("KW_DATASET_XML_DIR");
  // Without the variable the test ends here, its own checks done; the files are needed just by the
  // script.
  if (!dir || !*dir) return;
  const std::wstring out = kwtest::WinPath(dir) + L"\\";
  kwtest::WriteFileBytes(out + L"hostile-values.xml", l.LogBytes());
  std::string readBack;
  // One value per line, in the order of the log's entries.
  for (const THostileValue& h : kHostileValues) readBack += h.readBack + "\n";
  kwtest::WriteFileBytes(out + L"hostile-values.expected", readBack);
}

TEST(DatasetLog, TextLogKeepsFieldValuesAsTheyAre) {
  Logged l;
  LogHostileValues(l);
  ASSERT_EQ(l.texts.size(), std::size(kHostileValues) + 1);
  EXPECT_EQ(l.texts[0], Stamp() + String(L" dbeRecordChanged\r\n"));
  std::string all = vcl::ToUtf8(l.texts[0]);
  for (std::size_t i = 0; i < std::size(kHostileValues); ++i) {
    // The same values as in the XML test, but without entities or replacement characters in the
    // callback's text.
    EXPECT_EQ(l.texts[i + 1],
              Stamp() + (L" dbeRecordChanged NAME:" + kHostileValues[i].value) + L"\r\n");
    all += vcl::ToUtf8(l.texts[i + 1]);
  }
  EXPECT_EQ(l.LogBytes(), all);
}

TEST(DatasetLog, OnSQLParamsFollowsOnSQLStatementWithTheSameStatementInMarkers) {
  Logged l;
  V calls;
  std::vector<vcl::Variant> values;
  l.log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
      l.owner.get(), [&](vcl::TObject*, const String& sql) { calls.push_back(L"text " + sql); }));
  l.log->SetOnSQLParams(TKwLSQLParamsEvent::Bind(
      l.owner.get(),
      [&](vcl::TObject* sender, const String& sql, const std::vector<vcl::Variant>& v) {
        EXPECT_EQ(sender, l.log);
        calls.push_back(L"params " + sql);
        values = v;
      }));
  l.EditName(L"Smyth");
  // The order matters: the text form arrives first, then the marker form. In the latter the empty
  // table name is written as a quoted, empty identifier.
  EXPECT_EQ(calls, (V{L"text UPDATE \r\nSET\r\n  NAME=\"Smyth\"\r\nWHERE\r\n  (NAME=\"Smith\")",
                      L"params UPDATE \"\"\r\nSET\r\n  \"NAME\"=?\r\nWHERE\r\n  (\"NAME\"=?)"}));
  // Values follow the markers: the new name for SET, then the old one for WHERE.
  EXPECT_EQ(values, (std::vector<vcl::Variant>{L"Smyth", L"Smith"}));

  calls.clear();
  l.log->SetOnSQLStatement({});
  // The name goes back to Smith, because posting Smyth again would change nothing and give no
  // statement.
  l.EditName(L"Smith");
  EXPECT_EQ(calls, (V{L"params UPDATE \"\"\r\nSET\r\n  \"NAME\"=?\r\nWHERE\r\n  (\"NAME\"=?)"}))
      << "either event alone";
  calls.clear();
  l.log->SetFilterEvents({dbeRecordChanged});
  l.EditName(L"Smyth");
  EXPECT_TRUE(calls.empty()) << "no statement without dbeUpdateData in the filter";
}

TEST(DatasetLog, FilterEventsDecideWhatIsLoggedAndWhetherAStatementIsBuilt) {
  // The filter to set, the OnChange calls one edit of NAME should cause, and how many statements
  // it should build.
  struct Case {
    const char* rule;
    TKwLDBTypeEvents filter;
    V changes;
    std::size_t statements;
  } cases[] = {
      {"empty filter: nothing at all", {}, {}, 0},
      {"without dbeUpdateData: no statement",
       {dbeEditingChanged, dbeRecordChanged},
       {L"dbeEditingChanged", L"dbeRecordChanged", L"dbeRecordChanged NAME", L"dbeEditingChanged"},
       0},
      {"only dbeUpdateData", {dbeUpdateData}, {L"dbeUpdateData"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // A new set of objects per case, so entries of one filter cannot show up under the next.
    Logged l;
    l.log->SetFilterEvents(c.filter);
    l.EditName(L"Smyth");
    EXPECT_EQ(l.changes, c.changes);
    EXPECT_EQ(l.sql.size(), c.statements);
    // The file has content exactly when some notification passed the filter.
    EXPECT_EQ(l.LogBytes().empty(), c.changes.empty());
  }
}

TEST(DatasetLog, InactiveOrDesigningLogsNothing) {
  // Two separate reasons for silence: at design time the logger is still active, at run time it
  // has been switched off.
  for (bool designing : {false, true}) {
    Logged l;
    if (designing)
      l.log->SetComponentState(vcl::csDesigning, true);
    else
      l.log->SetActive(false);
    l.EditName(L"Smyth");
    l.ds->Close();
    EXPECT_TRUE(l.changes.empty());
    EXPECT_TRUE(l.sql.empty());
    EXPECT_EQ(l.LogBytes(), "");
  }
}

TEST(DatasetLog, OnChangeMayRewriteTheTextAndAnEmptyTextWritesNothing) {
  Logged l;
  l.log->SetFilterEvents({dbeDataSetScrolled});
  // The callback reads this variable at each call, so changing it between two moves changes the
  // next entry's text.
  String next = L"moved\r\n";
  l.log->SetOnChange(TKwLDataChangeEvent::Bind(
      l.owner.get(),
      [&](vcl::TObject*, TKwLDBTypeEvent, vcl::TField*, String& text) { text = next; }));
  l.ds->Next();
  next.clear();
  l.ds->Prior();
  // Just the first move is in the file: clearing the text suppressed the second entry.
  EXPECT_EQ(l.LogBytes(), "moved\r\n");
}

#if !KW_DATASET_EARLIER_REVISION
TEST(DatasetLog, MonitoredFieldsRestrictOnlyFieldChanges) {
  Logged l;
  vcl::TStringList fields;
  // The lower-case name still matches the field NAME, so the comparison ignores case. CITY is
  // missing on purpose.
  fields.SetText(L"ID\r\nname");
  l.log->SetMonitoredFields(&fields);
  EXPECT_NE(l.log->GetMonitoredFields(), &fields) << "the list is copied";
  l.ds->Edit();
  l.ds->FieldByName(L"ID")->SetAsInteger(9);
  l.ds->FieldByName(L"NAME")->SetAsString(L"Smyth");
  l.ds->FieldByName(L"CITY")->SetAsString(L"Paris");
  l.ds->Post();
  // The dbeRecordChanged without a field passes although it matches no listed name; only the
  // change of CITY is dropped.
  EXPECT_EQ(l.changes, (V{L"dbeEditingChanged", L"dbeRecordChanged", L"dbeRecordChanged ID",
                          L"dbeRecordChanged NAME", L"dbeUpdateData", L"dbeEditingChanged",
                          L"dbeDataSetChanged"}));
  ASSERT_EQ(l.sql.size(), 1u);
  EXPECT_NE(l.sql[0].find(L"CITY=\"Paris\""), String::npos) << "the statement is not restricted";
}

TEST(DatasetLog, OnSaveChangeSeesTheRewrittenTextAndMayRefuseIt) {
  Logged l;
  l.log->SetFilterEvents({dbeUpdateData, dbeDataSetScrolled});
  V saw;
  l.log->SetOnChange(TKwLDataChangeEvent::Bind(
      l.owner.get(), [&](vcl::TObject*, TKwLDBTypeEvent s, vcl::TField*, String& text) {
        saw.push_back(L"change");
        text = KwLDBTypeEventNames[s] + String(L"!\r\n");
      }));
  l.log->SetOnSaveChange(
      TKwLSaveChangeEvent::Bind(l.owner.get(), [&](vcl::TObject*, String& text, bool& accept) {
        saw.push_back(L"save " + text);
        EXPECT_TRUE(accept);
        // The flag arrives as true; setting it to false keeps this entry out of the file.
        accept = text != L"dbeUpdateData!\r\n";
      }));
  l.EditName(L"Smyth");
  l.ds->Next();
  EXPECT_EQ(saw,
            (V{L"change", L"save dbeUpdateData!\r\n", L"change", L"save dbeDataSetScrolled!\r\n"}));
  EXPECT_EQ(l.sql.size(), 1u) << "the statement came before the refusal";
  EXPECT_EQ(l.LogBytes(), "dbeDataSetScrolled!\r\n");
}
#endif

TEST(DatasetLog, AssigningTheSourceAtRunTimeLogsActiveChanged) {
  Logged l;
  l.log->SetDataSource(nullptr);
  EXPECT_EQ(l.changes, (V{L"dbeActiveChanged", L"dbeActiveChanged"}))
      << "the link's own notification and the setter's";
  // Cleared so that the next comparison sees the reattachment alone.
  l.changes.clear();
  // Closed while the logger has no source, so closing is not logged. Attaching it then leaves one
  // entry, the setter's own.
  l.ds->Close();
  l.log->SetDataSource(l.source);
  EXPECT_EQ(l.changes, (V{L"dbeActiveChanged"})) << "the closed data set's link reports nothing";
}

TEST(DatasetLog, FreeingTheSourceResetsItAndFreeingTheLoggerReportsNothing) {
  Logged l;
  l.source->Free();
  EXPECT_EQ(l.log->GetDataSource(), nullptr);
  EXPECT_EQ(l.changes, (V{L"dbeActiveChanged"}))
      << "the source detaches its links before the removal reaches the logger";

  // A second set of objects, since the first has lost its source.
  Logged m;
  // The callback belongs to a component that outlives the logger, so a late notification would
  // still be counted.
  vcl::TOwned<vcl::TComponent> watcher(vcl::TComponent::New<vcl::TComponent>(nullptr));
  int calls = 0;
  m.log->SetOnChange(TKwLDataChangeEvent::Bind(
      watcher.get(), [&](vcl::TObject*, TKwLDBTypeEvent, vcl::TField*, String&) { ++calls; }));
  m.log->Free();
  m.ds->Close();
  EXPECT_EQ(calls, 0);
}

TEST(DatasetLog, ACallbackFailureInterruptsThePostAndKeepsTheLog) {
  Logged l;
  l.log->SetOnSQLStatement(TKwLSQLStatementEvent::Bind(
      l.owner.get(), [](vcl::TObject*, const String&) { throw vcl::EAbort(L"refused"); }));
  l.ds->Edit();
  l.ds->FieldByName(L"NAME")->SetAsString(L"Smyth");
  // Taken after the field change and before the post, so any entry written during the post would
  // show as a difference.
  const std::string before = l.LogBytes();
  EXPECT_THROW(l.ds->Post(), vcl::EAbort);
  EXPECT_EQ(l.ds->State(), vcl::dsEdit);
  // The statement is handed out before the dbeUpdateData entry is written, so the exception
  // prevents that entry.
  EXPECT_EQ(l.changes.back(), L"dbeRecordChanged NAME") << "no entry after the failing step";
  EXPECT_EQ(l.LogBytes(), before);
  l.ds->Cancel();
  EXPECT_EQ(l.ds->FieldByName(L"NAME")->AsString(), L"Smith");
}

TEST(DatasetLog, LoadsFromAFormWithTheLinkConnectedAndNoEntryWhileLoading) {
  const std::wstring file = kwtest::ScratchDir(L"dsform") + L"form.log";
  std::string path = vcl::ToUtf8(file);
  std::string quoted;
  // A form file doubles a single quote inside a string, so a path such as it's has to be written
  // as it''s.
  for (char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  // Active comes before LogFile and DataSource here, so the logger has to wait for the end of
  // loading before it acts on it.
  const std::string form =
      "object Module: TComponent\r\n"
      "  object Customers: TMemDataSet\r\n"
      "    FieldDefs = <\r\n"
      "      item\r\n        Name = 'ID'\r\n        DataType = ftInteger\r\n      end\r\n"
      "      item\r\n        Name = 'NAME'\r\n        DataType = ftString\r\n"
      "        Size = 30\r\n      end>\r\n"
      "  end\r\n"
      "  object CustomerSource: TDataSource\r\n    DataSet = Customers\r\n  end\r\n"
      "  object ChangeLog: TKwDatasetLog\r\n    Active = True\r\n"
      "    LogFile = '" +
      quoted +
      "'\r\n    DataSource = CustomerSource\r\n"
      "    FilterEvents = [dbeActiveChanged, dbeRecordChanged]\r\n  end\r\n"
      "end\r\n";
  vcl::TOwned<vcl::TComponent> root(vcl::TComponent::New<vcl::TComponent>(nullptr));
  vcl::ReadRootComponent(vcl::ObjectTextToBinary(form), root.get());
  auto* log = dynamic_cast<TKwDatasetLog*>(root->FindComponent(L"ChangeLog"));
  auto* ds = dynamic_cast<vcl::TMemDataSet*>(root->FindComponent(L"Customers"));
  // A failed cast gives null, so this stops the test before either pointer is used.
  ASSERT_TRUE(log && ds);
  EXPECT_EQ(log->GetDataSource(), root->FindComponent(L"CustomerSource"));
  EXPECT_EQ(log->FilterEvents(), (TKwLDBTypeEvents{dbeActiveChanged, dbeRecordChanged}));
  EXPECT_EQ(kwtest::ReadFileBytes(file), "") << "nothing logged while loading";
  ds->Open();
  ds->Append();
  ds->FieldByName(L"NAME")->SetAsString(L"Jones");
  const std::string logged = kwtest::ReadFileBytes(file);
  // The logger from the form stamps entries with the real time, so the test searches for their
  // ends instead of comparing whole entries.
  EXPECT_NE(logged.find(" dbeActiveChanged\r\n"), std::string::npos);
  EXPECT_NE(logged.find(" dbeRecordChanged NAME:Jones\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kwlog
