// The base logger's construction, formats, typed writes in the current locale, its
// delivery settings and their storage in form files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/filer/FormFile.h"
#include "platform/rtl/DateTime.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

// Records what the virtual SetActive sees while the base class constructs it.
class TProbeLog : public TKwLogBase {
  KW_CLASS(TProbeLog)
 public:
  // The state at the moment of one SetActive call, copied so that it can be checked after
  // construction or loading has moved on.
  struct Seen {
    bool value;
    bool hadSendTo;
    vcl::String logFile;
  };
  std::vector<Seen> seen;
  void SetActive(bool Value) override {
    // Recorded before the base method runs, so the entry shows what the override finds on arrival.
    seen.push_back({Value, SendTo() != nullptr, LogFile()});
    TKwLogBase::SetActive(Value);
  }
};

TEST(Logger, CreateCallsTheOverriddenSetActiveBeforeTheSettingsExist) {
  auto* log = vcl::TComponent::New<TProbeLog>(nullptr);
  // A virtual call reaches this override only after the C++ constructors of TProbeLog have run, so
  // the recorded call is made after them and `seen` already exists. An override of SetActive must
  // therefore cope with SendTo() being null, while the default log file name is already there.
  ASSERT_EQ(log->seen.size(), 1u);
  EXPECT_FALSE(log->seen[0].value);
  EXPECT_FALSE(log->seen[0].hadSendTo);
  EXPECT_EQ(log->seen[0].logFile, L"kwevents.log");
  EXPECT_NE(log->SendTo(), nullptr);
  EXPECT_EQ(log->Formatting(), kwlfText);
  EXPECT_EQ(log->LogFile(), L"kwevents.log");
  EXPECT_FALSE(log->Active());
  log->Free();
}

TEST(Logger, OwnerFreesTheLoggerAndTheLoggerItsSettings) {
  auto* owner = vcl::TComponent::New<vcl::TComponent>(nullptr);
  auto* log = vcl::TComponent::New<TKwLogBase>(owner);
  // The token expires when its object is destroyed, which lets the test see the deletion without
  // touching freed memory.
  auto replaced = log->SendTo()->AliveToken();
  // The logger takes over the new object and frees the one it held; the caller must not free
  // either of them.
  log->SetSendTo(new TKwLSendTo());
  EXPECT_TRUE(replaced.expired()) << "the settings held before are freed";
  // Taken before the owner goes, because after owner->Free() neither the logger nor its settings
  // may be used.
  auto settings = log->SendTo()->AliveToken();
  owner->Free();
  EXPECT_TRUE(settings.expired());
}

TEST(Logger, NullSettingsAreRefusedAndTheOldOnesKept) {
  vcl::TOwned<TKwLogBase> log(NewLogger());
  TKwLSendTo* held = log->SendTo();
  // The address marks it lets the test tell the same object from a fresh one: both the pointer and
  // its contents must survive the refused call.
  held->SetEMail(L"kept@example.org");
  EXPECT_THROW(log->SetSendTo(nullptr), vcl::EInvalidOperation);
  ASSERT_EQ(log->SendTo(), held);
  EXPECT_EQ(log->SendTo()->EMail(), L"kept@example.org");
}

TEST(Logger, FormattingRewritesTheExtensionOnEveryCall) {
  // Only the last extension of the file name is replaced: "a.b.c" becomes "a.b.log", and the dot
  // in the folder "logs.old" is left alone, so "run" simply gains ".xml". An empty name turns into
  // the bare extension.
  struct Case {
    const wchar_t* before;
    TKwLogFormatting format;
    const wchar_t* after;
  } cases[] = {
      {L"kwevents.log", kwlfXML, L"kwevents.xml"},
      {L"app.txt", kwlfText, L"app.log"},
      {L"", kwlfXML, L".xml"},
      {L"", kwlfText, L".log"},
      {L"C:\\logs.old\\run", kwlfXML, L"C:\\logs.old\\run.xml"},
      {L"x.xml", kwlfXML, L"x.xml"},
      {L"a.b.c", kwlfText, L"a.b.log"},
  };
  TKwLogBase* log = NewLogger();
  for (const Case& c : cases) {
    // The name has to be set first, since SetFormatting changes the extension of the name that is
    // there at that moment.
    log->SetLogFile(c.before);
    log->SetFormatting(c.format);
    EXPECT_EQ(log->LogFile(), c.after) << vcl::ToUtf8(c.before);
    EXPECT_EQ(log->Formatting(), c.format);
  }
  log->Free();
}

class TypedWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    log = NewLogger();
    log->SetLogFile(kwtest::ScratchDir(L"typed") + L"t.log");
    // The variable only selects the expected texts: a value beginning with de_DE expects German
    // forms, anything else, or no value, the US ones.
    const char* locale = std::getenv("KW_LOCALE");
    german = locale && std::string(locale).starts_with("de_DE");
  }
  void TearDown() override { log->Free(); }
  // Returns what the last write left and clears the log, so the next comparison sees one value
  // alone.
  std::string Written() {
    std::string bytes = kwtest::ReadFileBytes(log->LogFile());
    log->ClearLog();
    return bytes;
  }
  TKwLogBase* log = nullptr;
  bool german = false;
};

TEST_F(TypedWrites, FollowTheCurrentLocale) {
  log->WriteAsFloat(L"F", 1.5);
  EXPECT_EQ(Written(), german ? "1,5" : "1.5");
  // Large numbers get the locale's decimal sign but no thousands separators and no exponent.
  log->WriteAsFloat(L"F", -1234567.25);
  EXPECT_EQ(Written(), german ? "-1234567,25" : "-1234567.25");
  // A third is cut to 15 significant digits.
  log->WriteAsFloat(L"F", 1.0 / 3.0);
  EXPECT_EQ(Written(), german ? "0,333333333333333" : "0.333333333333333");
  const vcl::TDateTime day = vcl::EncodeDate(2025, 3, 4);
  log->WriteAsDateTime(L"D", day + vcl::EncodeTime(13, 2, 3, 0));
  EXPECT_EQ(Written(), german ? "4.3.2025 13:02:03" : "3/4/2025 1:02:03 PM");
  // A date at midnight is written without a time part, unlike the same day with 13:02:03 above.
  log->WriteAsDateTime(L"D", day);
  EXPECT_EQ(Written(), german ? "4.3.2025" : "3/4/2025");
  // The smallest 32-bit integer is spelled as a subtraction because 2147483648 does not fit an int
  // before the minus sign is applied.
  log->WriteAsInteger(L"I", -2147483647 - 1);
  EXPECT_EQ(Written(), "-2147483648");
}

TEST(SendTo, DefaultsOfANewSettingsObject) {
  TKwLSendTo s;
  EXPECT_EQ(s.Options(), (TKwLDialogOptions{doScreenshot, doEmail, doWeb, doUpload}));
  // The four options occupy the lowest four bits: 1 + 2 + 4 + 8 = 15.
  EXPECT_EQ(s.Options().ToMask(), 15u);
  EXPECT_EQ(s.UploadURL(), L"");
  EXPECT_EQ(s.UploadFields()->Count(), 0);
  EXPECT_EQ(s.QueueFolder(), L"");
  EXPECT_TRUE(s.EMailOpenBeforeSend());
  EXPECT_TRUE(s.AttachScreenShot());
  EXPECT_TRUE(s.ResolveNames());
  EXPECT_FALSE(s.AttachLog());
  EXPECT_EQ(s.ScreenshotFormat(), sfBitmap);
  EXPECT_EQ(s.EMail(), L"");
  EXPECT_EQ(s.EMailSubject(), L"");
  EXPECT_EQ(s.WWW(), L"");
  EXPECT_EQ(s.AdditionalFiles()->Count(), 0);
  const vcl::String body =
      L"This message contain technical information about program execution error."
      L"\r\n"
      L"Please, press the \"Send\" button in your mailer to send this message to on-line "
      L"product support. If \"Send\" button is disabled, please forward this message to %s. "
      L"Also, you can send this file %s as attachment in your message to us. We will be glad to "
      L"receive this bug report from you in any form. This report does NOT contain any "
      L"CONFIDENTIAL information. You can insert your comment in this message after horisontal "
      L"line below."
      L"\r\n"
      L"--------------------------------------------------------------------------"
      L"\r\n"
      L"PLEASE, INSERT YOUR COMMENT HERE: ";
  EXPECT_EQ(s.EMailBody(), body);
  // The length is checked separately, so that an edit made alike to the default text and to the
  // copy above still fails.
  EXPECT_EQ(body.size(), 613u);
}

