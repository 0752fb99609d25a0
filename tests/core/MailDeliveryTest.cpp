// SendLogByMail end to end: the system's mapi32.dll routes to the recording provider,
// whose record shows every call, record and attached file exactly as the provider got it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "platform/forms/Application.h"
#include "src/core/SimpleMapi.h"
#include "src/core/SimpleMapiSeams.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/mapi/MapiRecord.h"

namespace kwlog {
namespace {

using kwtest::mapi::Call;
using kwtest::mapi::CallsNamed;

// The two places where a default mail profile may be named. The explicit logon looks at this key
// first and turns to the second one when this key does not exist.
constexpr wchar_t kProfiles[] = L"Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";
constexpr wchar_t kNTProfiles[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The byte is read as unsigned, since a negative char would index outside the digits. 'E' is
  // 0x45 and gives "45".
  for (unsigned char b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

/// Names of the screenshot files (and their placeholders) in the temporary folder.
std::set<std::wstring> ScreenshotFiles() {
  // Compared before and after each test to find leftovers. No match gives an empty set, not an
  // error.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((std::wstring(temp) + L"KWL*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first match, hence the loop that tests at its end.
  do names.insert(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

void SetProfileKey(const wchar_t* key, const wchar_t* profile) {
  HKEY h = nullptr;
  // A failing ASSERT leaves only this helper; the calling test goes on, with the failure recorded.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
      ERROR_SUCCESS);
  // A null profile creates the key without the value, which is a case of its own in the logon
  // test. The size is in bytes and includes the terminator: "Work" takes (4 + 1) * 2 = 10.
  if (profile)
    RegSetValueExW(h, L"DefaultProfile", 0, REG_SZ, reinterpret_cast<const BYTE*>(profile),
                   static_cast<DWORD>((wcslen(profile) + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

void DeleteProfileKeys() {
  // The results are ignored because the keys are usually absent, and absent is the state wanted.
  RegDeleteKeyW(HKEY_CURRENT_USER, kProfiles);
  RegDeleteKeyW(HKEY_CURRENT_USER, kNTProfiles);
}

// Replacements for the system's major version, which decides whether a send logs on explicitly.
unsigned long Version5() { return 5; }
unsigned long Version6() { return 6; }

class MailDelivery : public ::testing::Test {
 protected:
  // The provider is registered once for the whole suite, while each test gets its own recording in
  // SetUp.
  static void SetUpTestSuite() {
    registration = new kwtest::mapi::ProviderRegistration(kwtest::mapi::ProviderPath());
  }
  static void TearDownTestSuite() { delete registration; }

  void SetUp() override {
    record = std::make_unique<kwtest::mapi::Recording>(L"mail");
    DeleteProfileKeys();
    // Version 6 keeps the explicit logon out of the tests that are not about it; otherwise extra
    // calls would appear in their records.
    mapi::SetOSMajorVersionSource(Version6);
    // Taken before the test can send anything, so that files already in the temporary folder are
    // not blamed on it.
    shotsBefore = ScreenshotFiles();
    log = NewLogger();
    log->SetLogFile(L"C:\\logs\\run.log");
  }
  void TearDown() override {
    log->Free();
    mapi::SetOSMajorVersionSource(nullptr);
    DeleteProfileKeys();
    // This makes every test of the fixture a check for leftover screenshots as well, including
    // those where the send fails or raises.
    EXPECT_EQ(ScreenshotFiles(), shotsBefore) << "a screenshot file was left behind";
  }

  TKwLSendTo& S() { return *log->SendTo(); }
  std::vector<Call> Calls() const { return record->Calls(); }
  // Expects exactly one send on record. Without one it returns a dummy call, so that the test goes
  // on to failing comparisons and does not index an empty list.
  Call TheSend() const {
    auto sends = record->Sends();
    EXPECT_EQ(sends.size(), 1u);
    return sends.empty() ? Call{{{"call", "none"}}} : sends[0];
  }
  /// Sends with no screenshot and no resolution unless a test asks for them.
  Call Plain(const vcl::String& email) {
    // These settings stay on the fixture's logger after the call. A test that calls Plain() again
    // must clear the record first, or TheSend() finds two sends.
    S().SetAttachScreenShot(false);
    S().SetResolveNames(false);
    S().SetEMail(email);
    log->SendLogByMail();
    return TheSend();
  }

  static kwtest::mapi::ProviderRegistration* registration;
  std::unique_ptr<kwtest::mapi::Recording> record;
  std::set<std::wstring> shotsBefore;
  TKwLogBase* log = nullptr;
};

kwtest::mapi::ProviderRegistration* MailDelivery::registration = nullptr;

// The window handle as the decimal text in which the record holds it.
std::string Uiparam() {
  return std::to_string(reinterpret_cast<ULONG_PTR>(vcl::Application->Handle()));
}

TEST_F(MailDelivery, DefaultSettingsSendTheScreenshotToOneResolvedRecipient) {
  S().SetEMail(L"alice");
  log->SendLogByMail();
  const std::vector<Call> calls = Calls();
  // Three calls in a fixed order: resolve the name, send, free the resolved descriptor. The
  // descriptor has to outlive the send because the message uses its data.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Name(), "MAPIResolveName");
  EXPECT_EQ(calls[0]["name"], "alice");
  EXPECT_EQ(calls[0]["flags"], "0");
  EXPECT_EQ(calls[0]["session"], "0");
  EXPECT_EQ(calls[0]["uiparam"], "0");
  const Call& send = calls[1];
  ASSERT_EQ(send.Name(), "MAPISendMail");
  EXPECT_EQ(send["session"], "0");
  EXPECT_EQ(send["uiparam"], Uiparam());
  EXPECT_NE(send["uiparam"], "0");
  // The flags add up as 1 + 2 + 8.
  EXPECT_EQ(send["flags"], "11") << "logon UI, dialog, new session";
  EXPECT_EQ(send["subject"], kwtest::mapi::kNull);
  const std::string body = vcl::ToAnsi(S().EMailBody());
  std::string expected = body;
  // Each replacement takes the first "%s" still left, so the recipient fills the first place and
  // the log path the second.
  expected.replace(expected.find("%s"), 2, "alice");
  expected.replace(expected.find("%s"), 2, "C:\\logs\\run.log");
  EXPECT_EQ(send["note"], expected);
  for (const char* key : {"msg.reserved", "msg.flags", "reserved"}) EXPECT_EQ(send[key], "0");
  for (const char* key : {"msg.type", "msg.date", "msg.conversation", "msg.originator"})
    EXPECT_EQ(send[key], kwtest::mapi::kNull) << key;
  EXPECT_EQ(send["recips"], "1");
  // Recipient classes in Simple MAPI are 1 for To, 2 for CC and 3 for BCC.
  EXPECT_EQ(send["recip1.class"], "1");
  EXPECT_EQ(send["recip1.reserved"], "0");
  // The provider marks a resolved name with "R:", which shows that the message carries the
  // descriptor's data and not the text from the settings.
  EXPECT_EQ(send["recip1.name"], "R:alice");
  EXPECT_EQ(send["recip1.address"], "R:alice");
  // The entry identifier "EID-alice" has 9 bytes.
  EXPECT_EQ(send["recip1.eidsize"], "9");
  EXPECT_EQ(send["recip1.eid"], Hex("EID-alice"));
  ASSERT_EQ(send["files"], "1");
  const std::string path = send["file1.path"];
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(path.rfind(vcl::ToAnsi(temp) + "KWL", 0), 0u) << path;
  EXPECT_TRUE(path.ends_with(".bmp")) << path;
  EXPECT_EQ(send["file1.name"], path.substr(path.rfind('\\') + 1));
  EXPECT_EQ(send["file1.position"], "-1");
  EXPECT_EQ(send["file1.flags"], "0");
  EXPECT_EQ(send["file1.reserved"], "0");
  EXPECT_EQ(send["file1.type"], kwtest::mapi::kNull);
  // The provider looked at the file during the send; the last check of this test shows that it is
  // gone once SendLogByMail returns.
  EXPECT_EQ(send["file1.exists"], "1");
  // The picture must be as large as the primary screen. The rest of the recorded text is left
  // open, as it may differ between machines.
  const std::string size = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                           std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "x";
  EXPECT_EQ(send["file1.bmp"].rfind(size, 0), 0u) << send["file1.bmp"];
  EXPECT_EQ(send["file1.bmpsize"], send["file1.size"]);
  EXPECT_EQ(calls[2].Name(), "MAPIFreeBuffer");
  EXPECT_EQ(calls[2]["block"], "alice") << "the resolved descriptor is freed after the send";
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MailDelivery, RecipientTextsBecomeRecipientsOfTheirClass) {
  struct Recip {
    const char* recipClass;
    const char* name;
  };
  // Semicolons and commas both separate, and the class prefix is read in either case. A blank
  // before the prefix makes it part of the name, so " CC:bob" becomes a To recipient. An empty
  // text between two separators stays as a nameless recipient, while a trailing separator adds
  // none.
  struct Case {
    const wchar_t* email;
    std::vector<Recip> recips;
  } cases[] = {
      {L"alice;CC:bob,bcc:carol", {{"1", "alice"}, {"2", "bob"}, {"3", "carol"}}},
      {L"alice; CC:bob", {{"1", "alice"}, {"1", " CC:bob"}}},
      {L"alice;;bob", {{"1", "alice"}, {"1", ""}, {"1", "bob"}}},
      {L"alice;", {{"1", "alice"}}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    record->Clear();
    const Call send = Plain(c.email);
    SCOPED_TRACE(vcl::ToUtf8(c.email));
    ASSERT_EQ(send["recips"], std::to_string(c.recips.size()));
    // With no recipients the message carries a null array pointer as well as a count of 0.
    EXPECT_EQ(send["recips.null"], c.recips.empty() ? "1" : "0");
    for (size_t i = 0; i < c.recips.size(); ++i) {
      const std::string key = "recip" + std::to_string(i + 1);
      EXPECT_EQ(send[key + ".class"], c.recips[i].recipClass);
      EXPECT_EQ(send[key + ".name"], c.recips[i].name);
      EXPECT_EQ(send[key + ".address"], c.recips[i].name);
      EXPECT_EQ(send[key + ".eidsize"], "0");
      EXPECT_EQ(send[key + ".eid"], kwtest::mapi::kNull);
    }
    EXPECT_TRUE(CallsNamed(Calls(), "MAPIResolveName").empty());
  }
}

TEST_F(MailDelivery, UnknownAndAmbiguousNamesAreRetriedWithTheDialog) {
  // Result codes for each name, first and second attempt: bob is unknown (14), then found; carol
  // is ambiguous (21), then fails (2); dave fails with 2 at once. alice is not listed and
  // resolves.
  SetEnvironmentVariableW(L"KWL_MAPI_RESOLVE", L"bob=14,0;carol=21,2;dave=2");
  S().SetAttachScreenShot(false);
  S().SetEMail(L"alice;CC:bob;carol;bcc:dave");
  log->SendLogByMail();
  const std::vector<Call> resolves = CallsNamed(Calls(), "MAPIResolveName");
  // Flag 8 asks for the address dialog. Only codes 14 and 21 lead to this second attempt, so
  // dave's general failure is not retried.
  const std::pair<const char*, const char*> expected[] = {
      {"alice", "0"}, {"bob", "0"}, {"bob", "8"}, {"carol", "0"}, {"carol", "8"}, {"dave", "0"}};
  ASSERT_EQ(resolves.size(), std::size(expected));
  for (size_t i = 0; i < resolves.size(); ++i) {
    EXPECT_EQ(resolves[i]["name"], expected[i].first) << i;
    EXPECT_EQ(resolves[i]["flags"], expected[i].second) << i;
  }
  const Call send = TheSend();
  // A name that stays unresolved is still sent, as typed, without an entry identifier and with its
  // class kept.
  const char* names[] = {"R:alice", "R:bob", "carol", "dave"};
  const char* classes[] = {"1", "2", "1", "3"};
  const std::string eids[] = {Hex("EID-alice"), Hex("EID-bob"), kwtest::mapi::kNull,
                              kwtest::mapi::kNull};
  for (int i = 0; i < 4; ++i) {
    const std::string key = "recip" + std::to_string(i + 1);
    EXPECT_EQ(send[key + ".name"], names[i]);
    EXPECT_EQ(send[key + ".address"], names[i]);
    EXPECT_EQ(send[key + ".class"], classes[i]);
    EXPECT_EQ(send[key + ".eid"], eids[i]);
  }
  const std::vector<Call> calls = Calls();
  std::vector<std::string> freed;
  for (const Call& c : calls)
    if (c.Name() == "MAPIFreeBuffer") freed.push_back(c["block"]);
  // carol and dave never got a descriptor, so there is nothing to free for them.
  EXPECT_EQ(freed, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(calls.back().Name(), "MAPIFreeBuffer") << "freed only after the send";
}

TEST_F(MailDelivery, AttachmentsFollowTheSettingsInOrder) {
  S().SetAttachLog(true);
  S().AdditionalFiles()->Add(L"C:\\data\\a.txt");
  // A path relative to a drive has no backslash; the file name shown must then begin after the
  // colon.
  S().AdditionalFiles()->Add(L"D:extra.bin");
  Call send = Plain(L"alice");
  ASSERT_EQ(send["files"], "3");
  const std::pair<const char*, const char*> files[] = {
      {"C:\\logs\\run.log", "run.log"}, {"C:\\data\\a.txt", "a.txt"}, {"D:extra.bin", "extra.bin"}};
  for (int i = 0; i < 3; ++i) {
    const std::string key = "file" + std::to_string(i + 1);
    EXPECT_EQ(send[key + ".path"], files[i].first);
    EXPECT_EQ(send[key + ".name"], files[i].second);
    EXPECT_EQ(send[key + ".position"], "-1");
    EXPECT_EQ(send[key + ".exists"], "0") << "missing files are handed on";
  }
  record->Clear();
  // AttachLog is still on, but an empty log name adds no attachment. With the additional files
  // cleared too, the count is 0 and the array pointer null.
  log->SetLogFile(L"");
  S().AdditionalFiles()->Clear();
  send = Plain(L"alice");
  EXPECT_EQ(send["files"], "0");
  EXPECT_EQ(send["files.null"], "1");
}

// Of a log that rolled over, only the current file goes with the mail.
TEST_F(MailDelivery, AttachLogAttachesTheCurrentFileOnly) {
  const std::wstring path = kwtest::ScratchDir(L"mailroll") + L"run.log";
  log->SetLogFile(path);
  log->SetMaxLogSize(1024);
  // 40 entries of 100 characters come to more than 4000 bytes against a limit of 1024, so the log
  // must roll over more than once.
  for (int i = 0; i < 40; ++i) log->WriteAsString(L"E", std::wstring(100, L'e'));
  ASSERT_GT(log->LogFiles().size(), 2u);
  S().SetAttachLog(true);
  Call send = Plain(L"alice");
  ASSERT_EQ(send["files"], "1");
  EXPECT_EQ(send["file1.path"], vcl::ToUtf8(path));
  EXPECT_EQ(send["file1.exists"], "1");
}

TEST_F(MailDelivery, SubjectAndBodyPatterns) {
  // Empty texts go out as null pointers, not as empty strings. A body without placeholders is sent
  // unchanged. The dialog flag 8 follows `open`: 3 without it, 11 with it.
  struct Case {
    const wchar_t* subject;
    const wchar_t* body;
    const char* sentSubject;
    const char* sentNote;
    const char* flags;
    bool open;
  } cases[] = {
      {L"Crash", L"To %s, log %s.", "Crash", "To alice, log C:\\logs\\run.log.", "3", false},
      {L"", L"No placeholders", kwtest::mapi::kNull, "No placeholders", "11", true},
      {L"S", L"", "S", kwtest::mapi::kNull, "3", false},
  };
  for (const Case& c : cases) {
    record->Clear();
    S().SetEMailSubject(c.subject);
    S().SetEMailBody(c.body);
    S().SetEMailOpenBeforeSend(c.open);
    const Call send = Plain(L"alice");
    EXPECT_EQ(send["subject"], c.sentSubject);
    EXPECT_EQ(send["note"], c.sentNote);
    EXPECT_EQ(send["flags"], c.flags);
  }
}

TEST_F(MailDelivery, InvalidBodyPatternRaisesBeforeAnythingIsSent) {
  S().SetEMail(L"alice");
  // The body's arguments are texts, so "%d" cannot be filled. The error must come before the first
  // MAPI call, which is why not even a name lookup is on record.
  S().SetEMailBody(L"%d items");
  EXPECT_THROW(log->SendLogByMail(), vcl::EConvertError);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MailDelivery, JpegScreenshotFailsWithNothingSentOrLeft) {
  S().SetEMail(L"alice");
  S().SetScreenshotFormat(sfJpeg);
  try {
    log->SendLogByMail();
    FAIL() << "no error";
  } catch (const vcl::Exception& e) {
    EXPECT_STREQ(e.ClassName(), L"Exception");
    EXPECT_EQ(e.Message(),
              L"Jpeg format is not supported because KWL_USE_JPEG directive disabled in "
              L"kwlog.inc file.");
  }
  EXPECT_TRUE(Calls().empty());
  // The format is still sfJpeg here; Plain() only turns the screenshot off, and that is enough for
  // the send to work.
  const Call send = Plain(L"alice");
  EXPECT_EQ(send["files"], "0") << "without a screenshot the JPEG format is never used";
}

TEST_F(MailDelivery, FailingSendIsShownInAnErrorDialog) {
  // 11 and 1 are the codes the provider returns from the send. A cancel by the user is reported in
  // the same way as a real failure.
  for (const auto& [code, text] :
       {std::pair{L"11", L"Attachment not found"}, std::pair{L"1", L"User cancelled request"}}) {
    record->Clear();
    SetEnvironmentVariableW(L"KWL_MAPI_SEND", code);
    S().SetEMail(L"alice");
    // The answer has to be waiting before the send, because SendLogByMail does not return until
    // its modal dialog is closed.
    kwtest::ModalAnswer answer(L"#32770", L"", kwtest::PressButton(L"OK"));
    log->SendLogByMail();
    ASSERT_TRUE(answer.Wait(10000));
    const std::vector<std::wstring> texts = answer.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << vcl::ToUtf8(text);
    EXPECT_EQ(answer.Caption(), L"Error");
    std::vector<std::wstring> shown;
    // Controls without a text are dropped; what remains must be exactly the button and the
    // message.
    for (const std::wstring& t : texts)
      if (!t.empty()) shown.push_back(t);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"OK", text})) << "the text and one OK button";
    const Call send = TheSend();
    EXPECT_EQ(send["file1.exists"], "1") << "the screenshot existed during the send";
  }
}

TEST_F(MailDelivery, ExplicitLogonOnlyBelowVersion6WithADefaultProfile) {
  // An existing first key settles the choice even without a value: the logon then uses an empty
  // profile name and the second key is not read. After a successful logon the send flags are 1 + 8
  // = 9, without the 2 that asks for a new session. Without a logon, or after a failed one, they
  // are 11.
  struct Case {
    const char* what;
    unsigned long (*version)();
    const wchar_t* first;  // DefaultProfile of the first key (null: no value)
    bool firstKey;
    const wchar_t* second;  // of the second key
    bool secondKey;
    const wchar_t* logonResult;
    const char* profile;  // expected logon profile, null for no logon
    const char* sendFlags;
  } cases[] = {
      {"first key", Version5, L"Work", true, L"NT", true, L"0", "Work", "9"},
      {"second key only", Version5, nullptr, false, L"NT", true, L"0", "NT", "9"},
      {"first key without value", Version5, nullptr, true, L"NT", true, L"0", "", "9"},
      {"no key", Version5, nullptr, false, nullptr, false, L"0", nullptr, "11"},
      {"logon fails", Version5, L"Work", true, nullptr, false, L"3", "Work", "11"},
      {"version 6", Version6, L"Work", true, L"NT", true, L"0", nullptr, "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record->Clear();
    // Keys left from the case before would change which profile is found.
    DeleteProfileKeys();
    if (c.firstKey) SetProfileKey(kProfiles, c.first);
    if (c.secondKey) SetProfileKey(kNTProfiles, c.second);
    SetEnvironmentVariableW(L"KWL_MAPI_LOGON", c.logonResult);
    // The logoff fails in each case that reaches it, and the send must still count as done.
    SetEnvironmentVariableW(L"KWL_MAPI_LOGOFF", L"2");
    mapi::SetOSMajorVersionSource(c.version);
    const Call send = Plain(L"alice");
    EXPECT_EQ(send["flags"], c.sendFlags);
    EXPECT_EQ(send["session"], "0") << "the send never uses the session";
    const std::vector<Call> calls = Calls();
    const auto logons = CallsNamed(calls, "MAPILogon");
    const auto logoffs = CallsNamed(calls, "MAPILogoff");
    if (!c.profile) {
      EXPECT_TRUE(logons.empty());
      EXPECT_TRUE(logoffs.empty());
      continue;
    }
    ASSERT_EQ(logons.size(), 1u);
    EXPECT_EQ(calls.front().Name(), "MAPILogon");
    EXPECT_EQ(logons[0]["profile"], c.profile);
    EXPECT_EQ(logons[0]["password"], kwtest::mapi::kNull);
    EXPECT_EQ(logons[0]["flags"], "3");
    EXPECT_EQ(logons[0]["uiparam"], "0");
    // A failed logon opened no session, so there is nothing to log off from; the send still takes
    // place.
    if (std::wstring(c.logonResult) != L"0") {
      EXPECT_TRUE(logoffs.empty());
      continue;
    }
    ASSERT_EQ(logoffs.size(), 1u) << "a failing logoff is ignored";
    EXPECT_EQ(logoffs[0]["session"], std::to_string(kwtest::mapi::kSession));
    // Logon comes first and logoff last, so name lookups and the send would fall between them.
    EXPECT_EQ(calls.back().Name(), "MAPILogoff");
  }
}

// The parent sets this variable just for the child, so each of the two tests below can tell which
// process it runs in.
bool InNoMapiChild() { return std::getenv("KWL_NO_MAPI_CHILD") != nullptr; }

// Runs only in the child process that NoMailSystemIsAGeneralFailure starts, where Wine
// does not load mapi32.dll at all.
TEST(MailWithoutMapi, ChildSendsWithoutMapi32) {
  if (!InNoMapiChild()) GTEST_SKIP() << "runs in the child of NoMailSystemIsAGeneralFailure";
  // If the library could still be loaded, the rest would say nothing about a machine without a
  // mail system.
  ASSERT_EQ(LoadLibraryW(L"mapi32.dll"), nullptr) << "mapi32.dll was not disabled";
  TKwLogBase* log = NewLogger();
  log->SendTo()->SetEMail(L"alice");
  kwtest::ModalAnswer answer(L"#32770", L"", kwtest::PressButton(L"OK"));
  log->SendLogByMail();
  ASSERT_TRUE(answer.Wait(10000));
  const std::vector<std::wstring> texts = answer.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"General MAPI failure"), texts.end());
  log->Free();
}

// A copy of this program under its own name, for which Wine's per-program settings turn
// mapi32.dll off, runs ChildSendsWithoutMapi32.
TEST(MailWithoutMapi, NoMailSystemIsAGeneralFailure) {
  if (InNoMapiChild()) GTEST_SKIP();
  // The override is tied to the name of the executable, so the copy needs a name of its own; the
  // running test program keeps its mapi32.dll.
  constexpr wchar_t kChild[] = L"core_mail_without_mapi.exe";
  const std::wstring overrides =
      std::wstring(L"Software\\Wine\\AppDefaults\\") + kChild + L"\\DllOverrides";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, overrides.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // One wide character, the terminator, is the whole value: an empty entry here tells Wine not to
  // load the library.
  RegSetValueExW(key, L"mapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
  RegCloseKey(key);
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::wstring child = kwtest::ScratchDir(L"nomapi") + kChild;
  ASSERT_TRUE(CopyFileW(exe, child.c_str(), FALSE));
  std::wstring command =
      L"\"" + child + L"\" --gtest_filter=MailWithoutMapi.ChildSendsWithoutMapi32";
  // Set before the start because the child inherits the environment, and removed right after it so
  // that later tests in this process do not take themselves for the child.
  SetEnvironmentVariableW(L"KWL_NO_MAPI_CHILD", L"1");
  const kwtest::TRunResult run = kwtest::RunProcess(command);
  SetEnvironmentVariableW(L"KWL_NO_MAPI_CHILD", nullptr);
  // The clean-up stands before the assertions, since a failing ASSERT returns and would leave the
  // override behind. The whole tree is removed because the program's key has DllOverrides below
  // it.
  RegDeleteTreeW(HKEY_CURRENT_USER,
                 (std::wstring(L"Software\\Wine\\AppDefaults\\") + kChild).c_str());
  DeleteFileW(child.c_str());
  ASSERT_TRUE(run.Started);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  // A filter that matches no test would pass as well: the child must have run its test.
  EXPECT_NE(run.Output.find("[       OK ] MailWithoutMapi.ChildSendsWithoutMapi32"),
            std::string::npos)
      << run.Output;
}

}  // namespace
}  // namespace kwlog
