// End to end: the sample executable's map file, written at build time, resolves addresses
// of the running sample through kwmapresolve; and the tool's exit codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/rtl/Strings.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace {

// Runs a command line and collects what it writes to its standard output.
kwtest::TRunResult RunCommand(const std::wstring& commandLine) {
  kwtest::TRunResult run = kwtest::RunProcess(commandLine);
  EXPECT_TRUE(run.Started) << kwlog::vcl::ToUtf8(commandLine);
  return run;
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

std::wstring Tool() { return Quoted(kwtest::WinPath(KW_RESOLVE_EXE)); }

std::wstring Hex(unsigned long long value) { return kwlog::vcl::IntToHex(value, 1); }

struct TFunction {
  unsigned long long Address = 0;
  int Line = 0;
};

std::map<std::string, TFunction> RunSample(unsigned long long& base) {
  kwtest::TRunResult run = RunCommand(Quoted(kwtest::WinPath(KW_SAMPLE_EXE)));
  EXPECT_EQ(run.ExitCode, 0u);
  std::map<std::string, TFunction> functions;
  std::istringstream in(run.Output);
  std::string name;
  while (in >> name) {
    if (name == "base") {
      in >> std::hex >> base >> std::dec;
    } else {
      TFunction& f = functions[name];
      in >> std::hex >> f.Address >> std::dec >> f.Line;
    }
  }
  return functions;
}

TEST(MapResolve, NamesUnitProcedureAndLineOfTheRunningSample) {
  unsigned long long base = 0;
  std::map<std::string, TFunction> functions = RunSample(base);
  ASSERT_NE(base, 0u);
  struct {
    const char* Key;
    const char* Unit;
    const char* Procedure;
  } expected[] = {{"MainHelper", "main", "(anonymous namespace)::MainHelper(int)"},
                  {"DomainArea", "domain", "DomainArea(int, int)"},
                  {"Scale", "domain", "sample::Scale(int)"}};
  std::wstring map = Quoted(kwtest::WinPath(KW_SAMPLE_MAP));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.Key);
    const TFunction& f = functions[e.Key];
    ASSERT_NE(f.Address, 0u);
    unsigned long long inside = f.Address + 1;
    kwtest::TRunResult run =
        RunCommand(Tool() + L" " + map + L" 0x" + Hex(inside) + L" --base " + Hex(base));
    EXPECT_EQ(run.ExitCode, 0u);
    std::string offset = kwlog::vcl::ToUtf8(kwlog::vcl::IntToHex((inside - base) & 0xFFFFFFFF, 8));
    EXPECT_EQ(run.Output, std::string("Unit: ") + e.Unit + "\r\nProcedure: " + e.Procedure +
                              "\r\nLine No: " + std::to_string(f.Line) + "\r\nAddress: " + offset +
                              "\r\n");
  }
}

// The offset printed is ADDRESS - base; a zero address is analysed like any other.
TEST(MapResolve, OffsetFromTheDefaultOrGivenBase) {
  struct {
    const wchar_t* Arguments;
    const char* Address;
  } cases[] = {{L"401000", "00000000"},
               {L"0x401010", "00000010"},
               {L"0 --base 0", "00000000"},
               {L"0X0 --base 10", "FFFFFFF0"}};
  for (const auto& c : cases) {
    kwtest::TRunResult run =
        RunCommand(Tool() + L" " + Quoted(kwtest::WinPath(KW_SAMPLE_MAP)) + L" " + c.Arguments);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_NE(run.Output.find(std::string("\nAddress: ") + c.Address + "\r\n"), std::string::npos)
        << run.Output;
  }
}

TEST(MapResolve, ExitCodesForBadArgumentsAndMapFiles) {
  std::wstring missing = kwtest::ScratchDir(L"resolvemissing") + L"none.map";
  std::wstring locked = kwtest::ScratchDir(L"resolvelocked") + L"locked.map";
  kwtest::WriteFileBytes(locked, "Detailed map of segments\r\n");
  HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct {
    std::wstring Arguments;
    DWORD ExitCode;
  } cases[] = {{L"", 2},
               {Quoted(missing), 2},
               {Quoted(missing) + L" 12 --base", 2},
               {Quoted(missing) + L" 12G", 2},
               {Quoted(missing) + L" 12 --bsae 10", 2},
               {Quoted(missing) + L" 12 --base 0xZZ", 2},
               {Quoted(missing) + L" 0x12", 1},
               {Quoted(locked) + L" 12", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(c.Arguments));
    kwtest::TRunResult run = RunCommand(Tool() + L" " + c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, "") << "nothing on standard output";
  }
  CloseHandle(holder);
}

}  // namespace
