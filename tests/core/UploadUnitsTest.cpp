// The upload's pure parts: addresses, the multipart body, the manifest of a stored report
// and the decisions over answers, pauses and Retry-After.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "src/core/Multipart.h"
#include "src/core/ReportManifest.h"
#include "src/core/UploadPolicy.h"
#include "src/core/UploadUrl.h"

namespace kwlog::upload {
namespace {

using vcl::String;

TEST(UploadUrl, HttpAndHttpsAddressesAreTakenApart) {
  const struct {
    const wchar_t* text;
    bool secure;
    const wchar_t* host;
    int port;
    const wchar_t* target;
  } cases[] = {
      {L"http://localhost/submit", false, L"localhost", 80, L"/submit"},
      {L"https://127.0.0.1", true, L"127.0.0.1", 443, L"/"},
      {L"HTTPS://Localhost:8443/a/b?prod=x&v=1", true, L"Localhost", 8443, L"/a/b?prod=x&v=1"},
      {L"http://localhost:1?q", false, L"localhost", 1, L"/?q"},
      {L"http://[::1]:65535/up", false, L"::1", 65535, L"/up"},
      {L"https://host/path#fragment", true, L"host", 443, L"/path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vcl::ToUtf8(c.text));
    const TUploadUrl url = ParseUploadUrl(c.text);
    EXPECT_EQ(url.Secure, c.secure);
    EXPECT_EQ(url.Host, c.host);
    EXPECT_EQ(url.Port, c.port);
    EXPECT_EQ(url.Target, c.target);
  }
}

TEST(UploadUrl, AnythingElseIsRefusedNamingTheAddress) {
  const wchar_t* refused[] = {L"",
                              L"ftp://localhost/",
                              L"file:///C:/reports",
                              L"mailto:support@example.org",
                              L"localhost/submit",
                              L"http://",
                              L"http:///path",
                              L"http://host:0/",
                              L"http://host:65536/",
                              L"http://host:8o/",
                              L"http://ho st/",
                              L"http://host/\r\nX-Injected: 1",
                              L"http://[::1/"};
  for (const wchar_t* text : refused) {
    SCOPED_TRACE(vcl::ToUtf8(text));
    try {
      ParseUploadUrl(text);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message().rfind(L"UploadURL '" + vcl::ShownText(text) + L"'", 0), 0u)
          << vcl::ToUtf8(e.Message());
    }
  }
}

// A password in the address stays out of the message.
TEST(UploadUrl, UserInformationIsRefusedWithoutShowingIt) {
  try {
    ParseUploadUrl(L"http://localhost:secret@localhost/submit");
    FAIL() << "accepted";
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(),
              L"UploadURL 'http://***@localhost/submit' is not an http or https address: "
              L"user information is not allowed");
  }
}

TEST(Multipart, FieldsAndFilesInTheFormServersTake) {
  TMultipartBody body("XyZ");
  body.AddField(L"prod", L"MyApp \u00e4");
  body.AddFile(L"upload_file_minidump", L"app.dmp", std::string("MDMP\0\r\n", 7));
  EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=XyZ");
  EXPECT_EQ(body.Finish(),
            "--XyZ\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nMyApp \xc3\xa4\r\n"
            "--XyZ\r\nContent-Disposition: form-data; name=\"upload_file_minidump\"; "
            "filename=\"app.dmp\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                std::string("MDMP\0\r\n", 7) + "\r\n--XyZ--\r\n");
}

TEST(Multipart, QuotesAndLineBreaksInNamesCannotOpenAHeader) {
  EXPECT_EQ(QuotedPartName(L"a\"b\r\nContent-Type: x"), "\"a%22b%0D%0AContent-Type: x\"");
  EXPECT_EQ(QuotedPartName(L"d\u00e9j\u00e0.log"), "\"d\xc3\xa9j\xc3\xa0.log\"");
}

TEST(Multipart, APartHoldingTheBoundaryIsRefused) {
  TMultipartBody body("--cut--");
  EXPECT_THROW(body.AddFile(L"log", L"a.log", "text --cut-- more"), vcl::EConvertError);
  EXPECT_THROW(body.AddField(L"comments", L"--cut--"), vcl::EConvertError);
}

TEST(Manifest, EveryTextSurvivesARoundTrip) {
  TManifest m;
  m.Guid = L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  m.Signature = L"EAccessViolation|app.exe+1F2|app.exe+300";
  m.Count = 3;
  m.Fields = {{L"prod", L"MyApp"},
              {L"comments", L"line 1\r\nline 2\\n = not an escape"},
              {L"odd=name\\", L"\u00e4\u20ac"},
              {L"email", L""}};
  m.Files = {{L"upload_file_minidump", L"app-20250101.dmp"}, {L"log", L"a=b\\c.log"}};
  const std::string text = EncodeManifest(m);
  EXPECT_EQ(text.find('\r'), std::string::npos) << "one line per entry";
  EXPECT_EQ(DecodeManifest(text), m);
}

TEST(Manifest, TextThatIsNoManifestIsRefused) {
  const std::string header = "kwlog-report 1\n";
  const char* bad[] = {"",
                       "kwlog-report 2\nguid=x\n",
                       "guid=x\n",
                       "kwlog-report 1\n",
                       "kwlog-report 1\nguid=x\ncount=0\n",
                       "kwlog-report 1\nguid=x\ncount=x\n",
                       "kwlog-report 1\nguid=x\nwhat=1\n",
                       "kwlog-report 1\nguid=x\nnoequals\n",
                       "kwlog-report 1\nguid=x\nsignature=cut\\",
                       "kwlog-report 1\nguid=x\ncount=2"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DecodeManifest(text), vcl::EConvertError);
  }
  EXPECT_EQ(DecodeManifest(header + "guid=g\n").Count, 1);
}

TEST(UploadPolicy, WhatEachAnswerMeansForTheReport) {
  const struct {
    int status;
    TUploadVerdict verdict;
  } cases[] = {{200, TUploadVerdict::Sent},     {201, TUploadVerdict::Sent},
               {299, TUploadVerdict::Sent},     {400, TUploadVerdict::Rejected},
               {404, TUploadVerdict::Rejected}, {413, TUploadVerdict::Rejected},
               {429, TUploadVerdict::Retry},    {499, TUploadVerdict::Rejected},
               {500, TUploadVerdict::Retry},    {503, TUploadVerdict::Retry},
               {0, TUploadVerdict::Retry},      {302, TUploadVerdict::Retry},
               {100, TUploadVerdict::Retry}};
  for (const auto& c : cases) EXPECT_EQ(VerdictOf(c.status), c.verdict) << c.status;
}

TEST(UploadPolicy, PausesDoubleUpToAnHourAndHonourRetryAfter) {
  const TRetryPauses pauses;
  const std::int64_t minute = 60'000, hour = 3'600'000;
  const struct {
    int failures;
    std::optional<std::int64_t> retryAfter;
    std::int64_t pause;
  } cases[] = {
      {1, {}, minute},     {2, {}, 2 * minute}, {3, {}, 4 * minute}, {6, {}, 32 * minute},
      {7, {}, hour},       {40, {}, hour},      {1, 2000, minute},   {1, 5 * minute, 5 * minute},
      {7, 2 * hour, hour}, {2, 0, 2 * minute}};
  for (const auto& c : cases)
    EXPECT_EQ(RetryPauseMs(c.failures, c.retryAfter, pauses), c.pause) << c.failures;
  EXPECT_EQ(RetryPauseMs(1, 2000, TRetryPauses{100, 800}), 800) << "capped by the longest";
  EXPECT_EQ(RetryPauseMs(1, 2000, TRetryPauses{100, 10'000}), 2000);
}

TEST(UploadPolicy, RetryAfterAsSecondsOrAsAnHttpDate) {
  // 1994-11-06 08:49:37 UTC
  const std::int64_t at = 784111777LL * 1000;
  const struct {
    const wchar_t* header;
    std::optional<std::int64_t> ms;
  } cases[] = {{L"2", 2000},
               {L" 120 ", 120000},
               {L"0", 0},
               {L"Sun, 06 Nov 1994 08:49:37 GMT", 0},
               {L"Sun, 06 Nov 1994 08:50:07 GMT", 30000},
               {L"Sat, 05 Nov 1994 08:49:37 GMT", 0},
               {L"", std::nullopt},
               {L"-5", std::nullopt},
               {L"soon", std::nullopt},
               {L"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
               {L"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(RetryAfterMs(c.header, at), c.ms) << vcl::ToUtf8(c.header);
}

}  // namespace
}  // namespace kwlog::upload
