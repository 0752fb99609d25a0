// Rollover by size and kept-open logs in one process: the names and decisions as tables,
// the settings and their storage, files rolled over on disk, a reader that holds a rollover
// off, and the moments a kept log is closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/filer/FormFile.h"
#include "src/core/LogRollover.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/LogEntries.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using kwtest::ReadFileBytes;

// The number goes before the last dot of the file name. The dot in the folder logs.old must not
// count as the start of an extension, and a.b.log keeps a.b as its stem.
TEST(RolloverNames, SiblingsAndDamagedFilesKeepTheExtension) {
  struct Case {
    const wchar_t* path;
    int n;
    const wchar_t* sibling;
    const wchar_t* damaged;
  } cases[] = {
      {L"kwevents.log", 1, L"kwevents.1.log", L"kwevents.damaged-1.log"},
      {L"C:\\logs\\run.xml", 12, L"C:\\logs\\run.12.xml", L"C:\\logs\\run.damaged-12.xml"},
      {L"C:\\logs.old\\run", 3, L"C:\\logs.old\\run.3", L"C:\\logs.old\\run.damaged-3"},
      {L"a.b.log", 99, L"a.b.99.log", L"a.b.damaged-99.log"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SiblingName(c.path, c.n), c.sibling);
    EXPECT_EQ(DamagedName(c.path, c.n), c.damaged);
  }
}

TEST(RolloverDecisions, EntriesThatFitUnderTheLimit) {
  const std::string_view header = KwLXmlHeader, close = KwLXmlClose;
  const std::string e10(10, 'e'), e20(20, 'e'), e50(50, 'e');
  struct Case {
    const char* what;
    // Bytes already in the file, then the header still to be written and the closing tag that must
    // follow the entries. Text logs leave both empty.
    TLogPlace place;
    std::vector<std::string_view> entries;
    // Zero means no limit, so both entries fit even behind 5000 bytes.
    std::int64_t limit;
    // How many entries from the front of the list go into this file; the rest wait for the next
    // one.
    std::size_t fit;
  } cases[] = {
      {"no limit", {5000, {}, {}}, {e50, e50}, 0, 2},
      {"text: two of three", {0, {}, {}}, {e10, e10, e10}, 25, 2},
      {"text: exactly the limit", {5, {}, {}}, {e10, e10}, 25, 2},
      {"text: full", {100, {}, {}}, {e10}, 105, 0},
      {"text: oversized into an empty file", {0, {}, {}}, {e50, e10}, 20, 1},
      {"text: oversized after others", {10, {}, {}}, {e50}, 20, 0},
      {"xml: new file with header", {0, header, close}, {e20, e20}, 130, 1},
      {"xml: closing tag counted", {200, {}, close}, {e10}, 217, 1},
      {"xml: one byte short", {200, {}, close}, {e10}, 216, 0},
  };
  // The limit is inclusive: 5+10+10 = 25 fits under 25. The closing tag counts: 200+10+7 = 217
  // fits, while 216 is one byte short. An entry larger than the limit is taken into an empty file,
  // since no later file would have more room, but not behind other entries.
  for (const Case& c : cases)
    EXPECT_EQ(EntriesThatFit(c.place, c.entries, c.limit), c.fit) << c.what;
}

TEST(RolloverDecisions, RotationMovesOnlyTheFilesBelowTheFirstGap) {
  struct Case {
    std::vector<int> existing;
    int maxFiles;
    // RemoveLast says whether the file numbered maxFiles has to go, Shift how many files, counted
    // from 1, move up by one number.
    TRotation plan;
  } cases[] = {
      {{}, 5, {false, 0}},        {{1}, 5, {false, 1}},
      {{1, 2, 3}, 5, {false, 3}}, {{1, 2, 3, 4, 5}, 5, {true, 4}},
      {{1, 3, 4}, 5, {false, 1}}, {{2, 3}, 5, {false, 0}},
      {{1}, 1, {true, 0}},        {{1, 2, 3, 4, 5, 6}, 3, {true, 2}},
  };
  // With 1, 3 and 4 present, number 2 is free, so moving 1 to 2 is enough and 3 and 4 stay. With 1
  // to 5 and a maximum of 5, file 5 is removed and 1 to 4 move up. With six files and a maximum of
  // 3, file 3 goes and two move; the plan does not mention the files above the maximum.
  for (const Case& c : cases) {
    // Stands in for the disk, so the plan is checked without making files.
    auto exists = [&](int n) {
      return std::find(c.existing.begin(), c.existing.end(), n) != c.existing.end();
    };
    const TRotation plan = PlanRotation(exists, c.maxFiles);
    EXPECT_EQ(plan, c.plan) << c.existing.size() << " files, max " << c.maxFiles << ": "
                            << plan.RemoveLast << "/" << plan.Shift;
  }
}

