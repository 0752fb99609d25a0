// Message texts from real message-table DLLs named in the real registry of the test
// prefix: list order, expansion, the full identifier, inserts and the trailing line break.
#include <windows.h>

#include <gtest/gtest.h>

#include "src/eventlog/EventMessage.h"
#include "tests/eventlog/EventLogTestSupport.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/eventlog/MessageSource.h"

namespace {

using kwtest::EventLogTest;
using kwtest::FirstMessageFile;
using kwtest::SecondMessageFile;
using kwtest::TFakeRecord;
using kwtest::TRegisteredSource;

// Follows a record from its source name to its finished message text. The source leads to a
// registry value listing message files, and the first file that loads and holds the event's
// identifier supplies the text, which then gets the record's strings and loses its final line
// break. MessageOf runs that whole path through the component, while the splitting, expanding and
// cutting functions are also called directly. Records live in the in-process log, but registry
// entries, DLL copies and environment variables are real, so tests set them up themselves.
// Expanded serves short paths that fit in MAX_PATH.
std::wstring Expanded(const std::wstring& text) {
  wchar_t buffer[MAX_PATH];
  ExpandEnvironmentStringsW(text.c_str(), buffer, MAX_PATH);
  return buffer;
}

// A copy of a file at a place of its own, removed with the object.
class TFileCopy {
 public:
  TFileCopy(const std::wstring& From, const std::wstring& Dir, const std::wstring& Name)
      : FDir(Dir), FPath(Dir + L"\\" + Name) {
    CreateDirectoryW(FDir.c_str(), nullptr);
    // An existing file is overwritten. A failed copy is recorded and the test goes on, since the
    // ASSERT macros cannot be used in a constructor.
    if (!CopyFileW(From.c_str(), FPath.c_str(), FALSE)) ADD_FAILURE() << "cannot copy a DLL";
  }
  ~TFileCopy() {
    // The file goes first, because RemoveDirectoryW refuses a directory that is not empty.
    DeleteFileW(FPath.c_str());
    RemoveDirectoryW(FDir.c_str());
  }

 private:
  std::wstring FDir, FPath;
};

class MessageTextTest : public EventLogTest {
 protected:
  // Registers a source with Files, adds one record of it and returns the record's text.
  std::wstring MessageOf(const std::wstring& Files, std::uint32_t EventID,
                         std::vector<std::wstring> Strings) {
    // A new name for each call keeps calls in one test from sharing a registry entry.
    const std::wstring source = L"KwMessageTest" + std::to_wstring(++FSources);
    TRegisteredSource registered(L"Application", source, Files);
    TFakeRecord r;
    r.Source = source;
    r.EventID = EventID;
    r.Strings = std::move(Strings);
    AddRecords({r});
    Log->Open();
    // The new record is the last one, also when an earlier call has left the log open with records
    // of its own.
    Log->ReadEvent(Log->EventCount() - 1);
    // The text must be fetched here, while the registration object is still in scope.
    return Log->EventMessageText();
  }

