// Uploads to a real crash-collection server on localhost (tests/support/collector): the
// report's fields and files, every answer the queue must handle, https with a trusted and
// an untrusted root, the system's proxy settings, and later runs of a program.
#include <windows.h>

#include <dbghelp.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rtl/Exceptions.h"
#include "src/core/HttpUpload.h"
#include "tests/core/UploadTestSupport.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog::test {
namespace {

using kwtest::TCollector;
using vcl::String;

// A report without the field gives an empty string instead of the exception that at() would throw.
std::string Guid(const kwtest::TReceived& r) {
  auto it = r.Fields.find("guid");
  return it == r.Fields.end() ? "" : it->second;
}

class UploadHttp : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    // The server keeps its files in a subfolder of the scratch folder, apart from the queue and
    // the log of the program under test.
    collector = std::make_unique<TCollector>(dir + L"collector");
    ASSERT_TRUE(collector->Started()) << "the collector did not start";
  }
  void TearDown() override {
    // The reverse of SetUp: the base class cleans up while the server still runs, and the server
    // goes last.
    UploadTest::TearDown();
    collector.reset();
  }
  bool WaitForReceived(size_t Count, int TimeoutMs = 20000) {
    // At least Count, so an extra request does not make the wait fail. Tests that want an exact
    // number compare it afterwards.
    return WaitFor([&] { return collector->Received().size() >= Count; }, TimeoutMs);
  }
  bool WaitForQueueEmpty() {
    // The server has a report before the worker has read the answer and removed it from the queue,
    // so the queue has to be polled even after the report arrived.
    return WaitFor([&] { return Queued().empty(); });
  }
  std::unique_ptr<TCollector> collector;
};

TEST_F(UploadHttp, TheReportArrivesWithItsFieldsAndFilesAndLeavesTheQueue) {
  TKwLogBase* logger = NewUploadLogger(collector->Url(L"/submit?format=minidump"));
  logger->WriteAsString(L"LINE", L"what happened before\r\n");
  kwtest::WriteFileBytes(dir + L"settings.ini", "[a]\r\nb=1\r\n");
  logger->SendTo()->AdditionalFiles()->Add(dir + L"settings.ini");
  // A file that does not exist must not hold the report up; it is left out, as the count of files
  // below shows.
  logger->SendTo()->AdditionalFiles()->Add(dir + L"missing.txt");
  // The empty line is skipped, and a field is split at its first equals sign: note=a=b gives the
  // value a=b.
  logger->SendTo()->UploadFields()->SetText(L"prod=MyApp\r\n\r\nver=1.2.3\r\nnote=a=b");
  logger->SendLogByHTTP();
  ASSERT_TRUE(WaitFor([&] { return !uploaded.empty(); })) << LogText();
  EXPECT_EQ(uploaded[0].Status, 200);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(uploaded[0].Answer.rfind(L"CrashID=bp-", 0), 0u) << vcl::ToUtf8(uploaded[0].Answer);
  EXPECT_TRUE(uploaded[0].FolderThere) << "the report is there while the handler runs";
  EXPECT_TRUE(WaitForQueueEmpty());

  const std::vector<kwtest::TReceived> received = collector->Received();
  ASSERT_EQ(received.size(), 1u);
  const kwtest::TReceived& r = received[0];
  EXPECT_EQ(r.Meta.at("path"), "/submit?format=minidump");
  // The streamed message is evaluated only when the check fails, so at() does not throw for a
  // report without an error.
  EXPECT_EQ(r.Meta.count("error"), 0u) << r.Meta.at("error");
  EXPECT_EQ(r.Fields.at("prod"), "MyApp");
  EXPECT_EQ(r.Fields.at("ver"), "1.2.3");
  EXPECT_EQ(r.Fields.at("note"), "a=b");
  EXPECT_EQ(r.Fields.at("count"), "1");
  // A guid in text form: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(Guid(r).size(), 36u);
  EXPECT_EQ(r.Files.at("log"),
            (std::pair<std::string, std::string>{"app.log", "what happened before\r\n"}));
  EXPECT_EQ(r.Files.at("attachment_1").first, "settings.ini");
  EXPECT_EQ(r.Files.at("attachment_1").second, "[a]\r\nb=1\r\n");
  EXPECT_EQ(r.Files.size(), 2u) << "no minidump, no screenshot, nothing for the missing file";
}

