// End to end: the sample executable's map file, written at build time, resolves addresses
// of the running sample through kwmapresolve, and the call stacks of the sample's exception
// reports, written with the map file or resolved by the tool afterwards; the tool's exit codes
// and messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Where the sample's code section lies when the loader puts the sample at its preferred
// address: the address the sample's map records.
constexpr unsigned long long PreferredCodeBase = sizeof(void*) == 8 ? 0x140001000 : 0x401000;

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
    std::string offset = kwlog::vcl::ToUtf8(kwlog::vcl::IntToHex((inside - base) & 0xFFFFFFFF, 8));
    const std::string says = std::string("Unit: ") + e.Unit + "\r\nProcedure: " + e.Procedure +
                             "\r\nLine No: " + std::to_string(f.Line) + "\r\nAddress: " + offset +
                             "\r\n";
    kwtest::TRunResult run =
        RunCommand(Tool() + L" " + map + L" 0x" + Hex(inside) + L" --base " + Hex(base));
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output, says);
    // The same address at the preferred load address needs no base.
    run = RunCommand(Tool() + L" " + map + L" " + Hex(inside - base + PreferredCodeBase));
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output, says);
  }
}

// The offset printed is ADDRESS - base; without --base, the base is the code section's address
// that the map records (on win64 140001000, on win32 401000); a zero address is analysed like
// any other.
TEST(MapResolve, OffsetFromTheRecordedOrGivenBase) {
  struct {
    std::wstring Arguments;
    const char* Address;
  } cases[] = {{Hex(PreferredCodeBase), "00000000"},
               {L"0x" + Hex(PreferredCodeBase + 0x10), "00000010"},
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
  std::wstring folder = kwtest::ScratchDir(L"resolvemaps");
  folder = Quoted(folder.substr(0, folder.size() - 1));  // no \" that would quote the quote
  const std::wstring log = kwtest::ScratchDir(L"resolvelog") + L"errors.log";
  kwtest::WriteFileBytes(log, "Frame 0: 00401000 app.exe+00000000\r\n");
  struct {
    std::wstring Arguments;
    DWORD ExitCode;
  } cases[] = {{L"", 2},
               {Quoted(missing), 2},
               {Quoted(missing) + L" 12 --base", 2},
               {Quoted(missing) + L" 12G", 2},
               {Quoted(missing) + L" 12 --bsae 10", 2},
               {Quoted(missing) + L" 12 --base 0xZZ", 2},
               {Quoted(missing) + L" 12 --base --bsae", 2},
               {Quoted(missing) + L" 0x12", 1},
               {Quoted(locked) + L" 12", 1},
               {L"--maps", 2},
               {L"--maps " + folder, 2},
               {L"--maps " + folder + L" --report", 2},
               {L"--maps " + folder + L" 12", 2},
               {L"--maps --report " + Quoted(log), 2},
               {L"--maps " + folder + L" --report " + Quoted(log) + L" 12", 2},
               {L"--maps " + Quoted(missing) + L" --report " + Quoted(log), 1},
               {L"--maps " + folder + L" --report " + Quoted(missing), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(c.Arguments));
    kwtest::TRunResult run = RunCommand(Tool() + L" " + c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, "") << "nothing on standard output";
  }
  CloseHandle(holder);
}

TEST(MapResolve, HelpPrintsTheUsageOnStandardOutput) {
  for (const wchar_t* args : {L"-h", L"--help", L"x.map 10 --help", L"x.map --report -h"}) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(args));
    kwtest::TRunResult run = RunCommand(Tool() + L" " + args);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output.rfind("usage: kwmapresolve MAPFILE ADDRESS... [--base HEX]\r\n"
                               "       kwmapresolve MAPFILE --report LOGFILE\r\n",
                               0),
              0u)
        << run.Output;
  }
}