TEST(RolloverSettings, ValuesOutOfRangeRaiseNamingThemAndChangeNothing) {
  vcl::TOwned<TKwLogBase> log(NewLogger());
  EXPECT_EQ(log->MaxLogSize(), 0);
  EXPECT_EQ(log->MaxLogFiles(), 5);
  EXPECT_FALSE(log->KeepLogOpen());
  // 1 and 1023 lie between the two permitted ranges, 0 and 1024 upwards.
  for (std::int64_t bad : {std::int64_t{1}, std::int64_t{1023}, std::int64_t{-1}}) {
    try {
      log->SetMaxLogSize(bad);
      ADD_FAILURE() << bad << " taken";
    } catch (const vcl::ERangeError& e) {
      EXPECT_EQ(e.Message(), L"MaxLogSize " + std::to_wstring(bad) +
                                 L" is out of range: 0 (never roll over) or at least 1024 bytes");
    }
    // The check has to come before the assignment: a refused value leaves the former one in place.
    EXPECT_EQ(log->MaxLogSize(), 0);
  }
  for (int bad : {0, 100, -5}) {
    try {
      log->SetMaxLogFiles(bad);
      ADD_FAILURE() << bad << " taken";
    } catch (const vcl::ERangeError& e) {
      EXPECT_EQ(e.Message(), L"MaxLogFiles " + std::to_wstring(bad) + L" is out of range: 1 to 99");
    }
    EXPECT_EQ(log->MaxLogFiles(), 5);
  }
  // 5,000,000,000 does not fit into 32 bits. The closing 0 shows that rolling over can be switched
  // off again.
  for (std::int64_t good : {std::int64_t{1024}, std::int64_t{5'000'000'000}, std::int64_t{0}}) {
    log->SetMaxLogSize(good);
    EXPECT_EQ(log->MaxLogSize(), good);
  }
  for (int good : {1, 99}) {
    log->SetMaxLogFiles(good);
    EXPECT_EQ(log->MaxLogFiles(), good);
  }
}

TEST(RolloverSettings, StoredAfterFormattingWhenNotDefaultInBothFormFormats) {
  auto* root = vcl::TComponent::New<vcl::TComponent>(nullptr);
  root->SetName(L"Root");
  auto* log = vcl::TComponent::New<TKwLogBase>(root);
  log->SetName(L"Log1");
  // A logger with default settings writes none of the MaxLog properties to the form, so this also
  // guards the defaults against being stored.
  EXPECT_EQ(vcl::ComponentToText(root).find("MaxLog"), std::string::npos);
  log->SetFormatting(kwlfXML);
  log->SetMaxLogSize(5'000'000'000);
  log->SetMaxLogFiles(12);
  log->SetKeepLogOpen(true);
  const std::string text = vcl::ComponentToText(root);
  // Checks the order as well as the values: the three properties follow Formatting directly, in
  // this sequence.
  EXPECT_NE(text.find("Formatting = kwlfXML\r\n    MaxLogSize = 5000000000\r\n    MaxLogFiles = "
                      "12\r\n    KeepLogOpen = True\r\n"),
            std::string::npos)
      << text;
  // The same reader takes the text and the binary form, and the 64-bit size has to survive both.
  for (const std::string& form : {text, vcl::ComponentToBinary(root)}) {
    auto* copy = vcl::TComponent::New<vcl::TComponent>(nullptr);
    vcl::ReadRootComponent(form, copy);
    auto* loaded = dynamic_cast<TKwLogBase*>(copy->FindComponent(L"Log1"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->MaxLogSize(), 5'000'000'000);
    EXPECT_EQ(loaded->MaxLogFiles(), 12);
    EXPECT_TRUE(loaded->KeepLogOpen());
    // The root owns the logger, so freeing the root frees it too; loaded must not be used after
    // this.
    copy->Free();
  }
  root->Free();
}

class Rollover : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kwtest::ScratchDir(L"rollover");
    log.reset(NewLogger());
    // The smallest limit accepted, so a few dozen short entries are enough to fill several files.
    log->SetMaxLogSize(1024);
  }
  std::wstring Path(const wchar_t* name) {
    // Switches the logger to this file as well as building the path, so calling it a second time
    // moves the logger to another log.
    log->SetLogFile(dir + name);
    return log->LogFile();
  }
  // The entries of every file, oldest first, each file checked whole and against the limit.
  std::vector<TEntry> AllEntries(TKwLogFormatting format) {
    std::vector<vcl::String> files = log->LogFiles();
    std::vector<TEntry> all;
    // LogFiles lists the newest first, so walking it backwards gives the entries in the order they
    // were written.
    for (auto f = files.rbegin(); f != files.rend(); ++f) {
      const std::string bytes = ReadFileBytes(*f);
      // Holds for entries below the limit only; a log with an oversized entry cannot be read
      // through this helper.
      EXPECT_LE(bytes.size(), 1024u) << vcl::ToUtf8(*f);
      for (TEntry& e : ParseLog(bytes, format)) all.push_back(std::move(e));
    }
    return all;
  }
  void Write(const std::wstring& name, int i, std::size_t pad = 40) {
    // The padding sets the entry's size. E-0 with 40 spaces and a line break is 3+40+2 = 45 bytes
    // in a text log, E-10 is 46.
    std::wstring value = name + L"-" + std::to_wstring(i) + std::wstring(pad, L' ');
    // A text log takes the value as it is and adds no line break, so entries would otherwise run
    // together.
    if (log->Formatting() == kwlfText) value += L"\r\n";
    log->WriteAsString(name, value);
  }

  std::wstring dir;
  vcl::TOwned<TKwLogBase> log;
};

// Text: the oldest files past MaxLogFiles go, what stays is the newest entries in order.
TEST_F(Rollover, TextLogKeepsMaxLogFilesOfTheNewestEntries) {
  const std::wstring path = Path(L"run.log");
  log->SetMaxLogFiles(3);
  // About 6,900 bytes are written, while four files of 1024 hold at most 4,096, so the oldest
  // entries are bound to be lost.
  for (int i = 0; i < 150; ++i) Write(L"E", i);
  const std::vector<vcl::String> files = log->LogFiles();
  // The maximum counts the numbered files; the current log comes on top, which makes four for a
  // maximum of three.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], path);
  EXPECT_EQ(files[3], dir + L"run.3.log");
  EXPECT_FALSE(vcl::FileExists(dir + L"run.4.log"));
  std::vector<TEntry> entries;
  for (auto f = files.rbegin(); f != files.rend(); ++f)
    for (TEntry& e : ParseTextLog(ReadFileBytes(*f))) entries.push_back(std::move(e));
  ASSERT_FALSE(entries.empty());
  // The survivors must be an unbroken run ending with E-149. If 88 are left, the first has to be
  // E-62.
  const int first = 150 - static_cast<int>(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k)
    EXPECT_EQ(entries[k].Value.substr(0, entries[k].Value.find(' ')),
              "E-" + std::to_string(first + static_cast<int>(k)));
}

// XML: every file is a whole log of its own, none over the limit.
TEST_F(Rollover, XmlFilesAreEachAWholeLog) {
  Path(L"run.xml");
  log->SetFormatting(kwlfXML);
  // Keeps rotation from dropping anything, so that all 120 entries can be looked for.
  log->SetMaxLogFiles(99);
  for (int i = 0; i < 120; ++i) Write(L"E", i);
  EXPECT_GE(log->LogFiles().size(), 3u);
  ExpectEachOnceInOrder(AllEntries(kwlfXML), {{"E", 120}});
}

// An entry larger than the limit goes into a file of its own, in both formats.
TEST_F(Rollover, OversizedEntryGoesAloneIntoAFileOfItsOwn) {
  for (TKwLogFormatting format : {kwlfText, kwlfXML}) {
    log->SetFormatting(format);
    // Another file name for each format, so the files of the first round are not counted in the
    // second.
    const std::wstring path = Path(format == kwlfXML ? L"big.xml" : L"big.log");
    Write(L"A", 0);
    // Does not fit behind A, so the log rolls over, and the then empty file takes it despite its
    // size. C finds that file over the limit and rolls over once more.
    Write(L"B", 0, 3000);
    Write(L"C", 0);
    const std::vector<vcl::String> files = log->LogFiles();
    ASSERT_EQ(files.size(), 3u) << vcl::ToUtf8(path);
    const char* expected[] = {"C", "B", "A"};
    for (int i = 0; i < 3; ++i) {
      const std::vector<TEntry> entries = ParseLog(ReadFileBytes(files[i]), format);
      ASSERT_EQ(entries.size(), 1u) << vcl::ToUtf8(files[i]);
      EXPECT_EQ(entries[0].Name, expected[i]);
    }
  }
}

// Writers queued behind one sequence go in together, split across files at the limit.
TEST_F(Rollover, QueuedWritersAreSplitAcrossFilesAtTheLimit) {
  const std::wstring path = Path(L"queued.log");
  // Repeats the settings the fixture's logger writes with: path, text format, limit and the
  // default number of files.
  const TLogTarget target{path, kwlfText, nullptr, 1024, KwLDefaultMaxLogFiles};
  std::vector<std::thread> writers;
  bool queued = true;
  {
    // While this lock is held no writer can reach the file, so the entries pile up. The guard must
    // go out of scope before the threads are joined, or both sides would wait for each other.
    vcl::TCriticalSectionGuard hold(*LogFileLock);
    for (int i = 0; i < 12 && queued; ++i) {
      writers.emplace_back([this, i] { Write(L"W" + std::to_wstring(i), 0, 200); });
      // Starts the next writer only once this one is seen waiting. A timeout ends the loop but not
      // the test, because the threads still have to be joined.
      queued = WaitForPending(target, i + 1);
    }
  }
  // Joined before the assertion: leaving the test with a joinable std::thread would end the whole
  // program.
  for (auto& w : writers) w.join();
  ASSERT_TRUE(queued);
  log->SetMaxLogFiles(99);
  std::map<std::string, int> counts;
  for (int i = 0; i < 12; ++i) counts["W" + std::to_string(i)] = 1;
  std::vector<TEntry> entries = AllEntries(kwlfText);
  std::map<std::string, int> seen;
  for (const TEntry& e : entries) ++seen[e.Name];
  // Compares whole maps, so a lost, doubled or unexpected entry shows. The order among the threads
  // is not checked.
  EXPECT_EQ(seen, counts);
  // An entry has at least 206 bytes, so four fit into 1024 and five do not; twelve entries need
  // three files.
  EXPECT_GE(log->LogFiles().size(), 3u);
}

// A reader that does not share deletion keeps the log from being renamed: the entries go on
// into it past the limit, and the rollover happens at the first entry once the reader has
// let go.
TEST_F(Rollover, ReaderThatDoesNotShareDeletionHoldsItOffWithoutLoss) {
  const std::wstring path = Path(L"read.log");
  for (int i = 0; i < 10; ++i) Write(L"E", i);
  ASSERT_EQ(log->LogFiles().size(), 1u);
  // Without FILE_SHARE_DELETE Windows refuses to rename the file while this handle is open.
  // Reading and writing stay shared, so the logger can still append.
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Ten entries take 450 bytes, these thirty another 1,380, so the log passes the limit while the
  // reader holds it.
  for (int i = 10; i < 40; ++i) Write(L"E", i);
  EXPECT_EQ(log->LogFiles().size(), 1u) << "renamed under the reader";
  EXPECT_GT(ReadFileBytes(path).size(), 1024u);
  CloseHandle(reader);
  // The first write after the reader has gone rolls over before adding its entry: the 40 earlier
  // ones move to the numbered file and E-40 starts the new log alone.
  Write(L"E", 40);
  const std::vector<vcl::String> files = log->LogFiles();
  ASSERT_EQ(files.size(), 2u);
  const std::vector<TEntry> before = ParseTextLog(ReadFileBytes(files[1]));
  EXPECT_EQ(before.size(), 40u);
  const std::vector<TEntry> after = ParseTextLog(ReadFileBytes(files[0]));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Value.substr(0, 4), "E-40");
}

TEST_F(Rollover, LogFilesListsWhatExistsNewestFirst) {
  const std::wstring path = Path(L"list.log");
  EXPECT_TRUE(log->LogFiles().empty());
  // At most 22 of these entries fit into a file, so 100 fill five files, and four are left once
  // one is deleted.
  for (int i = 0; i < 100; ++i) Write(L"E", i);
  // Makes a gap in the numbers. The listing has to go on past it, from 1 to 3, instead of stopping
  // at the first missing file.
  ASSERT_TRUE(DeleteFileW((dir + L"list.2.log").c_str()));
  const std::vector<vcl::String> files = log->LogFiles();
  ASSERT_GE(files.size(), 4u);
  EXPECT_EQ(files[0], path);
  EXPECT_EQ(files[1], dir + L"list.1.log");
  EXPECT_EQ(files[2], dir + L"list.3.log");
  log->SetLogFile(L"");
  EXPECT_TRUE(log->LogFiles().empty());
}

// Whether another opener can have the file to itself: not while a handle is kept.
bool OpenAlone(const std::wstring& path) {
  // A share mode of 0 fails while another handle is open. It fails for a missing file too, so a
  // false result means a kept handle only if the file is known to exist.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return h != INVALID_HANDLE_VALUE;
}

TEST(KeepLogOpen, TheHandleStaysOpenUntilEachClosingChange) {
  const std::wstring dir = kwtest::ScratchDir(L"keep");
  struct Case {
    const char* what;
    std::function<void(TKwLogBase&)> change;
  } cases[] = {
      {"KeepLogOpen false", [](TKwLogBase& l) { l.SetKeepLogOpen(false); }},
      {"another LogFile", [&](TKwLogBase& l) { l.SetLogFile(dir + L"other.log"); }},
      {"Formatting", [](TKwLogBase& l) { l.SetFormatting(kwlfText); }},
      {"deactivation", [](TKwLogBase& l) { l.SetActive(false); }},
      {"destruction", [](TKwLogBase& l) { l.Free(); }},
  };
  for (const Case& c : cases) {
    TKwLogBase* log = NewLogger();
    log->SetLogFile(dir + L"kept.log");
    log->SetKeepLogOpen(true);
    log->WriteAsString(L"N", L"x");
    // Proves that the handle was kept in the first place; otherwise the check after the change
    // would show nothing.
    EXPECT_FALSE(OpenAlone(dir + L"kept.log")) << c.what << ": not kept";
    // The logger is already in text format, so the Formatting case sets the value it has and still
    // expects the handle to be closed.
    c.change(*log);
    EXPECT_TRUE(OpenAlone(dir + L"kept.log")) << c.what << ": still open";
    // The destruction case has freed the logger already; freeing it twice would be an error.
    if (std::string(c.what) != "destruction") log->Free();
    // Lets the next case start without the file, which works because the handle has just been
    // closed.
    DeleteFileW((dir + L"kept.log").c_str());
  }
}

// ClearLog closes the logger's own kept handle and leaves no file behind.
TEST(KeepLogOpen, ClearLogRemovesTheKeptFileWhole) {
  const std::wstring dir = kwtest::ScratchDir(L"keepclear");
  vcl::TOwned<TKwLogBase> log(NewLogger());
  log->SetLogFile(dir + L"kept.log");
  log->SetKeepLogOpen(true);
  log->WriteAsString(L"N", L"x");
  log->ClearLog();
  EXPECT_FALSE(vcl::FileExists(log->LogFile()));
  WIN32_FIND_DATAW found;
  // A file deleted while a handle is open may keep its name in the folder until that handle
  // closes, so the folder is listed in addition to FileExists.
  HANDLE any = FindFirstFileW((dir + L"*").c_str(), &found);
  int names = 0;
  if (any != INVALID_HANDLE_VALUE) {
    do names += found.cFileName[0] != L'.';
    while (FindNextFileW(any, &found));
    FindClose(any);
  }
  EXPECT_EQ(names, 0) << "a removed file stayed";
  // The logger has to open a new file after clearing, and that file must hold nothing but the new
  // entry.
  log->WriteAsString(L"N", L"y");
  EXPECT_EQ(ReadFileBytes(log->LogFile()), "y");
}

// Two loggers keeping one XML log open take turns; each re-reads the tail the other wrote.
TEST(KeepLogOpen, TwoKeptLoggersOfOneXmlLogTakeTurnsWhole) {
  const std::wstring path = kwtest::ScratchDir(L"keeptwo") + L"two.xml";
  vcl::TOwned<TKwLogBase> a(NewLogger()), b(NewLogger());
  for (TKwLogBase* log : {a.get(), b.get()}) {
    log->SetFormatting(kwlfXML);
    log->SetLogFile(path);
    log->SetKeepLogOpen(true);
  }
  // Strict turns, so each logger finds the file longer than it left it. Writing at a remembered
  // position would overwrite the other's entry.
  for (int i = 0; i < 50; ++i) {
    a->WriteAsString(L"A", L"A-" + std::to_wstring(i));
    b->WriteAsString(L"B", L"B-" + std::to_wstring(i));
  }
  // Destroying the loggers closes their kept handles before the file is read.
  a.reset();
  b.reset();
  const std::vector<TEntry> entries = ParseXmlLog(ReadFileBytes(path));
  ExpectEachOnceInOrder(entries, {{"A", 50}, {"B", 50}});
  ASSERT_EQ(entries.size(), 100u);
  // The entries must alternate as they were written, A at even places and B at odd ones.
  for (std::size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].Name, i % 2 ? "B" : "A") << i;
}

}  // namespace
}  // namespace kwlog