// What the exception logger adds to a report: its text, its dump and its signature.
class TReportingLog : public TKwLogBase {
  KW_CLASS(TReportingLog)
 public:
  using TKwLogBase::QueueReport;
  using TKwLogBase::StageReport;
};

TEST_F(UploadHttp, AMinidumpGoesAsUploadFileMinidumpBesideTheReportText) {
  const std::wstring dump = dir + L"app-20250101-120000-000.dmp";
  // Opened without sharing, so the handle has to be closed before the report is staged; the dump
  // could not be read for copying until then.
  HANDLE file = CreateFileW(dump.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                         MiniDumpNormal, nullptr, nullptr, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(written);
  vcl::TOwned<TReportingLog> logger(vcl::TComponent::New<TReportingLog>(nullptr));
  // Without a log file the report has no log part, which leaves the text and the dump as its two
  // files.
  logger->SetLogFile(L"");
  logger->SendTo()->SetUploadURL(collector->Url());
  logger->SendTo()->SetQueueFolder(dir + L"queue");
  TKwLReportExtras extras;
  // The text has a letter outside ASCII and blanks and line breaks at its ends. It must arrive as
  // UTF-8 with nothing trimmed.
  extras.ReportText = L"\r\nMessage: Access violation \u00e4 \r\n";
  extras.DumpFile = dump;
  extras.Signature = L"EAccessViolation|app.exe+1000";
  std::unique_ptr<TKwLStagedReport> report = logger->StageReport(extras);
  ASSERT_EQ(report->Files().size(), 2u);
  logger->QueueReport(*report, true);
  ASSERT_TRUE(WaitForReceived(1));
  const kwtest::TReceived r = collector->Received()[0];
  EXPECT_EQ(r.Files.at("upload_file_minidump").first, "app-20250101-120000-000.dmp");
  EXPECT_EQ(r.Files.at("upload_file_minidump").second, kwtest::ReadFileBytes(dump));
  // Shows that a real dump was written; comparing with the file alone would also pass for two
  // equal files of something else.
  EXPECT_EQ(r.Files.at("upload_file_minidump").second.substr(0, 4), "MDMP");
  EXPECT_EQ(r.Files.at("report"),
            (std::pair<std::string, std::string>{"report.txt", vcl::ToUtf8(extras.ReportText)}));
  EXPECT_EQ(r.Files.count("log"), 0u) << "no log file, no log part";
  EXPECT_TRUE(WaitForQueueEmpty());
}

TEST_F(UploadHttp, BadSettingsAreRefusedNamingThemAndNothingIsQueued) {
  // Three settings are tried in turn with one logger: the address, a field and the queue folder.
  // Each is put right before the next, so a refusal can come from one cause only.
  TKwLogBase* logger = NewUploadLogger(L"ftp://localhost/submit");
  try {
    logger->SendLogByHTTP();
    ADD_FAILURE() << "an ftp address was taken";
  } catch (const vcl::EConvertError& e) {
    EXPECT_NE(e.Message().find(L"'ftp://localhost/submit'"), String::npos)
        << vcl::ToUtf8(e.Message());
  }
  logger->SendTo()->SetUploadURL(collector->Url());
  // A field needs an equals sign between name and value.
  logger->SendTo()->UploadFields()->Add(L"no value here");
  EXPECT_THROW(logger->SendLogByHTTP(), vcl::EConvertError);
  EXPECT_TRUE(Queued().empty());

  logger->SendTo()->UploadFields()->Clear();
  kwtest::WriteFileBytes(dir + L"file", "x");
  // The path leads through the plain file made above, so the folder cannot be created.
  logger->SendTo()->SetQueueFolder(dir + L"file\\queue");
  try {
    logger->SendLogByHTTP();
    ADD_FAILURE() << "a queue folder below a file was taken";
  } catch (const vcl::EFCreateError& e) {
    EXPECT_NE(e.Message().find(dir + L"file\\queue"), String::npos) << vcl::ToUtf8(e.Message());
  }
  // The condition is never true, so this just waits. A report queued by mistake gets 300 ms to
  // reach the server before the check that nothing came.
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(collector->Received().empty());
}

TEST_F(UploadHttp, AServerErrorIsRetriedOnceAndTheReasonLoggedOnce) {
  // Sets the answer to the first request; the ones after it get 200.
  collector->SetAnswers({"500"});
  NewUploadLogger(collector->Url())->SendLogByHTTP();
  ASSERT_TRUE(WaitForReceived(2));
  EXPECT_TRUE(WaitForQueueEmpty());
  // Longer than the 200 ms pause between attempts, so a needless third attempt would have arrived
  // by now.
  WaitFor([] { return false; }, 500);
  const std::vector<kwtest::TReceived> received = collector->Received();
  ASSERT_EQ(received.size(), 2u) << "no more attempts after the 200";
  EXPECT_EQ(Guid(received[0]), Guid(received[1])) << "the same report was tried again";
  // The event comes for each answer of the server, the 500 as well as the 200 that followed.
  ASSERT_EQ(uploaded.size(), 2u);
  EXPECT_EQ(uploaded[0].Status, 500);
  EXPECT_EQ(uploaded[1].Status, 200);
  const std::string text = LogText();
  EXPECT_NE(text.find("was not uploaded to " + vcl::ToUtf8(collector->Url()) +
                      ": the server answered with status 500. It stays queued; next attempt in"),
            std::string::npos)
      << text;
  // The first and the last place found are the same, so the text occurs once; the check above has
  // shown that it is there at all.
  EXPECT_EQ(text.find("was not uploaded"), text.rfind("was not uploaded")) << "one entry";
}

TEST_F(UploadHttp, RetryAfterIsWaitedFor) {
  // The status, then the seconds for the Retry-After header.
  collector->SetAnswers({"429 2"});
  NewUploadLogger(collector->Url())->SendLogByHTTP();
  ASSERT_TRUE(WaitForReceived(2));
  const std::vector<kwtest::TReceived> received = collector->Received();
  // The collector's times are in milliseconds and only their difference counts. It can be more
  // than 2000 but not less, as the server's wish overrides the shorter pause.
  const int first = std::atoi(received[0].Meta.at("time").c_str());
  const int second = std::atoi(received[1].Meta.at("time").c_str());
  EXPECT_GE(second - first, 2000) << "the server asked for 2 s, the pause is 200 ms";
  EXPECT_TRUE(WaitForQueueEmpty());
}

TEST_F(UploadHttp, ARefusedReportGoesUnderRejectedWithTheAnswer) {
  collector->SetAnswers({"400"});
  NewUploadLogger(collector->Url())->SendLogByHTTP();
  // A 400 is final: the report moves out of the queue instead of waiting there for another
  // attempt.
  ASSERT_TRUE(WaitFor([&] { return !Rejected().empty(); })) << LogText();
  EXPECT_TRUE(Queued().empty());
  const std::vector<std::wstring> rejected = Rejected();
  ASSERT_EQ(rejected.size(), 1u);
  // The answer is kept as a status line, an empty line and the body, the same form that Reject is
  // given in the queue's own test.
  EXPECT_EQ(kwtest::ReadFileBytes(dir + L"queue\\rejected\\" + rejected[0] + L"\\answer.txt"),
            "HTTP 400\r\n\r\nrefused with 400");
  ASSERT_EQ(uploaded.size(), 1u);
  EXPECT_EQ(uploaded[0].Status, 400);
  EXPECT_EQ(uploaded[0].Answer, L"refused with 400");
  EXPECT_NE(LogText().find("was refused by"), std::string::npos) << LogText();
  // Waits past the pause between attempts, so a second request would show in the count below.
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(collector->Received().size(), 1u) << "a refused report is not tried again";
}

// The worker holds no logger: it writes its notes with the logger's rollover settings.
TEST_F(UploadHttp, TheWorkersNotesRollTheLogOverAtItsLoggersLimit) {
  collector->SetAnswers({"400"});
  TKwLogBase* logger = NewUploadLogger(collector->Url());
  logger->SetMaxLogSize(KwLMinLogSize);
  // Leaves 100 bytes of room, which is less than the worker's note needs. The note therefore has
  // to roll the log over, and LogText, reading the current file, finds no x.
  logger->WriteAsString(L"FILL", String(KwLMinLogSize - 100, L'x'));
  logger->SendLogByHTTP();
  ASSERT_TRUE(WaitFor([&] { return LogText().find("was refused by") != std::string::npos; }))
      << LogText();
  EXPECT_EQ(logger->LogFiles().size(), 2u);
  EXPECT_EQ(LogText().find("xxx"), std::string::npos) << "the note starts a new file";
}

TEST_F(UploadHttp, ASilentServerIsLeftAtTheLimitAndTheReportStays) {
  // Enough silent answers for the attempts made during this test, so none of them succeeds by
  // falling back to 200.
  collector->SetAnswers({"hang", "hang", "hang", "hang", "hang", "hang"});
  NewUploadLogger(collector->Url())->SendLogByHTTP();
  ASSERT_TRUE(WaitForReceived(1));
  // The clock starts when polling notices the request, a little after it was sent, so the lower
  // bound of 2500 ms lies below the limit of 3 s.
  const ULONGLONG sent = GetTickCount64();
  ASSERT_TRUE(WaitFor([&] { return LogText().find("was not uploaded") != std::string::npos; }))
      << LogText();
  const ULONGLONG waited = GetTickCount64() - sent;
  EXPECT_GE(waited, 2500u) << "the limit for the answer is 3 s";
  EXPECT_LE(waited, 6000u);
  EXPECT_NE(LogText().find("did not answer in time"), std::string::npos) << LogText();
  EXPECT_EQ(Queued().size(), 1u);
  // The event needs an answer from the server; a timeout gives none and is reported in the log
  // only.
  EXPECT_TRUE(uploaded.empty());
  // The second attempt is now hanging too, so the logger is freed in the middle of an upload.
  // Waiting for it would take up to 3 s, well over the second allowed below.
  ASSERT_TRUE(WaitForReceived(2)) << "tried again after the pause";
  const ULONGLONG freeing = GetTickCount64();
  log.reset();
  EXPECT_LT(GetTickCount64() - freeing, 1000u) << "a logger never waits for an upload";
  // Freeing the logger must not lose the report; it stays on disk for a later run.
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(UploadHttp, AClosedConnectionKeepsTheReportForTheNextAttempt) {
  // The first connection ends without an answer. That counts as a failure worth another attempt,
  // unlike the refusal with 400, and the second request succeeds.
  collector->SetAnswers({"close"});
  NewUploadLogger(collector->Url())->SendLogByHTTP();
  ASSERT_TRUE(WaitForReceived(2));
  EXPECT_TRUE(WaitForQueueEmpty());
  EXPECT_NE(LogText().find("was not uploaded"), std::string::npos);
}

// Reading the proxy from the user's settings: the collector stands in for the proxy, and
// the address names a host that does not exist.
class UploadProxy : public UploadHttp {
 protected:
  static constexpr wchar_t Key[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  void SetUp() override {
    UploadHttp::SetUp();
    // Opens the key or makes it if the user has none yet, so the handle serves for reading,
    // setting and restoring the value.
    RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    DWORD size = 0;
    // Asked without a buffer first: this gives the size and tells whether the value exists. The
    // second call fetches the bytes.
    had = RegQueryValueExW(key, L"DefaultConnectionSettings", nullptr, nullptr, nullptr, &size) ==
          ERROR_SUCCESS;
    saved.resize(size);
    if (had)
      RegQueryValueExW(key, L"DefaultConnectionSettings", nullptr, nullptr, saved.data(), &size);
  }
  void TearDown() override {
    // These are the settings of the user who runs the tests, so they go back byte for byte. A
    // value that did not exist before is deleted, not left empty.
    if (had)
      RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, saved.data(),
                     static_cast<DWORD>(saved.size()));
    else
      RegDeleteValueW(key, L"DefaultConnectionSettings");
    RegCloseKey(key);
    UploadHttp::TearDown();
  }
  // The settings block of the Internet options: version, counter, flags (2: a proxy), the
  // proxy, the bypass list and the configuration script's address.
  void UseProxy(const std::string& Proxy) {
    std::vector<BYTE> block;
    // Appends a number with its lowest byte first: 0x46 becomes 46 00 00 00.
    auto dword = [&](DWORD v) {
      for (int i = 0; i < 4; ++i) block.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    dword(0x46);
    dword(1);
    dword(2);
    // Texts in the block are preceded by their length and have no terminating zero. With
    // localhost:8080 the block has 16 + 14 + 8 + 32 = 70 bytes.
    dword(static_cast<DWORD>(Proxy.size()));
    block.insert(block.end(), Proxy.begin(), Proxy.end());
    // Two lengths of zero, for the empty bypass list and the empty script address.
    dword(0);
    dword(0);
    for (int i = 0; i < 8; ++i) dword(0);
    RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, block.data(),
                   static_cast<DWORD>(block.size()));
  }
  HKEY key = nullptr;
  bool had = false;
  std::vector<BYTE> saved;
};

TEST_F(UploadProxy, TheUsersProxyCarriesTheUpload) {
  // Must come before the upload starts, since the proxy is read from these settings.
  UseProxy("localhost:" + std::to_string(collector->Port()));
  // Names ending in .invalid are reserved and do not resolve, so the report can arrive only by way
  // of the proxy.
  NewUploadLogger(L"http://kwlog-collector.invalid/submit")->SendLogByHTTP();
  ASSERT_TRUE(WaitForReceived(1)) << LogText();
  // The request still names the original host, not the proxy it was handed to.
  EXPECT_EQ(collector->Received()[0].Meta.at("host"), "kwlog-collector.invalid");
  EXPECT_TRUE(WaitForQueueEmpty());
}

class UploadHttps : public UploadTest {
 protected:
  // Runs once for the whole suite: the two servers and the trusted root are shared by the tests
  // below, so what one test sends is still there in the next.
  static void SetUpTestSuite() {
    trusted = new TCollector(kwtest::ScratchDir(L"https"), TCollector::TMode::Https);
    untrusted = new TCollector(kwtest::ScratchDir(L"untrusted"), TCollector::TMode::HttpsUntrusted);
    // The root is added only if the server started, and rootAdded records success so that the
    // teardown removes nothing it did not add.
    rootAdded = trusted->Started() && TrustRoot(trusted->RootCertificate(), true);
  }
  static void TearDownTestSuite() {
    if (rootAdded) TrustRoot(trusted->RootCertificate(), false);
    delete trusted;
    delete untrusted;
  }
  void SetUp() override {
    UploadTest::SetUp();
    // Checked before each test, so a failed suite setup fails the tests with a reason instead of
    // letting them run against a missing server.
    ASSERT_TRUE(trusted->Started() && untrusted->Started()) << "a collector did not start";
    ASSERT_TRUE(rootAdded) << "the test root could not be trusted";
  }
  // The certificate a collector serves (tls\leaf.pem beside its port file).
  static PCCERT_CONTEXT ServedCertificate(const TCollector& Collector) {
    // Holds the path of the root certificate. Cutting off its last 8 characters must leave the
    // folder with its separator, so the file name there has to stay 8 characters long.
    const std::wstring port = Collector.RootCertificate();
    const std::string pem =
        kwtest::ReadFileBytes(port.substr(0, port.size() - 8) + L"tls\\leaf.pem");
    DWORD size = 0;
    // The first call has no buffer and only asks for the size, the second decodes. A length of 0
    // means that the text ends at its zero, and the flag takes off the BEGIN and END lines.
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                         nullptr);
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                         nullptr);
    // The context has its own copy of the bytes, so der may go out of scope. The caller has to
    // free the context; it is null if the bytes could not be read.
    return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
  }
  static TCollector* trusted;
  static TCollector* untrusted;
  static bool rootAdded;
};
TCollector* UploadHttps::trusted = nullptr;
TCollector* UploadHttps::untrusted = nullptr;
bool UploadHttps::rootAdded = false;