TEST(SendTo, AdditionalFilesAreCopied) {
  TKwLSendTo s;
  auto* list = new vcl::TStringList();
  list->Add(L"C:\\a.txt");
  list->Add(L"C:\\a.txt");
  // The list is changed and freed after this call; the settings still hold the two lines from
  // before, which shows that they copy the list and do not keep the pointer.
  s.SetAdditionalFiles(list);
  list->Add(L"C:\\b.txt");
  list->Free();
  ASSERT_EQ(s.AdditionalFiles()->Count(), 2) << "duplicates stay";
  EXPECT_EQ(s.AdditionalFiles()->Get(1), L"C:\\a.txt");
}

// A form root owning one logger named Log1.
TKwLogBase* NewLoggerOnRoot(vcl::TComponent*& root) {
  // The caller gets the root through the reference and frees it; the logger goes with its owner
  // and must not be freed on its own.
  root = vcl::TComponent::New<vcl::TComponent>(nullptr);
  root->SetName(L"Root");
  auto* log = vcl::TComponent::New<TKwLogBase>(root);
  log->SetName(L"Log1");
  return log;
}

// The logger Log1 of the form read back into a new root.
TKwLogBase* ReadBack(const std::string& form, vcl::TComponent*& copy) {
  copy = vcl::TComponent::New<vcl::TComponent>(nullptr);
  vcl::ReadRootComponent(form, copy);
  // Gives null when the form held no Log1 or one of another class, so callers check the result
  // before using it. The caller also frees `copy`.
  return dynamic_cast<TKwLogBase*>(copy->FindComponent(L"Log1"));
}

// A form holding a logger and its settings reads back into equal settings.
TEST(StoredSettings, FormRoundTripKeepsEverySetting) {
  vcl::TComponent* root = nullptr;
  TKwLogBase* log = NewLoggerOnRoot(root);
  // The name is given with .log and turned into app.xml by the next line; that is the name the
  // form stores and the loaded logger must show.
  log->SetLogFile(L"C:\\logs\\app.log");
  log->SetFormatting(kwlfXML);
  TKwLSendTo* s = log->SendTo();
  s->SetEMail(L"alice;CC:bob");
  s->SetEMailSubject(L"Crash \u00e4");
  s->SetEMailBody(L"See %s and %s\r\n--");
  s->SetEMailOpenBeforeSend(false);
  s->SetWWW(L"https://example.org/support");
  s->SetAttachScreenShot(false);
  s->SetScreenshotFormat(sfJpeg);
  s->SetAttachLog(true);
  s->SetResolveNames(false);
  // Most settings here differ from their defaults, so a property that is not stored would come
  // back visibly wrong.
  s->SetOptions({doWeb, doUpload});
  s->AdditionalFiles()->Add(L"C:\\a.txt");
  s->AdditionalFiles()->Add(L"C:\\b.txt");
  s->SetUploadURL(L"https://localhost:8443/submit");
  s->UploadFields()->Add(L"prod=MyApp");
  s->UploadFields()->Add(L"ver=1.2.3");
  s->SetQueueFolder(L"C:\\reports");
  const std::string form = vcl::ComponentToText(root);

  vcl::TComponent* copy = nullptr;
  TKwLogBase* loaded = ReadBack(form, copy);
  ASSERT_NE(loaded, nullptr) << form;
  EXPECT_EQ(loaded->LogFile(), L"C:\\logs\\app.xml");
  EXPECT_EQ(loaded->Formatting(), kwlfXML);
  const TKwLSendTo* t = loaded->SendTo();
  EXPECT_EQ(t->EMail(), s->EMail());
  EXPECT_EQ(t->EMailSubject(), s->EMailSubject());
  EXPECT_EQ(t->EMailBody(), s->EMailBody());
  EXPECT_EQ(t->EMailOpenBeforeSend(), false);
  EXPECT_EQ(t->WWW(), s->WWW());
  EXPECT_EQ(t->AttachScreenShot(), false);
  EXPECT_EQ(t->ScreenshotFormat(), sfJpeg);
  EXPECT_EQ(t->AttachLog(), true);
  EXPECT_EQ(t->ResolveNames(), false);
  EXPECT_EQ(t->Options(), (TKwLDialogOptions{doWeb, doUpload})) << "doUpload has its stored name";
  EXPECT_TRUE(t->AdditionalFiles()->Equals(s->AdditionalFiles()));
  EXPECT_EQ(t->UploadURL(), s->UploadURL());
  EXPECT_TRUE(t->UploadFields()->Equals(s->UploadFields()));
  EXPECT_EQ(t->QueueFolder(), s->QueueFolder());
  // `s` belongs to the logger under this root, so the root can go only after the last comparison
  // with it.
  root->Free();
  copy->Free();
}

