// Without arguments: prints the run-time addresses of three functions, the source line of
// each and the module's code base, for the test that resolves them through the sample's map
// file.
// With "report HOW LOGFILE [--no-map]": raises at the end of a three-deep call chain (HOW:
// code, null, divide, overflow, or dll for an exception raised in a library) and hands the
// exception to an exception logger that writes its source line and call stack to LOGFILE (in
// XML when its extension is .xml), without the sample's map file when --no-map is given. Prints the
// chain's source lines, or for dll the library's name and the raise address's offset from its code
// section. After an overflow it raises by code and reports once more, to show that it goes on.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/forms/Application.h"
#include "src/exceptions/KwMapFile.h"
#include "src/exceptions/LogError.h"
#include "tests/exceptions/mapfile/sample/chain.h"
#include "tests/exceptions/mapfile/sample/domain.h"

extern "C" __declspec(dllimport) void SampleDllRaise(kwlog::vcl::EConvertError* Out);

namespace {

using namespace kwlog;

const int kMainHelperLine = __LINE__ + 1;
[[gnu::noinline, gnu::noclone]] int MainHelper(int Value) { return Value * 7 + 1; }

void PrintFunction(const char* Name, const void* Address, int Line) {
  std::printf("%s %llX %d\n", Name,
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(Address)), Line);
}

int PrintFunctions(int argc) {
  PrintFunction("MainHelper", reinterpret_cast<const void*>(&MainHelper), kMainHelperLine);
  PrintFunction("DomainArea", reinterpret_cast<const void*>(&DomainArea), kDomainAreaLine);
  PrintFunction("Scale", reinterpret_cast<const void*>(&sample::Scale), kScaleLine);
  std::printf("base %llX\n", static_cast<unsigned long long>(CodeBaseOfModule()));
  return MainHelper(argc) + DomainArea(argc, 2) + sample::Scale(argc) > 0 ? 0 : 1;
}

void Report(vcl::Exception& E) { vcl::Application->OnException()(vcl::Application, &E); }

void RaiseAndReport(TChainRaise How) {
  try {
    ChainOuter(How);
  } catch (vcl::Exception& e) {
    Report(e);
  }
}

// The library hands its exception on; thrown again here with its raise address and stack.
void RaiseInLibraryAndReport() {
  vcl::EConvertError handed(L"");
  SampleDllRaise(&handed);
  HMODULE library = GetModuleHandleW(L"sampledll.dll");
  std::printf("dll sampledll.dll %08X\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handed.RaiseAddress()) -
                                    CodeBaseOfModule(library)));
  handed.FixRaiseAddress(handed.RaiseAddress());
  try {
    throw handed;
  } catch (vcl::Exception& e) {
    Report(e);
  }
}

int WriteReports(const char* How, const char* LogFile, bool NoMap) {
  vcl::TOwned<TKwExceptionLog> log(vcl::TComponent::New<TKwExceptionLog>(nullptr));
  const vcl::String logFile(LogFile, LogFile + std::strlen(LogFile));
  if (vcl::SameText(vcl::ExtractFileExt(logFile), L".xml")) log->SetFormatting(kwlfXML);
  log->SetLogFile(logFile);
  log->SetFormats({lfSourceLine, lfCallStack});
  log->SetErrorDialog(edNone);
  if (NoMap) log->MapFile()->SetMapFileName(L"");
  log->SetActive(true);
  std::printf("lines %d %d %d %d %d\n", kChainRaiseLine[0], kChainRaiseLine[1], kChainRaiseLine[2],
              kChainMiddleCallLine, kChainOuterCallLine);
  const std::string how = How;
  if (how == "code") RaiseAndReport(TChainRaise::Code);
  if (how == "null") RaiseAndReport(TChainRaise::NullWrite);
  if (how == "divide") RaiseAndReport(TChainRaise::DivisionByZero);
  if (how == "overflow") {
    RaiseAndReport(TChainRaise::StackOverflow);
    RaiseAndReport(TChainRaise::Code);
  }
  if (how == "dll") RaiseInLibraryAndReport();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "report") == 0)
    return WriteReports(argv[2], argv[3], argc > 4 && std::strcmp(argv[4], "--no-map") == 0);
  return PrintFunctions(argc);
}