// A file without the headers of the segment table and the publics by value is no map: an
// input error naming the file, in either mode, with nothing on standard output. A file with
// both headers and nothing else is a map that names nothing.
TEST(MapResolve, AFileThatIsNoMapIsAnInputErrorNamingIt) {
  const std::wstring dir = kwtest::ScratchDir(L"nomap");
  const std::string segments =
      "\r\n Start         Length     Name                   Class\r\n"
      "\r\n Detailed map of segments\r\n\r\n"
      " 0001:00000000 00000010 C=CODE     S=.text    G=(none)   M=main"
      "     ACBP=A9\r\n\r\n  Address             Publics by Name\r\n\r\n";
  const std::string publics =
      "  Address             Publics by Value\r\n\r\n\r\n"
      " 0001:00000000       main\r\n\r\n";
  std::string random(4096, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  const struct {
    const wchar_t* Name;
    std::string Bytes;
  } files[] = {
      {L"empty.map", ""},
      {L"random.map", random},
      {L"form.map",
       kwtest::ReadFileBytes(kwtest::SourcePath("tests/platform/filer/data/TestForm.dfm"))},
      {L"program.map", kwtest::ReadFileBytes(kwtest::WinPath(KW_RESOLVE_EXE))},
      {L"segments.map", segments},
      {L"publics.map", publics},
  };
  const std::wstring log = dir + L"errors.log";
  kwtest::WriteFileBytes(log, "Frame 0: 00401000 nomap.exe+00000000\r\n");
  for (const auto& f : files) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(f.Name));
    const std::wstring map = dir + f.Name;
    kwtest::WriteFileBytes(map, f.Bytes);
    const std::string says =
        "kwmapresolve: not a detailed map file (no segment or publics table): " +
        kwlog::vcl::ToUtf8(kwlog::vcl::ShownText(map)) + "\r\n";
    for (const std::wstring& mode : {std::wstring(L" 401000"), L" --report " + Quoted(log)}) {
      const std::wstring command = Tool() + L" " + Quoted(map) + mode;
      kwtest::TRunResult err = kwtest::RunProcess(command, kwtest::TCapture::StdErr);
      EXPECT_EQ(err.ExitCode, 1u);
      EXPECT_EQ(err.Output, says);
      EXPECT_EQ(RunCommand(command).Output, "");
    }
  }
  const std::wstring both = dir + L"both.map";
  kwtest::WriteFileBytes(both, segments + publics);
  kwtest::TRunResult run = RunCommand(Tool() + L" " + Quoted(both) + L" 401000");
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_EQ(run.Output, "Unit: main\r\nProcedure: main\r\nLine No: 0\r\nAddress: 00000000\r\n");
}

// Source lines the sample reports for its call chain: the raise by code, the null write and
// the division, then the calls in the two levels above.
struct TChainLines {
  int Raise[3] = {};
  int MiddleCall = 0;
  int OuterCall = 0;
};

struct TSampleReport {
  TChainLines Lines;
  std::string Output;
  std::vector<std::vector<std::string>> Stacks;  ///< frame lines of each stack section
};

// The frame lines of every stack section, without the text section's trailing blank or the
// XML element's tags.
std::vector<std::vector<std::string>> StackSections(const std::string& text) {
  std::vector<std::vector<std::string>> stacks;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (size_t tag = line.find("<STACK>"); tag != line.npos) line.erase(0, tag + 7);
    if (size_t end = line.find("</STACK>"); end != line.npos) line.erase(end);
    if (line.rfind("Frame ", 0) != 0) continue;
    if (line.rfind("Frame 0:", 0) == 0) stacks.emplace_back();
    if (!stacks.empty()) stacks.back().push_back(line);
  }
  return stacks;
}

