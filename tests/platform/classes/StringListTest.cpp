/*
 * Pins down the behaviour of TStringList: editing, searching, sorting, duplicates, text and comma
 * forms, name and value pairs, change events, object ownership and file encodings. Content and
 * Fill turn lists into plain vectors and back, so whole results can be compared at once. Many
 * tests run a sequence of edits on one list, where each expectation builds on the state left by
 * the steps before it. Failing operations are checked for their exact message and, where it
 * matters, for leaving the list untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/StringList.h"
#include "tests/support/common/ErrorMessage.h"
#include "tests/support/common/TestPaths.h"

using namespace kwlog::vcl;
using kwtest::MessageOf;

namespace {

using Lines = std::vector<std::wstring>;

Lines Content(const TStrings& list) {
  Lines out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

void Fill(TStrings& list, const Lines& lines) {
  for (const auto& s : lines) list.Add(s);
}

class TCountedObject : public TObject {
 public:
  // Counts destructor calls across all instances, so a test has to reset it before it starts.
  static inline int Freed = 0;
  ~TCountedObject() override { ++Freed; }
};

}  // namespace

TEST(StringListTest, EditingKeepsOrderAndObjects) {
  TStringList list;
  EXPECT_EQ(list.Add(L"one"), 0);
  EXPECT_EQ(list.Add(L"three"), 1);
  list.Insert(1, L"two");
  // An index equal to Count is allowed and appends.
  list.Insert(3, L"four");
  EXPECT_EQ(Content(list), (Lines{L"one", L"two", L"three", L"four"}));
  TObject marker;
  // The marker goes to "three" and must follow that entry when the deletion shifts it to index 1.
  // The list does not own its objects here, so one on the stack can be attached.
  list.PutObject(2, &marker);
  list.Delete(0);
  EXPECT_EQ(list.Objects(1), &marker);
  EXPECT_EQ(list.IndexOfObject(&marker), 1);
  list.Put(1, L"drei");
  // Put replaces only the text; the attached object stays.
  EXPECT_EQ(list.Objects(1), &marker);
  // Move takes the entry out and inserts it at the target, shifting the others: two, drei, four
  // becomes four, two, drei. Exchange below swaps just the two entries.
  list.Move(2, 0);
  EXPECT_EQ(Content(list), (Lines{L"four", L"two", L"drei"}));
  list.Exchange(0, 2);
  EXPECT_EQ(list.Strings(0), L"drei");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListTest, IndexOutOfRangeNamesTheIndex) {
  TStringList list;
  Fill(list, {L"a", L"b"});
  struct Case {
    std::function<void()> call;
    const wchar_t* message;
  };
  const Case cases[] = {
      {[&] { list.Get(2); }, L"List index out of bounds (2)"},
      {[&] { list.Get(-1); }, L"List index out of bounds (-1)"},
      {[&] { list.Put(5, L"x"); }, L"List index out of bounds (5)"},
      {[&] { list.Delete(2); }, L"List index out of bounds (2)"},
      {[&] { list.Insert(3, L"x"); }, L"List index out of bounds (3)"},
      {[&] { list.GetObject(7); }, L"List index out of bounds (7)"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf<EStringListError>(c.call), c.message);
  // Insert accepts one index more than the other calls: with two entries, 2 is valid and 3 was
  // refused above.
  list.Insert(2, L"c");
  EXPECT_EQ(list.Count(), 3);
}

TEST(StringListTest, IndexOfIgnoresCaseUnlessCaseSensitive) {
  // Both passes expect the same answers, so the search in a sorted list must agree with the one in
  // an unsorted list.
  for (bool sorted : {false, true}) {
    TStringList list;
    Fill(list, {L"Beta", L"alpha", L"GAMMA"});
    list.SetSorted(sorted);
    struct Case {
      const wchar_t* find;
      bool found;
      bool foundSensitive;
    };
    const Case cases[] = {{L"alpha", true, true},
                          {L"ALPHA", true, false},
                          {L"gamma", true, false},
                          {L"delta", false, false},
                          {L"", false, false}};
    for (const Case& c : cases) {
      // The setting is switched back and forth on a filled list, so a sorted list has to remain
      // searchable after each change of comparison.
      list.SetCaseSensitive(false);
      EXPECT_EQ(list.IndexOf(c.find) >= 0, c.found) << c.find << " sorted " << sorted;
      list.SetCaseSensitive(true);
      EXPECT_EQ(list.IndexOf(c.find) >= 0, c.foundSensitive) << c.find << " sorted " << sorted;
    }
  }
}

TEST(StringListTest, SortedListsPlaceStringsAndApplyTheDuplicatesRule) {
  TStringList list;
  list.SetSorted(true);
  Fill(list, {L"pear", L"Apple", L"fig", L"banana"});
  EXPECT_EQ(Content(list), (Lines{L"Apple", L"banana", L"fig", L"pear"}));
  int index = -1;
  EXPECT_FALSE(list.Find(L"cherry", index));
  // On a miss, Find still delivers the place where the string belongs: cherry would go after Apple
  // and banana, at index 2.
  EXPECT_EQ(index, 2);

  // By default a sorted list ignores duplicates. Add returns the index of the existing "fig",
  // which matches regardless of case, and Count stays at 4.
  EXPECT_EQ(list.Add(L"FIG"), 2);
  EXPECT_EQ(list.Count(), 4);
  list.SetDuplicates(dupAccept);
  list.Add(L"FIG");
  EXPECT_EQ(list.Count(), 5);
  list.SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add(L"pear"); }),
            L"String list does not allow duplicates");
  // The caller may not choose a position in a sorted list, since that could break its order. Put
  // is refused for the same reason.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, L"kiwi"); }),
            L"Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Put(0, L"kiwi"); }),
            L"Operation not allowed on sorted list");

  list.SetDuplicates(dupIgnore);
  // Loading text obeys the duplicates rule as well: B and the second b match the first b, so two
  // of the four lines remain.
  list.SetText(L"b\r\nB\r\na\r\nb\r\n");
  EXPECT_EQ(Content(list), (Lines{L"a", L"b"}));
  list.SetDuplicates(dupError);
  // The third line repeats the first except for case and raises. The old content must survive, and
  // the update count must return to 0, or later change events would stay blocked.
  EXPECT_THROW(list.SetText(L"x\r\ny\r\nX\r\n"), EStringListError);
  EXPECT_EQ(Content(list), (Lines{L"a", L"b"}));
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(StringListTest, TextJoinsWithCrLfAndSplitsAtAnyLineBreak) {
  struct Case {
    const wchar_t* text;
    Lines lines;
  };
  // Only CR followed by LF counts as one break. In "a\n\r" the LF ends "a" and the CR ends an
  // empty second line. A break at the very end adds no further line, so "a\r\nb\r\n" still gives
  // two.
  const Case cases[] = {{L"", {}},
                        {L"a", {L"a"}},
                        {L"a\r\nb", {L"a", L"b"}},
                        {L"a\r\nb\r\n", {L"a", L"b"}},
                        {L"a\nb\rc\r\n", {L"a", L"b", L"c"}},
                        {L"\r\n", {L""}},
                        {L"a\r\n\r\nb", {L"a", L"", L"b"}},
                        {L"a\n\r", {L"a", L""}},
                        {L"a\r\r\n", {L"a", L""}}};
  TStringList list;
  for (const Case& c : cases) {
    list.SetText(c.text);
    EXPECT_EQ(Content(list), c.lines) << testing::PrintToString(std::wstring(c.text));
  }
  list.SetText(L"x\ny");
  // Text writes CR LF after every line, the last one included, whatever breaks were read.
  EXPECT_EQ(list.Text(), L"x\r\ny\r\n");
}

TEST(StringListTest, CommaTextQuotesWhatNeedsIt) {
  struct Case {
    Lines lines;
    const wchar_t* text;
  };
  // A single empty string needs quotes to differ from an empty list. Among other entries the
  // commas already show it, so it stays bare. Quotes inside an entry are doubled.
  const Case cases[] = {{{}, L""},
                        {{L""}, L"\"\""},
                        {{L"a", L"b"}, L"a,b"},
                        {{L"a b", L"c,d", L"say \"hi\""}, L"\"a b\",\"c,d\",\"say \"\"hi\"\"\""},
                        {{L"a", L"", L"b"}, L"a,,b"},
                        {{L"a", L""}, L"a,"}};
  for (const Case& c : cases) {
    TStringList list;
    Fill(list, c.lines);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Content(back), c.lines) << testing::PrintToString(std::wstring(c.text));
  }
  TStringList spaced;
  // When parsing, a space outside quotes separates entries just as a comma does, and extra spaces
  // around entries are dropped.
  spaced.SetCommaText(L"  one two, \"three four\" ,five");
  EXPECT_EQ(Content(spaced), (Lines{L"one", L"two", L"three four", L"five"}));
}

TEST(StringListTest, NameValuePairs) {
  TStringList list;
  Fill(list, {L"Host=mail.example", L"Port=25", L"plain"});
  // Names are matched without regard to case.
  EXPECT_EQ(list.Values(L"PORT"), L"25");
  EXPECT_EQ(list.Values(L"plain"), L"");
  EXPECT_EQ(list.Names(0), L"Host");
  EXPECT_EQ(list.Names(2), L"");
  // SetValue replaces the text of an existing name in place, appends a pair for a new name, and
  // removes the entry when the value is empty.
  list.SetValue(L"Port", L"587");
  list.SetValue(L"User", L"ann");
  list.SetValue(L"Host", L"");
  EXPECT_EQ(Content(list), (Lines{L"Port=587", L"plain", L"User=ann"}));
}

TEST(StringListTest, AssignCopiesStringsAndObjectsOrRaises) {
  TObject marker;
  TStringList source;
  source.AddObject(L"x", &marker);
  source.Add(L"y");
  TStringList dest;
  dest.Add(L"old");
  dest.Assign(&source);
  EXPECT_EQ(Content(dest), (Lines{L"x", L"y"}));
  EXPECT_EQ(dest.Objects(0), &marker);
  EXPECT_TRUE(dest.Equals(&source));
  TCollection other(nullptr);
  // The message names the classes of both objects, and a null source is reported as nil.
  EXPECT_EQ(MessageOf<EConvertError>([&] { dest.Assign(&other); }),
            L"Cannot assign a TCollection to a TStringList");
  EXPECT_EQ(MessageOf<EConvertError>([&] { dest.Assign(nullptr); }),
            L"Cannot assign a nil to a TStringList");
}

TEST(StringListTest, ChangeEventsFireOncePerUpdate) {
  TStringList list;
  TObject sink;
  int changes = 0;
  int changing = 0;
  list.OnChange = TNotifyEvent::Bind(&sink, [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  });
  list.OnChanging = TNotifyEvent::Bind(&sink, [&](TObject*) { ++changing; });
  list.Add(L"a");
  EXPECT_EQ(changes, 1);
  // Updates nest: the inner EndUpdate stays silent and only the outermost one reports the change.
  list.BeginUpdate();
  list.BeginUpdate();
  Fill(list, {L"b", L"c"});
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  // One OnChanging came from the first Add and one from the whole update block, however many edits
  // it held.
  EXPECT_EQ(changing, 2);
  list.SetText(L"1\r\n2\r\n3");
  EXPECT_EQ(changes, 3);
}

TEST(StringListTest, OwnedObjectsAreFreedWithTheirStrings) {
  TCountedObject::Freed = 0;
  {
    TStringList list(true);
    list.AddObject(L"a", new TCountedObject);
    list.AddObject(L"b", new TCountedObject);
    list.AddObject(L"c", new TCountedObject);
    list.Delete(0);
    // Deleting an entry frees its object at once; the list's destructor frees the other two.
    EXPECT_EQ(TCountedObject::Freed, 1);
  }
  EXPECT_EQ(TCountedObject::Freed, 3);
}

TEST(StringListTest, SaveToFileWritesTheLoadedEncodingBack) {
  std::wstring dir = kwtest::ScratchDir(L"strings");
  // The length of 14 is given because of the zero bytes: 2 for the byte-order mark and 12 for six
  // characters. The literal is split so that "a" is not read as part of the hex escape.
  const std::string utf16(
      "\xFF\xFE"
      "a\0\r\0\n\0\xE9\0\r\0\n\0",
      14);
  kwtest::WriteFileBytes(dir + L"in.txt", utf16);
  TStringList list;
  list.LoadFromFile(dir + L"in.txt");
  list.SaveToFile(dir + L"out.txt");
  EXPECT_EQ(kwtest::ReadFileBytes(dir + L"out.txt"), utf16);
  // An encoding passed explicitly takes precedence over the one remembered from loading.
  list.SaveToFile(dir + L"utf8.txt", TTextEncoding::teUTF8);
  EXPECT_EQ(kwtest::ReadFileBytes(dir + L"utf8.txt"),
            "\xEF\xBB\xBF"
            "a\r\n\xC3\xA9\r\n");
  TStringList fresh;
  fresh.Add(L"plain");
  fresh.SaveToFile(dir + L"ansi.txt");
  // A list that was never loaded has no remembered encoding and is written without a byte-order
  // mark.
  EXPECT_EQ(kwtest::ReadFileBytes(dir + L"ansi.txt"), "plain\r\n");
}

TEST(StringListTest, LoadFromAMissingFileNamesTheFile) {
  std::wstring path = kwtest::ScratchDir(L"strings") + L"absent.txt";
  TStringList list;
  list.Add(L"kept");
  std::wstring message = MessageOf<EFOpenError>([&] { list.LoadFromFile(path); });
  std::wstring prefix = L"Cannot open file \"" + path + L"\". ";
  ASSERT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_GT(message.size(), prefix.size());
  EXPECT_NE(message.back(), L'.');
  // The file is missing, so the load must fail before the existing lines are cleared.
  EXPECT_EQ(Content(list), Lines{L"kept"});
}
