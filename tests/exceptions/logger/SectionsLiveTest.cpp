/*
 * Runs the section getters of a real log component against the machine the tests run on. Since the
 * values are not known beforehand, most texts are matched against a pattern for their shape, and
 * exact strings are used where the test can find or set up the values itself. The parameterised
 * cases run once for each formatting, with a separator line expected in plain text and none in
 * XML.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "platform/forms/Screen.h"
#include "tests/exceptions/logger/LoggerTestSupport.h"

namespace kwlog {
namespace {

using vcl::String;

class LiveSections : public ::testing::TestWithParam<TKwLogFormatting> {
 protected:
  void SetUp() override {
    log.reset(vcl::TComponent::New<TKwExceptionLog>(nullptr));
    log->SetFormatting(GetParam());
    // Spliced into the patterns as it stands, which works because the equals sign has no special
    // meaning in a regular expression.
    separator = GetParam() == kwlfText ? L"======\r\n" : L"";
  }
  void ExpectShape(const String& text, const String& body) {
    // The whole text has to match, so stray text before or after a section fails too.
    EXPECT_TRUE(std::regex_match(text, std::wregex(separator + body))) << vcl::ToUtf8(text);
  }
  vcl::TOwned<TKwExceptionLog> log;
  String separator;
};

TEST_P(LiveSections, ComputerAndUser) {
  wchar_t name[16] = {};
  // Room for a NetBIOS name of 15 characters and its terminator.
  DWORD size = 16;
  GetComputerNameW(name, &size);
  ExpectShape(log->GetComputerInfo(), L"Computer: " + String(name) + L"\r\nUser Name: [^\r\n]+");
}

TEST_P(LiveSections, MemoryFigures) {
  ExpectShape(log->GetMemoryInfo(),
              L"Total pagefile: \\d+ Kb\r\nAvailable pagefile: \\d+ Kb\r\n"
              L"Total virtual memory: \\d+ Kb\r\nAvailable virtual memory: \\d+ Kb\r\n"
              L"Total memory: [1-9]\\d* Kb\r\nAvailable memory: \\d+ Kb\r\n"
              L"Memory in use: \\d{1,3}%");
}

TEST_P(LiveSections, OperatingSystem) {
  // The name is optional because a version without one reports the build alone, and that number
  // may be negative.
  ExpectShape(log->GetOSInfo(), L"(Microsoft Win[^\r\n(]+)?\\(build -?\\d+\\)");
}

TEST_P(LiveSections, ProcessorFamily) {
  ExpectShape(log->GetCPUInfo(false), L"(80386|80486|Pentium|Pentium Pro|\\d+)");
}

TEST_P(LiveSections, VideoAdapters) {
  // The tests run on an X display, so there is always an adapter to report.
  String text = log->GetVideoCardInfo();
  ASSERT_FALSE(text.empty());
  ExpectShape(text, L"Device: [^\r\n]*  Name: [^\r\n]*(\r\nDevice: [^\r\n]*  Name: [^\r\n]*)*");
}

TEST_P(LiveSections, ApplicationWithoutParameters) {
  EXPECT_EQ(log->GetApplicationDetails(),
            separator + L"EXE file name: " + vcl::Application->ExeName() +
                L"\r\nApplication Title:" + vcl::Application->Title());
}

TEST_P(LiveSections, ActiveFormAndControl) {
  vcl::TOwned<vcl::TForm> form(vcl::TCustomForm::CreateNew<vcl::TForm>(nullptr));
  form->SetName(L"Form1");
  form->SetCaption(L"Live form");
  auto* edit = vcl::TComponent::New<vcl::TEdit>(form.get());
  edit->SetName(L"Edit1");
  edit->SetParent(form.get());
  form->Show();
  edit->SetFocus();
  // Focus changes arrive as window messages, so they must be pumped before the screen knows the
  // active control.
  kwtest::PumpUntil([] { return vcl::Screen->ActiveControl() != nullptr; });
  EXPECT_EQ(log->GetActiveControlDetails(),
            separator + L"Active Form: Form1, Live form\r\nActive Control: Edit1");
  // Destroying the form takes its edit along; once no form is active the section is empty, without
  // even a separator.
  form.reset();
  kwtest::PumpUntil([] { return vcl::Screen->ActiveForm() == nullptr; });
  EXPECT_EQ(log->GetActiveControlDetails(), L"");
}

TEST_P(LiveSections, SourceLocationNeedsAnAnalysis) { EXPECT_EQ(log->GetFormattedSource(), L""); }

INSTANTIATE_TEST_SUITE_P(BothFormattings, LiveSections, ::testing::Values(kwlfText, kwlfXML));

TEST(ClockRate, MeasuresAndRestoresPriorities) {
  vcl::TOwned<TKwExceptionLog> log(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  log->SetFormatting(kwlfXML);
  // Both priorities are moved off their defaults first; otherwise a measurement that reset them to
  // normal would pass as restoring them.
  SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  String mhz = log->GetCPUInfo(true);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD{BELOW_NORMAL_PRIORITY_CLASS});
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
  // The first digit must not be zero, so a failed measurement of 0 is caught; either decimal sign
  // is accepted.
  EXPECT_TRUE(std::regex_match(mhz, std::wregex(L"[1-9]\\d*([.,]\\d+)?"))) << vcl::ToUtf8(mhz);
  log->SetFormatting(kwlfText);
  EXPECT_EQ(log->GetCPUInfo(true).substr(0, 8), L"======\r\n");
  // Priorities belong to the process and thread, so later tests would inherit the lowered ones.
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
}  // namespace kwlog