TEST_F(UploadHttps, ATrustedServerGetsTheReport) {
  // The server is shared by the suite, so the test counts from what was there before.
  const size_t before = trusted->Received().size();
  NewUploadLogger(trusted->Url())->SendLogByHTTP();
  ASSERT_TRUE(WaitFor([&] { return !uploaded.empty(); })) << LogText();
  EXPECT_EQ(uploaded[0].Status, 200);
  EXPECT_EQ(trusted->Received().size(), before + 1);
  EXPECT_TRUE(WaitFor([&] { return Queued().empty(); }));
}

TEST_F(UploadHttps, AnUntrustedCertificateFailsTheUploadAndTheReportStays) {
  NewUploadLogger(untrusted->Url())->SendLogByHTTP();
  ASSERT_TRUE(WaitFor([&] { return LogText().find("was not uploaded") != std::string::npos; }))
      << LogText();
  // The log has to give the certificate as the reason, not just say that the upload failed.
  EXPECT_NE(LogText().find("certificate"), std::string::npos) << LogText();
  EXPECT_EQ(Queued().size(), 1u);
  EXPECT_TRUE(uploaded.empty());
  // The certificate is checked before the report is sent, so the server must not have seen a
  // request.
  EXPECT_TRUE(untrusted->Received().empty()) << "the report never left";
}

