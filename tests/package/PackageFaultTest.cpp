// Faults and raises inside the package DLL, reported by the package's exception logger in
// a host linked against the DLLs: the address lies in the package and the package's map
// file names the source line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "platform/forms/Application.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/Numbers.h"
#include "src/exceptions/LogError.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

using vcl::String;

// The line of a source file that holds Text (1-based), the first after the line that holds
// After when After is given.
int SourceLineOf(const std::string& file, const std::string& text, const std::string& after = "") {
  std::istringstream in(kwtest::ReadFileBytes(kwtest::SourcePath(file)));
  std::string line;
  bool past = after.empty();
  for (int number = 1; std::getline(in, line); ++number) {
    if (past && line.find(text) != std::string::npos) return number;
    past = past || line.find(after) != std::string::npos;
  }
  ADD_FAILURE() << text << " not found in " << file;
  return 0;
}

// The map file written beside a module.
std::wstring MapFileOf(HMODULE module) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return vcl::ChangeFileExt(String(path, n), L".map");
}

struct TCase {
  const char* Name;
  std::function<void()> Action;
  const wchar_t* ClassName;
  const char* File;
  const char* Unit;
  const char* Statement;
  const wchar_t* MessagePart;
};

// What an active logger of the package, reading the package's map file, writes for the
// exception that Action raises; Address gets the exception's address.
String ReportOf(const std::wstring& tag, const std::function<void()>& action, void*& address) {
  HMODULE package = GetModuleHandleW(L"KwLogRun270.dll");
  vcl::TOwned<TKwExceptionLog> log(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  std::wstring file = kwtest::ScratchDir(tag) + L"errors.log";
  log->SetLogFile(file);
  log->SetErrorDialog(edNone);
  log->SetFormats(log->Formats() + TKwLFormats{lfExceptionClassName, lfSourceLine});
  log->MapFile()->SetMapFileName(MapFileOf(package));
  log->MapFile()->SetMapFileBase(CodeBaseOfModule(package));
  log->SetActive(true);
  try {
    action();
  } catch (vcl::Exception& e) {
    address = e.RaiseAddress();
    vcl::Application->OnException()(vcl::Application, &e);
  }
  std::string bytes = kwtest::ReadFileBytes(file);
  return String(bytes.begin(), bytes.end());
}

class PackageFault : public ::testing::TestWithParam<TCase> {};

TEST_P(PackageFault, IsReportedWithItsAddressInThePackageAndItsSourceLine) {
  const TCase& c = GetParam();
  void* address = nullptr;
  String text = ReportOf(String(c.Name, c.Name + strlen(c.Name)), c.Action, address);
  EXPECT_EQ(vcl::ModuleOfAddress(address), GetModuleHandleW(L"KwLogRun270.dll"));
  int line = SourceLineOf(c.File, c.Statement);
  EXPECT_NE(text.find(L"Classname: " + String(c.ClassName)), String::npos) << vcl::ToUtf8(text);
  EXPECT_NE(text.find(c.MessagePart), String::npos);
  EXPECT_NE(text.find(vcl::Format(L"%p", {address}).substr(2)), String::npos);
  EXPECT_NE(text.find(L"Unit: " + String(c.Unit, c.Unit + strlen(c.Unit)) + L"\r\n"), String::npos)
      << vcl::ToUtf8(text);
  EXPECT_NE(text.find(L"Line No: " + vcl::IntToStr(line)), String::npos) << vcl::ToUtf8(text);
}

// The platform DLL raises the conversion error: the logger reads the package's map, which
// knows nothing of it, so the source line comes from the platform's own map beside it.
TEST(PackageFaultElsewhere, RaisedInAnotherModuleIsNamedFromThatModulesMap) {
  void* address = nullptr;
  String text = ReportOf(
      L"elsewhere", [] { vcl::StrToInt(L"forty-two"); }, address);
  EXPECT_EQ(vcl::ModuleOfAddress(address), GetModuleHandleW(L"KwPlatform.dll"));
  EXPECT_NE(text.find(L"Classname: EConvertError"), String::npos) << vcl::ToUtf8(text);
  const int line = SourceLineOf("platform/rtl/Numbers.cpp", "throw EConvertError",
                                "int StrToInt(const String& text) {");
  EXPECT_NE(text.find(L"\r\nUnit: Numbers\r\nProcedure: kwlog::vcl::StrToInt("), String::npos)
      << vcl::ToUtf8(text);
  EXPECT_NE(text.find(L"\r\nLine No: " + vcl::IntToStr(line)), String::npos) << vcl::ToUtf8(text);
}

// Called through a pointer that is null, as a logger looked up and not found would be: the
// setter's store writes next to address 0.
TKwLogBase* volatile gMissingLogger = nullptr;

const TCase kCases[] = {
    {"NullWrite", [] { gMissingLogger->TKwLogBase::SetActive(true); }, L"EAccessViolation",
     "src/core/LogBase.cpp", "LogBase", "FActive = Value;", L"Write of address"},
    {"CodeRaise",
     [] {
       vcl::TOwned<TKwExceptionLog> other(vcl::TComponent::New<TKwExceptionLog>(nullptr));
       other->SetSendTo(nullptr);
     },
     L"EInvalidOperation", "src/core/LogBase.cpp", "LogBase", "throw vcl::EInvalidOperation",
     L"Message: "},
};

INSTANTIATE_TEST_SUITE_P(InTheDll, PackageFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kwlog
