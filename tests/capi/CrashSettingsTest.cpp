// A crash config read field by field (each wrong field named with what it should be) and
// turned into an exception logger's properties, the upload's server among them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "src/capi/CallStatus.h"
#include "src/capi/CrashReporter.h"
#include "src/capi/CrashSettings.h"
#include "src/exceptions/CrashCapture.h"

namespace {

using kwlog::capi::ReadCrashConfig;
using kwlog::capi::TCrashSettings;

kwlog_crash_config ValidConfig() {
  kwlog_crash_config config{};
  config.size = sizeof config;
  config.log_path = "crash.log";
  return config;
}

struct TConfigCase {
  const char* Name;
  std::function<void(kwlog_crash_config&)> Change;
  int Status;
  std::string Message;
};

const std::string Ours = std::to_string(sizeof(kwlog_crash_config));

std::function<void(kwlog_crash_config&)> UploadWithTheErrorDialog(const char* Url) {
  return [Url](kwlog_crash_config& c) {
    c.dialog = 2;
    c.upload_url = Url;
  };
}

const TConfigCase ConfigCases[] = {
    {"size_zero", [](auto& c) { c.size = 0; }, KWLOG_ERROR_ARGUMENT,
     "config->size is 0; set it to sizeof(kwlog_crash_config)"},
    {"size_small", [](auto& c) { c.size = 16; }, KWLOG_ERROR_ARGUMENT,
     "config->size is 16, smaller than the kwlog_crash_config of this KwLogC.dll (" + Ours +
         " bytes)"},
    {"size_large", [](auto& c) { c.size += 4; }, KWLOG_ERROR_ARGUMENT,
     "config->size is " + std::to_string(sizeof(kwlog_crash_config) + 4) +
         ", larger than the kwlog_crash_config of this KwLogC.dll (" + Ours +
         " bytes): the header is newer than the DLL"},
    {"log_path_null", [](auto& c) { c.log_path = nullptr; }, KWLOG_ERROR_ARGUMENT,
     "config->log_path is NULL"},
    {"log_path_empty", [](auto& c) { c.log_path = ""; }, KWLOG_ERROR_ARGUMENT,
     "config->log_path is empty"},
    {"log_path_not_utf8", [](auto& c) { c.log_path = "a\xC3"; }, KWLOG_ERROR_ENCODING,
     "config->log_path is not valid UTF-8 (the text ends inside a multi-byte sequence)"},
    {"format", [](auto& c) { c.format = 2; }, KWLOG_ERROR_ARGUMENT,
     "config->format is 2, not KWLOG_TEXT (0) or KWLOG_XML (1)"},
    {"sections", [](auto& c) { c.sections = 0x80000001u; }, KWLOG_ERROR_ARGUMENT,
     "config->sections has bits 0x80000000 outside the 16 report sections (bits 0 to 15)"},
    {"map_file_not_utf8", [](auto& c) { c.map_file = "\x80.map"; }, KWLOG_ERROR_ENCODING,
     "config->map_file is not valid UTF-8 (byte 0x80 at offset 0)"},
    {"search_path_not_utf8", [](auto& c) { c.map_search_path = "C:\\\xE0\x80"; },
     KWLOG_ERROR_ENCODING, "config->map_search_path is not valid UTF-8 (byte 0x80 at offset 4)"},
    {"minidump", [](auto& c) { c.minidump = 3; }, KWLOG_ERROR_ARGUMENT,
     "config->minidump is 3, not 0 (none), 1 (normal) or 2 (with data)"},
    {"dialog", [](auto& c) { c.dialog = -1; }, KWLOG_ERROR_ARGUMENT,
     "config->dialog is -1, not 0 (none), 1 (standard) or 2 (the error dialog)"},
    {"upload_url_not_utf8", [](auto& c) { c.upload_url = "https://localhost\xFF/"; },
     KWLOG_ERROR_ENCODING, "config->upload_url is not valid UTF-8 (byte 0xFF at offset 17)"},
    {"upload_url_without_the_error_dialog", [](auto& c) { c.upload_url = "https://localhost/"; },
     KWLOG_ERROR_ARGUMENT,
     "config->upload_url needs dialog 2 (the error dialog): a report is uploaded only once the "
     "user has agreed to it there"},
    {"upload_url_other_scheme", UploadWithTheErrorDialog("ftp://localhost/"), KWLOG_ERROR_ARGUMENT,
     "config->upload_url: UploadURL 'ftp://localhost/' is not an http or https address: the "
     "scheme must be http or https"},
    {"upload_url_user_information", UploadWithTheErrorDialog("https://localhost:secret@localhost/"),
     KWLOG_ERROR_ARGUMENT,
     "config->upload_url: UploadURL 'https://***@localhost/' is not an http or https address: "
     "user information is not allowed"},
};

class CrashConfig : public ::testing::TestWithParam<TConfigCase> {};

TEST_P(CrashConfig, NamesTheWrongField) {
  kwlog_crash_config config = ValidConfig();
  GetParam().Change(config);
  try {
    ReadCrashConfig(&config);
    FAIL() << "accepted";
  } catch (const kwlog::capi::ECApiError& e) {
    EXPECT_EQ(e.Status(), GetParam().Status);
    EXPECT_EQ(std::string(e.what()), GetParam().Message);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, CrashConfig, ::testing::ValuesIn(ConfigCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CrashConfigRead, RefusesNoConfig) {
  EXPECT_THROW(ReadCrashConfig(nullptr), kwlog::capi::ECApiError);
}

void ReportTo(const char*, void*) {}

TEST(CrashConfigRead, TurnsEveryFieldIntoTheSuitesValue) {
  kwlog_crash_config config = ValidConfig();
  int user = 0;
  config.log_path = "logs\\\xC3\xA4.xml";
  config.format = KWLOG_XML;
  config.sections = 1u << kwlog::lfDate | 1u << kwlog::lfCallStack;
  config.map_file = "host.map";
  config.minidump = 2;
  config.catch_all = -7;
  config.dialog = 2;
  config.on_report = &ReportTo;
  config.user = &user;
  const TCrashSettings s = ReadCrashConfig(&config);
  EXPECT_EQ(s.LogPath, L"logs\\\u00E4.xml");
  EXPECT_EQ(s.Format, kwlog::kwlfXML);
  EXPECT_EQ(s.Sections, (kwlog::TKwLFormats{kwlog::lfDate, kwlog::lfCallStack}));
  EXPECT_EQ(s.MapFile, std::optional<std::wstring>(L"host.map"));
  EXPECT_FALSE(s.MapSearchPath.has_value());
  EXPECT_EQ(s.MiniDump, kwlog::mdWithData);
  EXPECT_TRUE(s.CatchAll);
  EXPECT_EQ(s.Dialog, kwlog::edExtended);
  EXPECT_FALSE(s.UploadUrl.has_value());
  EXPECT_EQ(s.OnReport, &ReportTo);
  EXPECT_EQ(s.User, &user);
}

TEST(CrashConfigRead, NoSectionsMeansTheLoggersDefaultSet) {
  const kwlog_crash_config config = ValidConfig();
  EXPECT_EQ(ReadCrashConfig(&config).Sections.ToMask(), kwlog::KwDefaultFormatsMask);
}

using TLog = kwlog::vcl::TOwned<kwlog::TKwExceptionLog>;

TLog NewLog() { return TLog(kwlog::vcl::TComponent::New<kwlog::TKwExceptionLog>(nullptr)); }

TEST(ExceptionLogSetup, GivesTheLoggerTheSettings) {
  kwlog_crash_config config = ValidConfig();
  config.log_path = "reports.txt";
  config.format = KWLOG_XML;
  config.sections = 1u << kwlog::lfMessage;
  config.map_file = "C:\\maps\\host.map";
  config.map_search_path = "maps;C:\\more maps";
  config.minidump = 1;
  config.catch_all = 1;
  config.dialog = 1;
  config.on_report = &ReportTo;
  TLog log = NewLog();
  kwlog::capi::ConfigureExceptionLog(*log, ReadCrashConfig(&config));
  EXPECT_EQ(log->LogFile(), L"reports.txt");  // the format does not rename it
  EXPECT_EQ(log->Formatting(), kwlog::kwlfXML);
  EXPECT_EQ(log->Formats(), kwlog::TKwLFormats{kwlog::lfMessage});
  EXPECT_EQ(log->MapFile()->MapFileName(), L"C:\\maps\\host.map");
  EXPECT_EQ(log->MapFileSearchPath(), L"maps;C:\\more maps");
  EXPECT_EQ(log->MiniDump(), kwlog::mdNormal);
  EXPECT_TRUE(log->CatchAll());
  EXPECT_EQ(log->ErrorDialog(), kwlog::edStandard);
  EXPECT_TRUE(log->OnSaveException().Assigned());
  EXPECT_TRUE(log->Active());
  EXPECT_TRUE(kwlog::crashcapture::Joined(log.get()));
}

TEST(ExceptionLogSetup, WithoutCallbackOrMapKeepsTheLoggersOwn) {
  const kwlog_crash_config config = ValidConfig();
  TLog log = NewLog();
  const std::wstring exeMap = log->MapFile()->MapFileName();
  kwlog::capi::ConfigureExceptionLog(*log, ReadCrashConfig(&config));
  EXPECT_EQ(log->MapFile()->MapFileName(), exeMap);
  EXPECT_FALSE(log->OnSaveException().Assigned());
  EXPECT_EQ(log->ErrorDialog(), kwlog::edNone);
  EXPECT_EQ(log->MapFileSearchPath(), L"");
  EXPECT_EQ(log->MiniDump(), kwlog::mdNone);
  EXPECT_FALSE(log->CatchAll()) << "catch_all 0 leaves only the message loop's reports";
  EXPECT_FALSE(kwlog::crashcapture::Joined(log.get()));
}

// The server goes to the logger as its upload address, with the dialog that asks the user.
TEST(ExceptionLogSetup, PointsSendReportAtTheUploadServer) {
  kwlog_crash_config config = ValidConfig();
  config.dialog = 2;
  config.upload_url = "https://localhost:8443/submit";
  TLog log = NewLog();
  kwlog::capi::ConfigureExceptionLog(*log, ReadCrashConfig(&config));
  EXPECT_EQ(log->SendTo()->UploadURL(), L"https://localhost:8443/submit");
  EXPECT_TRUE(log->SendTo()->Options().Contains(kwlog::doUpload));
  EXPECT_EQ(log->ErrorDialog(), kwlog::edExtended);
}

}  // namespace