TEST_F(UploadHttps, OurOwnCheckWantsTheTrustedRootAndTheHostsName) {
  PCCERT_CONTEXT good = ServedCertificate(*trusted);
  PCCERT_CONTEXT bad = ServedCertificate(*untrusted);
  ASSERT_TRUE(good && bad);
  // An empty text means that no problem was found. Host names are compared without regard to case.
  EXPECT_EQ(upload::CertificateProblem(good, L"localhost"), L"");
  EXPECT_EQ(upload::CertificateProblem(good, L"LOCALHOST"), L"");
  // The address reaches the same machine, but the certificate does not name it. A longer name that
  // merely begins with localhost is refused too.
  EXPECT_EQ(upload::CertificateProblem(good, L"127.0.0.1"), L"it is not issued for this host name");
  EXPECT_EQ(upload::CertificateProblem(good, L"localhost.localdomain"),
            L"it is not issued for this host name");
  // The host name is the one accepted above, so the missing trust in the root is what gets
  // reported.
  EXPECT_EQ(upload::CertificateProblem(bad, L"localhost"), L"it does not chain to a trusted root");
  EXPECT_EQ(upload::CertificateProblem(nullptr, L"localhost"), L"the server sent no certificate");
  CertFreeCertificateContext(good);
  CertFreeCertificateContext(bad);
}