TSampleReport RunSampleReport(const std::wstring& how, const std::wstring& log,
                              const std::wstring& extra = L"") {
  TSampleReport report;
  kwtest::TRunResult run = RunCommand(Quoted(kwtest::WinPath(KW_SAMPLE_EXE)) + L" report " + how +
                                      L" " + Quoted(log) + extra);
  EXPECT_EQ(run.ExitCode, 0u);
  report.Output = run.Output;
  std::istringstream in(run.Output);
  std::string word;
  in >> word >> report.Lines.Raise[0] >> report.Lines.Raise[1] >> report.Lines.Raise[2] >>
      report.Lines.MiddleCall >> report.Lines.OuterCall;
  report.Stacks = StackSections(kwtest::ReadFileBytes(log));
  return report;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

std::string Resolved(const char* procedure, int line) {
  return std::string(" Unit: chain Procedure: ") + procedure + " Line No: " + std::to_string(line);
}

// The three levels, innermost first, each with the line of its raise or call. The compiler may
// move a throw into the function's cold part, which the map lists as "... [clone .cold]".
void ExpectChain(const std::vector<std::string>& stack, const TChainLines& lines, int raise) {
  ASSERT_GE(stack.size(), 4u);
  EXPECT_TRUE(Has(stack[0], " Unit: chain Procedure: ChainRaise(TChainRaise)")) << stack[0];
  EXPECT_TRUE(stack[0].ends_with(" Line No: " + std::to_string(lines.Raise[raise]))) << stack[0];
  EXPECT_TRUE(stack[1].ends_with(Resolved("ChainMiddle(TChainRaise)", lines.MiddleCall)))
      << stack[1];
  EXPECT_TRUE(stack[2].ends_with(Resolved("ChainOuter(TChainRaise)", lines.OuterCall))) << stack[2];
  EXPECT_TRUE(Has(stack[3], "Unit: main")) << stack[3];
}

TEST(CallStack, ChainInOrderWithExactLinesRaisedByCodeAndByFaults) {
  const wchar_t* hows[] = {L"code", L"null", L"divide"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(hows[i]));
    TSampleReport report =
        RunSampleReport(hows[i], kwtest::ScratchDir(L"stackchain") + L"errors.log");
    ASSERT_EQ(report.Stacks.size(), 1u);
    ExpectChain(report.Stacks[0], report.Lines, i);
  }
}

TEST(CallStack, StackOverflowKeepsAtMost64FramesAndTheProcessGoesOn) {
  TSampleReport report =
      RunSampleReport(L"overflow", kwtest::ScratchDir(L"stackoverflow") + L"errors.log");
  ASSERT_EQ(report.Stacks.size(), 2u);
  EXPECT_GT(report.Stacks[0].size(), 10u);
  EXPECT_LE(report.Stacks[0].size(), 64u);
  EXPECT_TRUE(Has(report.Stacks[0][0], "Procedure: (anonymous namespace)::Recurse(int)"));
  ExpectChain(report.Stacks[1], report.Lines, 0);
}

// The library has no map file: its frames show its name and the offset from its code section,
// the first of them with the note that there is no map.
TEST(CallStack, FramesOfALibraryByModuleAndOffset) {
  TSampleReport report = RunSampleReport(L"dll", kwtest::ScratchDir(L"stackdll") + L"errors.log");
  size_t at = report.Output.find("dll ");
  ASSERT_NE(at, std::string::npos) << report.Output;
  std::istringstream in(report.Output.substr(at + 4));
  std::string module, offset;
  in >> module >> offset;
  ASSERT_EQ(report.Stacks.size(), 1u);
  const std::vector<std::string>& stack = report.Stacks[0];
  ASSERT_GE(stack.size(), 4u);
  EXPECT_TRUE(Has(stack[0], " " + module + "+" + offset + " (no map)")) << stack[0];
  EXPECT_TRUE(Has(stack[1], " sampledll.dll+")) << stack[1];
  EXPECT_FALSE(Has(stack[1], "Unit:")) << stack[1];
  EXPECT_FALSE(Has(stack[1], "(no map)")) << stack[1];
  bool inMain = false;
  for (const std::string& frame : stack) inMain = inMain || Has(frame, " Unit: main");
  EXPECT_TRUE(inMain);
}