 private:
  int FSources = 0;
};

TEST_F(MessageTextTest, FromTheFirstListedFileThatHoldsTheMessage) {
  const std::wstring both = FirstMessageFile() + L";" + SecondMessageFile();
  const struct {
    const char* Name;
    std::wstring Files;
    // The full 32-bit identifier selects the message: 0xC0000003 is found while 3 is not, though
    // their low bits are equal.
    std::uint32_t EventID;
    std::vector<std::wstring> Strings;
    const wchar_t* Expected;
  } cases[] = {
      {"in both files: the first wins", both, 1, {L"a"}, L"First file: a."},
      {"only in the second", both, 2, {L"C:", L"D:"}, L"Backup of C: to D: finished."},
      {"a file that does not load is passed over",
       L"C:\\no\\such.dll;" + SecondMessageFile(),
       1,
       {L"a"},
       L"Second file: a."},
      {"empty entries are passed over",
       L";;" + SecondMessageFile() + L";",
       2,
       {L"x", L"y"},
       L"Backup of x to y finished."},
      {"severity bits are part of the identifier", both, 0xC0000003, {L"D:"}, L"Disk D: failed."},
      {"the identifier without its severity bits", both, 3, {L"D:"}, L""},
      {"absent from every file", both, 99, {}, L""},
      {"no file loads", L"C:\\no\\such.dll", 1, {L"a"}, L""},
      {"inserts beyond the record's strings stay",
       both,
       4,
       {L"a", L"b"},
       L"Inserts a, b, %3 and %4."},
      {"a record without strings", both, 4, {}, L"Inserts %1, %2, %3 and %4."},
      {"a one-character message", both, 5, {}, L"X"},
      {"a message without a line break is not cut", both, 6, {}, L"No line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MessageOf(c.Files, c.EventID, c.Strings), c.Expected);
  }
}

TEST_F(MessageTextTest, EnvironmentReferencesAreExpanded) {
  // CopyFileW does not expand environment references, so the copy's place is expanded here, while
  // the registry value below keeps %SystemRoot%.
  TFileCopy copy(SecondMessageFile(), Expanded(L"%SystemRoot%\\kwtest-eventlog"), L"msg.dll");
  EXPECT_EQ(MessageOf(L"%SystemRoot%\\kwtest-eventlog\\msg.dll", 2, {L"a", L"b"}),
            L"Backup of a to b finished.");
}

TEST_F(MessageTextTest, ANameExpandingTo260CharactersOrMoreIsExpandedInFull) {
  // Wine's loader takes no path beyond MAX_PATH, so the long name is a short path made
  // long by "\." steps: only an expansion that cuts it can fail.
  std::wstring dir = kwtest::ScratchDir(L"eventlog-long");
  dir.pop_back();
  TFileCopy copy(SecondMessageFile(), dir, L"msg.dll");
  std::wstring longDir = dir;
  // 130 steps of two characters add 260, so the name passes the limit whatever the length of the
  // scratch directory, and still leads to the same file.
  for (int i = 0; i < 130; ++i) longDir += L"\\.";
  SetEnvironmentVariableW(L"KWTEST_LONG_DIR", longDir.c_str());
  const std::wstring value = L"%KWTEST_LONG_DIR%\\msg.dll";
  const std::wstring expanded = kwlog::eventlog::ExpandMessageFileName(value);
  EXPECT_EQ(expanded, longDir + L"\\msg.dll");
  EXPECT_GE(expanded.size(), 260u);
  EXPECT_EQ(MessageOf(value, 2, {L"a", L"b"}), L"Backup of a to b finished.");
  // A null value removes the variable, which belongs to the whole process and would otherwise be
  // seen by later tests.
  SetEnvironmentVariableW(L"KWTEST_LONG_DIR", nullptr);
}

TEST_F(MessageTextTest, MissingRegistryKeyOrValueGivesAnEmptyText) {
  TFakeRecord r;
  r.Source = L"KwUnregisteredSource";
  r.EventID = 1;
  AddRecords({r});
  Log->Open();
  Log->ReadEvent(0);
  EXPECT_EQ(Log->EventMessageText(), L"");
  // Here the log is already open and the source is registered, but with an empty file list.
  EXPECT_EQ(MessageOf(L"", 1, {L"a"}), L"");
}

TEST_F(MessageTextTest, AWrittenEventReadsBackWithItsMessage) {
  TRegisteredSource registered(L"Application", L"KwWrittenSource", SecondMessageFile());
  Log->SetSource(L"KwWrittenSource");
  // Written while the log is closed. The text becomes the record's string, which the message for
  // event 7 shows after its own words.
  Log->WriteToEventLog(L"hello", EVENTLOG_INFORMATION_TYPE, 0, 7);
  Log->Open();
  ASSERT_EQ(Log->EventCount(), 1u);
  Log->ReadEvent(0);
  EXPECT_EQ(Log->EventSource(), L"KwWrittenSource");
  EXPECT_EQ(Log->EventMessageText(), L"Written: hello");
}

TEST(MessageParts, ListSplittingAndTheCut) {
  using kwlog::eventlog::CutTrailingLineBreak;
  using kwlog::eventlog::SplitMessageFiles;
  EXPECT_EQ(SplitMessageFiles(L"a.dll;b.dll"), (std::vector<std::wstring>{L"a.dll", L"b.dll"}));
  EXPECT_EQ(SplitMessageFiles(L";a.dll;;"), (std::vector<std::wstring>{L"a.dll"}));
  EXPECT_TRUE(SplitMessageFiles(L"").empty());
  // At most one line break is cut: the text ending in two keeps the first. A lone \n counts as a
  // break, and texts shorter than two characters come back unchanged.
  const struct {
    const wchar_t* Text;
    const wchar_t* Cut;
  } cuts[] = {{L"Text.\r\n", L"Text."},
              {L"Text.\n", L"Text."},
              {L"\r\n", L""},
              {L"X", L"X"},
              {L"", L""},
              {L"Ends.\r\n\r\n", L"Ends.\r\n"},
              {L"Two", L"Two"}};
  for (const auto& c : cuts) EXPECT_EQ(CutTrailingLineBreak(c.Text), c.Cut);
}

}  // namespace