// Later runs of a program: a child stores or dies, another sends.
class UploadLaterRun : public UploadHttp {
 protected:
  unsigned long Child(const std::wstring& Mode, const std::wstring& Url) {
    // The path of the child program comes from the environment. The results 97 to 99 stand for
    // failures to run it and lie outside the codes 0 to 4 that the child returns itself.
    const char* exe = std::getenv("KW_UPLOAD_CHILD");
    if (!exe) return 99;
    // The child gets the fixture's own queue and log, so Queued and LogText show what it did. The
    // queue folder is passed without its trailing backslash, which would escape the closing quote
    // on the command line.
    kwtest::TProcess child(L"\"" + kwtest::WinPath(exe) + L"\" " + Mode + L" " + Url + L" \"" +
                           dir + L"queue\" \"" + dir + L"app.log\"");
    unsigned long code = 98;
    // The child gives up its own waiting after 30 s, so 60 s are enough for it to end by itself.
    return child.Wait(60000, code) ? code : 97;
  }
};

TEST_F(UploadLaterRun, AReportStoredWhileTheServerWasDownArrivesOnceInALaterRun) {
  // A port on which nothing listens plays the server that is down.
  const std::wstring down = L"http://localhost:" + std::to_wstring(kwtest::FreePort()) + L"/submit";
  ASSERT_EQ(Child(L"store", down), 0u) << LogText();
  EXPECT_NE(LogText().find("the server cannot be reached"), std::string::npos) << LogText();
  ASSERT_EQ(Queued().size(), 1u);
  // This run stores nothing of its own; activating a logger has to be enough to send what an
  // earlier run left.
  ASSERT_EQ(Child(L"activate", collector->Url()), 0u) << LogText();
  EXPECT_TRUE(Queued().empty());
  WaitFor([] { return false; }, 500);
  const std::vector<kwtest::TReceived> received = collector->Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Fields.at("prod"), "KwLogChild");
  // The log was copied when the report was stored. The note about the failed upload came into the
  // file afterwards and must not be in the report.
  EXPECT_EQ(received[0].Files.at("log").second, "before the report\r\n");
}

TEST_F(UploadLaterRun, AProcessThatDiedWhileStoringLeavesNoHalfReport) {
  // The child ends itself between writing the manifest and the rename. No destructor runs, so its
  // temporary folder stays behind.
  ASSERT_EQ(Child(L"die", collector->Url()), 3u);
  EXPECT_TRUE(Queued().empty()) << "nothing was renamed into the queue";
  // The next run reads the queue and clears the leftover away. It must do so without sending it,
  // and ends with 0 as its queue is empty.
  ASSERT_EQ(Child(L"activate", collector->Url()), 0u);
  WaitFor([] { return false; }, 500);
  EXPECT_TRUE(collector->Received().empty());
  WIN32_FIND_DATAW found{};
  HANDLE left = FindFirstFileW((dir + L"queue\\.tmp-*").c_str(), &found);
  // An invalid handle means that no name matched, so here it is the good result.
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "the half report was cleared away";
  if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

}  // namespace
}  // namespace kwlog::test

// TReportingLog is in an unnamed namespace and can be named only within this source file, so its
// registration has to stand here.
KW_REGISTER_CLASS(kwlog::test::TReportingLog, kwlog::TKwLogBase)