// A report written without the map file names modules and offsets only; the tool resolves
// it with the map file to what the report would have said with it, in text and XML logs.
TEST(CallStack, ToolResolvesAReportWrittenWithoutTheMapFile) {
  for (const wchar_t* name : {L"errors.log", L"errors.xml"}) {
    SCOPED_TRACE(kwlog::vcl::ToUtf8(name));
    std::wstring log = kwtest::ScratchDir(L"stacknomap") + name;
    TSampleReport report = RunSampleReport(L"null", log, L" --no-map");
    ASSERT_EQ(report.Stacks.size(), 1u);
    EXPECT_FALSE(Has(report.Stacks[0][0], "Unit:")) << report.Stacks[0][0];
    kwtest::TRunResult run = RunCommand(Tool() + L" " + Quoted(kwtest::WinPath(KW_SAMPLE_MAP)) +
                                        L" --report " + Quoted(log));
    EXPECT_EQ(run.ExitCode, 0u);
    std::vector<std::vector<std::string>> resolved = StackSections(run.Output);
    ASSERT_EQ(resolved.size(), 1u);
    ASSERT_EQ(resolved[0].size(), report.Stacks[0].size());
    ExpectChain(resolved[0], report.Lines, 1);
    EXPECT_TRUE(resolved[0][0].starts_with(report.Stacks[0][0]));
  }
}

TEST(MapResolve, SeveralAddressesEachAsAlone) {
  kwtest::TRunResult run =
      RunCommand(Tool() + L" " + Quoted(kwtest::WinPath(KW_SAMPLE_MAP)) + L" 10 --base 0 0x20 0");
  EXPECT_EQ(run.ExitCode, 0u);
  std::vector<std::string> offsets;
  std::istringstream in(run.Output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Address: ", 0) == 0) offsets.push_back(line);
  EXPECT_EQ(offsets, (std::vector<std::string>{"Address: 00000010\r", "Address: 00000020\r",
                                               "Address: 00000000\r"}));
}

// Messages name the input that was wrong, shortened when it is longer than a line.
TEST(MapResolve, MessagesShortenLongInput) {
  std::wstring token(20000, L'G');  // a command line holds at most 32767 characters
  struct {
    std::wstring Arguments;
    DWORD ExitCode;
    const char* Says;
  } cases[] = {{L"x.map " + token, 2, "not a hexadecimal address: GGGG"},
               {L"x.map 10 --base " + token, 2, "not a hexadecimal base: GGGG"},
               {L"x.map 12345678901234567", 2, "not a hexadecimal address: 12345678901234567"},
               {L"C:\\" + token + L".map 10", 1, "map file not found: C:\\GGG"},
               {Quoted(kwtest::WinPath(KW_SAMPLE_MAP)) + L" --report C:\\" + token, 1,
                "log file not found: C:\\GGG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Says);
    kwtest::TRunResult run =
        kwtest::RunProcess(Tool() + L" " + c.Arguments, kwtest::TCapture::StdErr);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_TRUE(Has(run.Output, c.Says)) << run.Output.substr(0, 300);
    EXPECT_LT(run.Output.find('\n'), 200u) << "the message is one short line";
  }
}

// A 32-bit tool has no room for a map file of 1.9 GB (a sparse file, nothing on disk).
TEST(MapResolve, RunningOutOfMemoryIsAnInputErrorNamingTheFile) {
  if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit tool has the room";
  std::wstring huge = kwtest::ScratchDir(L"resolvehuge") + L"huge.map";
  HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = 1900LL << 20;
  EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
  CloseHandle(file);
  kwtest::TRunResult run =
      kwtest::RunProcess(Tool() + L" " + Quoted(huge) + L" 10", kwtest::TCapture::StdErr);
  DeleteFileW(huge.c_str());
  EXPECT_EQ(run.ExitCode, 1u);
  EXPECT_TRUE(
      Has(run.Output, "out of memory reading map file " + kwlog::vcl::ToUtf8(huge.substr(0, 20))))
      << run.Output;
}

}  // namespace