// Strings have no stored default: the non-empty default body is stored like any text.
TEST(StoredSettings, DefaultsAreNotWrittenButActiveAlwaysIs) {
  vcl::TComponent* root = nullptr;
  NewLoggerOnRoot(root);
  const std::string form = vcl::ComponentToText(root);
  root->Free();
  EXPECT_NE(form.find("Active = False"), std::string::npos) << form;
  EXPECT_NE(form.find("LogFile = 'kwevents.log'"), std::string::npos) << form;
  EXPECT_NE(form.find("SendTo.EMailBody = "), std::string::npos) << form;
  // The blank after "SendTo.EMail" matters: without it the name would also match SendTo.EMailBody,
  // which is expected in the form.
  for (const char* name :
       {"Formatting", "EMailOpenBeforeSend", "AttachScreenShot", "ScreenshotFormat", "AttachLog",
        "ResolveNames", "Options", "AdditionalFiles", "SendTo.EMail ", "WWW", "UploadURL",
        "UploadFields", "QueueFolder"})
    EXPECT_EQ(form.find(name), std::string::npos) << name << " in\n" << form;
}

TEST(StoredSettings, LoadingAppliesActiveFirstAndXmlRewritesTheLoadedExtension) {
  // The order of the properties in this text is part of the test: Active stands before LogFile,
  // and Formatting comes last.
  const std::string form =
      "object Root: TComponent\r\n"
      "  object Log1: TProbeLog\r\n"
      "    Active = True\r\n"
      "    LogFile = 'C:\\logs\\run.log'\r\n"
      "    SendTo.EMail = 'support@example.org'\r\n"
      "    Formatting = kwlfXML\r\n"
      "  end\r\n"
      "end\r\n";
  auto* root = vcl::TComponent::New<vcl::TComponent>(nullptr);
  vcl::ReadRootComponent(form, root);
  auto* log = dynamic_cast<TProbeLog*>(root->FindComponent(L"Log1"));
  ASSERT_NE(log, nullptr);
  // The first call comes from creating the component, the second from loading "Active = True".
  ASSERT_EQ(log->seen.size(), 2u);
  EXPECT_TRUE(log->seen[1].value);
  EXPECT_EQ(log->seen[1].logFile, L"kwevents.log") << "Active comes before LogFile";
  // LogFile is loaded as run.log, then Formatting, applied after it, rewrites the extension to
  // .xml.
  EXPECT_EQ(log->LogFile(), L"C:\\logs\\run.xml");
  EXPECT_EQ(log->SendTo()->EMail(), L"support@example.org");
  root->Free();
}

// A form written before the "Send report" option existed keeps the options it stored.
TEST(StoredSettings, StoredDialogOptionsLoadAsWritten) {
  const std::string form =
      "object Root: TComponent\r\n"
      "  object Log1: TKwLogBase\r\n"
      "    Active = False\r\n"
      "    SendTo.Options = [doScreenshot, doEmail, doWeb]\r\n"
      "  end\r\n"
      "end\r\n";
  vcl::TOwned<vcl::TComponent> root(vcl::TComponent::New<vcl::TComponent>(nullptr));
  vcl::ReadRootComponent(form, root.get());
  auto* log = dynamic_cast<TKwLogBase*>(root->FindComponent(L"Log1"));
  ASSERT_NE(log, nullptr);
  // doUpload is on by default but missing from the stored set; it must be off after loading, so
  // the stored set replaces the default and is not merged into it.
  EXPECT_EQ(log->SendTo()->Options(), (TKwLDialogOptions{doScreenshot, doEmail, doWeb}));
}

TEST(StoredSettings, ClearedLogFileComesBackAsTheDefault) {
  vcl::TComponent *root = nullptr, *copy = nullptr;
  // Empty strings are left out of the form, as the test of the defaults shows for WWW and
  // UploadURL. The loaded logger therefore keeps the name it got at creation, and a cleared name
  // does not survive a round trip.
  NewLoggerOnRoot(root)->SetLogFile(L"");
  const std::string form = vcl::ComponentToText(root);
  root->Free();
  TKwLogBase* loaded = ReadBack(form, copy);
  ASSERT_NE(loaded, nullptr) << form;
  EXPECT_EQ(loaded->LogFile(), L"kwevents.log");
  copy->Free();
}

}  // namespace
}  // namespace kwlog

// The form text above names TProbeLog as a class, so the form reader must be able to find it by
// that name.
KW_REGISTER_CLASS(kwlog::TProbeLog, kwlog::TKwLogBase)
