/*
 * Runs a TKwExceptionLog against exceptions that are really thrown and checks what it writes,
 * shows and calls. The report tests build an active logger on a fresh log file, raise through
 * RaiseIntoApplication, which calls the application's exception event, and compare the text from
 * ReadLog. That event is shared by all tests, so the fixture clears it after each one. A test of
 * chaining installs its handler before it makes the logger, because the logger passes exceptions
 * on to the handler it found.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "platform/filer/FormFile.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "tests/exceptions/logger/LoggerTestSupport.h"

namespace kwlog {
namespace {

using test::AnswerStandardMessage;
using test::AnyContains;
using test::NewActiveLogger;
using test::RaiseIntoApplication;
using vcl::String;

String ReadLog(const vcl::TOwned<TKwExceptionLog>& log) {
  return vcl::FromUtf8(kwtest::ReadFileBytes(log->LogFile()));
}

struct Counter : vcl::TObject {
  std::vector<String> calls;
  void Old(vcl::TObject*, vcl::Exception* E) { calls.push_back(L"old:" + E->Message()); }
  void Own(vcl::TObject*, vcl::Exception* E) { calls.push_back(L"own:" + E->Message()); }
};

class ExceptionLogger : public ::testing::Test {
 protected:
  // Locals of the test body, such as a Counter, are already gone here. The logger goes first
  // because destroying it can put back a handler bound to such an object; clearing the event
  // afterwards drops that dangling binding before the next test.
  void TearDown() override {
    log.reset();
    vcl::Application->SetOnException(vcl::TExceptionEvent());
  }
  vcl::TOwned<TKwExceptionLog> log;
};

TEST_F(ExceptionLogger, DefaultsAndStoredMasks) {
  log.reset(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  EXPECT_FALSE(log->Active());
  EXPECT_EQ(log->LogFile(), L"kwevents.log");
  EXPECT_EQ(log->ErrorDialog(), edExtended);
  // One bit per member: 2^30 - 1, 2^18 - 1 and 2^2 - 1 are full sets of 30, 18 and 2 members.
  EXPECT_EQ(log->FilterStandard().ToMask(), 1073741823u);
  EXPECT_EQ(log->FilterClasses().ToMask(), 262143u);
  EXPECT_EQ(log->FilterGraphics().ToMask(), 3u);
  // 951 is 512 + 256 + 128 + 32 + 16 + 4 + 2 + 1, which leaves out bits 3 and 6; the eight bits
  // set are the eight names expected at the end of this test.
  EXPECT_EQ(log->Formats().ToMask(), 951u);
  EXPECT_EQ(log->Options().ToMask(), 3u);
  EXPECT_TRUE(log->CatchAll());
  EXPECT_EQ(log->MiniDump(), mdNone);
  EXPECT_EQ(log->MapFile()->MapFileName(),
            vcl::ChangeFileExt(vcl::Application->ExeName(), L".map"));
  EXPECT_EQ(log->MapFile()->MapFileBase(), CodeBaseOfModule());
  EXPECT_EQ(log->MapFileSearchPath(), L"");

  // Defaults are compared as ordinals: a set as its mask, an enumeration as its value, a Boolean
  // as 0 or 1. Where hasDefault is false, def is not looked at. The rows must keep the order of
  // the property list.
  const struct {
    const wchar_t* name;
    bool hasDefault;
    std::int64_t def;
  } published[] = {{L"ErrorDialog", true, edExtended},
                   {L"FilterStandard", true, 1073741823},
                   {L"FilterClasses", true, 262143},
                   {L"FilterGraphics", true, 3},
                   {L"Formats", true, 951},
                   {L"Options", true, 3},
                   {L"CatchAll", true, 1},
                   {L"MiniDump", true, mdNone},
                   {L"MapFileSearchPath", false, 0},
                   {L"OnException", false, 0},
                   {L"OnSaveException", false, 0}};
  const auto& props = vcl::ClassOf<TKwExceptionLog>()->Properties();
  ASSERT_GE(props.size(), std::size(published));
  // The rows are matched against the tail of the list, so properties that come before them do not
  // matter. The size check above keeps this unsigned subtraction from wrapping.
  size_t first = props.size() - std::size(published);
  for (size_t i = 0; i < std::size(published); ++i) {
    EXPECT_EQ(props[first + i]->Name, published[i].name);
    EXPECT_EQ(props[first + i]->HasDefault, published[i].hasDefault) << published[i].name;
    if (published[i].hasDefault) {
      EXPECT_EQ(props[first + i]->OrdDefault, published[i].def);
    }
  }
  EXPECT_EQ(vcl::GetSetProp(log.get(), L"Formats"),
            L"[lfDate, lfTime, lfPhysAddress, lfMessage, lfSeparator, lfApplication, "
            L"lfActiveControl, lfComputerInfo]");
}

// Every set and enumeration is stored by its members' names and read back from them.
TEST_F(ExceptionLogger, StoredFormRoundTrips) {
  // The same text is the input and the expected output, so property order, indentation and CRLF
  // line ends must be exactly what ComponentToText writes.
  const std::string form =
      "object Root: TComponent\r\n"
      "  object Logger: TKwExceptionLog\r\n"
      "    Active = False\r\n"
      "    LogFile = 'errors.log'\r\n"
      "    SendTo.EMailBody = 'See %s'\r\n"
      "    ErrorDialog = edNone\r\n"
      "    FilterStandard = [efAbort, efAccessViolation, efWin32Error]\r\n"
      "    FilterClasses = [efStreamError, efThread]\r\n"
      "    FilterGraphics = [efInvalidGraphicOperation]\r\n"
      "    Formats = [lfDate, lfSourceLine, lfVideoCard]\r\n"
      "    Options = [laShowSourceLine]\r\n"
      "    CatchAll = False\r\n"
      "    MiniDump = mdWithData\r\n"
      "    MapFileSearchPath = 'maps;C:\\symbols'\r\n"
      "  end\r\n"
      "end\r\n";
  vcl::TOwned<vcl::TComponent> root(vcl::TComponent::New<vcl::TComponent>(nullptr));
  vcl::ReadRootComponent(form, root.get());
  auto* stored = dynamic_cast<TKwExceptionLog*>(root->FindComponent(L"Logger"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->ErrorDialog(), edNone);
  EXPECT_EQ(stored->FilterStandard(),
            (TKwExceptionStandards{efAbort, efAccessViolation, efWin32Error}));
  EXPECT_EQ(stored->FilterClasses(), (TKwExceptionClasses{efStreamError, efThread}));
  EXPECT_EQ(stored->FilterGraphics(), TKwExceptionGraphics{efInvalidGraphicOperation});
  EXPECT_EQ(stored->Formats(), (TKwLFormats{lfDate, lfSourceLine, lfVideoCard}));
  EXPECT_EQ(stored->Options(), TKwLAOptions{laShowSourceLine});
  EXPECT_FALSE(stored->CatchAll());
  EXPECT_EQ(stored->MiniDump(), mdWithData);
  EXPECT_EQ(stored->MapFileSearchPath(), L"maps;C:\\symbols");
  EXPECT_EQ(vcl::ComponentToText(root.get()), form);
}

TEST_F(ExceptionLogger, ChainsThePreviousHandlerThenOnException) {
  Counter counter;
  vcl::Application->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Old));
  log.reset(NewActiveLogger(L"chain", edNone));
  log->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Own));
  EXPECT_EQ(vcl::Application->OnException().Data(), log.get());
  RaiseIntoApplication(vcl::EConvertError(L"one"));
  EXPECT_EQ(counter.calls, (std::vector<String>{L"old:one", L"own:one"}));
}

// Destroying the installed logger puts back the handler it found; one that other code
// installed over the logger stays.
TEST_F(ExceptionLogger, DestroyPutsBackTheHandlerFoundOrKeepsOneInstalledLater) {
  Counter counter;
  vcl::Application->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Old));
  log.reset(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  log.reset();
  EXPECT_EQ(vcl::Application->OnException(), vcl::TExceptionEvent(&counter, &Counter::Old));

  vcl::Application->SetOnException(vcl::TExceptionEvent());
  log.reset(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  vcl::Application->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Own));
  log.reset();
  EXPECT_EQ(vcl::Application->OnException(), vcl::TExceptionEvent(&counter, &Counter::Own));
}

TEST_F(ExceptionLogger, DesignModeDoesNotHook) {
  Counter counter;
  vcl::Application->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Old));
  vcl::TOwned<vcl::TComponent> designer(vcl::TComponent::New<vcl::TComponent>(nullptr));
  // Set on the owner before the logger is created under it, so the state is already there when the
  // logger decides whether to hook.
  designer->SetComponentState(vcl::csDesigning, true);
  vcl::TComponent::New<TKwExceptionLog>(designer.get());
  EXPECT_EQ(vcl::Application->OnException().Data(), &counter);
  designer.reset();
  EXPECT_EQ(vcl::Application->OnException().Data(), &counter);
}

// The address is one the test owns and no module covers (reserved, never committed), so the
// whole report is known in advance.
TEST_F(ExceptionLogger, TextReportOfChosenSections) {
  log.reset(NewActiveLogger(L"text", edNone));
  log->SetFormats({lfPhysAddress, lfExceptionClassName, lfMessage, lfSeparator});
  void* address = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(address, nullptr);
  char digits[32];
  // Zero-padded to the full pointer width: 8 digits in a 32-bit build, 16 in a 64-bit one, where
  // 0x12340000 becomes 0000000012340000.
  std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  const String hex = vcl::FromUtf8(digits);
  vcl::EConvertError error(L"'x' is not a valid integer value");
  error.FixRaiseAddress(address);
  RaiseIntoApplication(error);
  // Released only after the report is written, so the address stays reserved while the logger
  // looks for its module. MEM_RELEASE requires a size of 0.
  VirtualFree(address, 0, MEM_RELEASE);
  // No module covers the address, so the report names the executable. A full stop is added to the
  // message text, and each section's text is followed by a space and CRLF.
  EXPECT_EQ(ReadLog(log), L"\r\nPhys.addr: " + hex +
                              L" \r\nClassname: EConvertError \r\n"
                              L"Message: Exception EConvertError in module "
                              L"test_exceptions_logger.exe at " +
                              hex +
                              L".\r\n'x' is not a valid integer value. \r\n"
                              L"======\r\n\r\n");
}

TEST_F(ExceptionLogger, DefaultTextReportLayout) {
  log.reset(NewActiveLogger(L"default", edNone));
  RaiseIntoApplication(vcl::EConvertError(L"bad"));
  String date = vcl::FormatDateTime(L"c", vcl::Date());
  // The whole file has to match, so an extra section fails the test. The lazy group lets the
  // message span lines, and 8 to 16 digits fit both pointer sizes. The optional groups allow for
  // an active control section without text and for a missing user name.
  std::wregex layout(
      L"\r\n" + date +
      L" \r\n[^\r\n]+ \r\nPhys.addr: [0-9A-F]{8,16} \r\nMessage: [\\s\\S]*?bad\\. \r\n"
      L"======\r\nEXE file name: [^\r]+\r\nApplication Title:[^\r]* \r\n"
      L"(======\r\n[^\r]+(\r\n[^\r]+)?)? \r\n======\r\nComputer: [^\r]*\r\n"
      L"(User Name: [^\r]*)? \r\n======\r\n\r\n");
  String text = ReadLog(log);
  EXPECT_TRUE(std::regex_match(text, layout)) << vcl::ToUtf8(text);
}

TEST_F(ExceptionLogger, XmlReportEscapesSectionTexts) {
  log.reset(NewActiveLogger(L"xml", edNone));
  log->SetFormatting(kwlfXML);
  // Adds two sections to the default set. lfSeparator is in 951 too, so the check for ====== below
  // shows that XML reports leave separators out.
  log->SetFormats(TKwLFormats::FromMask(951) + TKwLFormats{lfExceptionClassName, lfOSInfo});
  RaiseIntoApplication(vcl::EConvertError(L"a < b & c"));
  String text = ReadLog(log);
  EXPECT_NE(text.find(L"\r\n  <ERROR>\r\n    <DATE>"), String::npos) << vcl::ToUtf8(text);
  EXPECT_NE(text.find(L"<CLASSNAME>Classname: EConvertError</CLASSNAME>"), String::npos);
  EXPECT_NE(text.find(L"a &lt; b &amp; c"), String::npos);
  EXPECT_EQ(text.find(L"a < b"), String::npos);
  EXPECT_EQ(text.find(L"======"), String::npos);
  EXPECT_NE(text.find(L"</OS>\r\n  </ERROR>\r\n</DATA>"), String::npos);
}

// The report is left in the test's folder for xmllint, which CTest runs next.
TEST_F(ExceptionLogger, XmlReportReplacesCharactersXmlDoesNotAllow) {
  log.reset(NewActiveLogger(L"xmlchars", edNone));
  log->SetFormatting(kwlfXML);
  log->SetLogFile(L"control-characters.xml");
  // The name is fixed and outside the scratch folder, so a file from an earlier run could satisfy
  // the search below even if nothing was written now.
  DeleteFileW(L"control-characters.xml");
  log->SetFormats({lfExceptionClassName, lfMessage});
  // The NUL is added as a character, because a literal passed as a pointer would end at it. The
  // spaces after the hex escapes matter: without the first one, the e of escape would be read as
  // another hex digit.
  RaiseIntoApplication(vcl::EConvertError(String(L"bell\x07 escape\x1B nul") + L'\0' + L"!"));
  String text = ReadLog(log);
  EXPECT_NE(text.find(L"bell\xFFFD escape\xFFFD nul\xFFFD!"), String::npos) << vcl::ToUtf8(text);
}

TEST_F(ExceptionLogger, SaveExceptionReplacesOrVetoesTheReport) {
  log.reset(NewActiveLogger(L"save", edNone));
  vcl::TObject host;
  // The handler gets the finished text by reference and replaces it whole. It leaves the flag
  // alone, so the written report shows that the flag starts out as accepting.
  log->SetOnSaveException(
      TKwLSaveExceptionEvent::Bind(&host, [](vcl::TObject*, vcl::Exception* E, String& text,
                                             bool&) { text = L"replaced: " + E->Message(); }));
  RaiseIntoApplication(vcl::EConvertError(L"first"));
  EXPECT_EQ(ReadLog(log), L"replaced: first");

  log->SetOnSaveException(TKwLSaveExceptionEvent::Bind(
      &host, [](vcl::TObject*, vcl::Exception*, String&, bool& accept) { accept = false; }));
  RaiseIntoApplication(vcl::EConvertError(L"second"));
  EXPECT_EQ(ReadLog(log), L"replaced: first");
}

TEST_F(ExceptionLogger, InactiveOrFilteredOutShowsTheStandardMessageOnly) {
  Counter counter;
  vcl::Application->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Old));
  log.reset(NewActiveLogger(L"standard", edNone));
  log->SetOnException(vcl::TExceptionEvent(&counter, &Counter::Own));
  // An inactive logger still receives the exception and calls both handlers; it writes no report
  // and shows the standard message even under edNone.
  log->SetActive(false);
  auto texts = AnswerStandardMessage([] { RaiseIntoApplication(vcl::EConvertError(L"idle")); });
  EXPECT_TRUE(AnyContains(texts, L"idle"));
  EXPECT_EQ(counter.calls, (std::vector<String>{L"old:idle", L"own:idle"}));

  log->SetActive(true);
  log->SetFilterStandard(log->FilterStandard().Exclude(efAccessViolation));
  texts = AnswerStandardMessage([] { RaiseIntoApplication(vcl::EAccessViolation(L"av")); });
  EXPECT_TRUE(AnyContains(texts, L"av"));
  EXPECT_FALSE(vcl::FileExists(log->LogFile()));
}

TEST_F(ExceptionLogger, AncestorMemberDecidesForDerivedClass) {
  log.reset(NewActiveLogger(L"derived", edNone));
  // Excluding efDivByZero has no effect here: efIntError comes earlier in the order, matches the
  // ancestor EIntError and is still in the set.
  log->SetFilterStandard(log->FilterStandard().Exclude(efDivByZero));
  log->SetFormats({lfExceptionClassName});
  RaiseIntoApplication(vcl::EDivByZero(L"div"));
  EXPECT_EQ(ReadLog(log), L"\r\nClassname: EDivByZero \r\n");
}

TEST_F(ExceptionLogger, DialogModes) {
  log.reset(NewActiveLogger(L"modes", edNone));
  {
    // The watcher has its own block so that it is gone before the next part, where it could close
    // the message box that AnswerStandardMessage waits for.
    kwtest::ModalAnswer any(L"", L"", kwtest::CloseWindow(), 2000);
    RaiseIntoApplication(vcl::EConvertError(L"silent"));
    EXPECT_FALSE(any.Wait(1000)) << "a window appeared for edNone";
  }
  EXPECT_TRUE(vcl::FileExists(log->LogFile()));

  log->SetErrorDialog(edStandard);
  log->SetLogFile(L"");
  auto texts = AnswerStandardMessage([] { RaiseIntoApplication(vcl::EConvertError(L"nolog")); });
  EXPECT_TRUE(AnyContains(texts, L"nolog"));
}

TEST_F(ExceptionLogger, ReentrantExceptionGetsTheStandardMessageOnly) {
  log.reset(NewActiveLogger(L"reentrant", edNone));
  log->SetFormats({lfExceptionClassName});
  int calls = 0;
  std::vector<std::wstring> inner;
  vcl::TObject host;
  log->SetOnException(vcl::TExceptionEvent::Bind(&host, [&](vcl::TObject*, vcl::Exception*) {
    // Ends the recursion should the logger call this handler for the inner exception too, since
    // each nested raise would start another. The count would then be 2 and fail the check below.
    if (++calls > 1) return;
    inner = AnswerStandardMessage([] { RaiseIntoApplication(vcl::EAbstractError(L"inner")); });
  }));
  RaiseIntoApplication(vcl::EConvertError(L"outer"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(AnyContains(inner, L"inner"));
  EXPECT_EQ(ReadLog(log), L"\r\nClassname: EConvertError \r\n");
}

TEST_F(ExceptionLogger, FailedReportDoesNotSilenceLaterOnes) {
  log.reset(NewActiveLogger(L"failing", edNone));
  String good = log->LogFile();
  log->SetLogFile(kwtest::ScratchDir(L"failing2") + L"missing\\folder\\errors.log");
  // The write error escapes through the event to the caller. A logger that still took itself to be
  // busy afterwards would give the next exception the standard message only, as in the reentrant
  // case, and write no report.
  EXPECT_THROW(RaiseIntoApplication(vcl::EConvertError(L"lost")), vcl::EStreamError);
  log->SetLogFile(good);
  log->SetFormats({lfExceptionClassName});
  RaiseIntoApplication(vcl::EConvertError(L"kept"));
  EXPECT_EQ(ReadLog(log), L"\r\nClassname: EConvertError \r\n");
}

TEST_F(ExceptionLogger, SourceLineOptionAloneRunsTheAnalysis) {
  log.reset(NewActiveLogger(L"analysis", edNone));
  RaiseIntoApplication(vcl::EConvertError(L"no analysis"));
  // Neither the default options nor the default sections run the analysis, so the change to true
  // below comes from the added option.
  EXPECT_FALSE(log->MapFile()->ExceptionAnalyzed());
  log->SetOptions(log->Options() + TKwLAOptions{laShowSourceLine});
  RaiseIntoApplication(vcl::EConvertError(L"analysis"));
  EXPECT_TRUE(log->MapFile()->ExceptionAnalyzed());
}

// A reader whose destruction the test can see.
struct TWatchedMapFile : TKwMapFile {
  explicit TWatchedMapFile(bool& Freed) : FFreed(Freed) {}
  ~TWatchedMapFile() override { FFreed = true; }
  bool& FFreed;
};

TEST_F(ExceptionLogger, MapFileReaderHeldIsOwnedTheOneReplacedIsNot) {
  log.reset(NewActiveLogger(L"mapowner", edNone));
  bool firstFreed = false, secondFreed = false;
  // The test keeps ownership of this reader; if the logger freed it on replacement, first would
  // free it a second time.
  vcl::TOwned<TKwMapFile> first(new TWatchedMapFile(firstFreed));
  log->SetMapFile(first.get());
  log->SetMapFile(new TWatchedMapFile(secondFreed));
  EXPECT_FALSE(firstFreed) << "a replaced reader goes back to the caller";
  first.reset();
  // Destroyed here and not left to TearDown: by then secondFreed is out of scope, and the reader's
  // destructor would write to it through a dead reference.
  log.reset();
  EXPECT_TRUE(secondFreed) << "the reader held is freed with the logger";
}

// A logger whose dialog actions the test calls directly.
struct TMailProbe : TKwExceptionLog {
  using TKwExceptionLog::ActivateMail;
};

TEST_F(ExceptionLogger, ScreenshotChoiceIsRestoredWhenTheMailFails) {
  const struct {
    const char* name;
    void (*setUp)(TKwLSendTo&);
  } failures[] = {
      {"jpeg screenshot", [](TKwLSendTo& S) { S.SetScreenshotFormat(sfJpeg); }},
      {"bad body pattern", [](TKwLSendTo& S) { S.SetEMailBody(L"%d"); }},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    vcl::TOwned<TMailProbe> probe(vcl::TComponent::New<TMailProbe>(nullptr));
    // The stored choice is the opposite of the true passed to ActivateMail, so a value left
    // overwritten after the throw would show.
    probe->SendTo()->SetAttachScreenShot(false);
    c.setUp(*probe->SendTo());
    EXPECT_THROW(probe->ActivateMail(nullptr, true), vcl::Exception);
    EXPECT_FALSE(probe->SendTo()->AttachScreenShot());
  }
}

TEST_F(ExceptionLogger, DescriptionIsCutTo1023Characters) {
  log.reset(NewActiveLogger(L"long", edNone));
  log->SetFormats({lfMessage});
  RaiseIntoApplication(vcl::EConvertError(String(3000, L'x')));
  String text = ReadLog(log);
  // The leading CRLF, the label of 9 characters, the cut description, a space and the closing CRLF
  // make 1037. The 1023 characters include the introduction with class and module, so fewer than
  // 1023 of the 3000 x remain.
  ASSERT_EQ(text.size(), 2 + 9 + 1023 + 1 + 2) << vcl::ToUtf8(text.substr(0, 200));
  EXPECT_EQ(text.substr(0, 11), L"\r\nMessage: ");
}

}  // namespace
}  // namespace kwlog
