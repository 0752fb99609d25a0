// End to end: the frames sample's reports, whose call stack runs through the sample, the
// platform DLL, the sample's library and user32.dll, name every frame from its own module's
// map file or, in the system's DLL, from its exports; maps of another build and missing ones
// say so; the module list matches the system's; kwmapresolve --maps names a report written
// without maps, moved to another folder, as the live report named it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "src/exceptions/ModuleImage.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace {

using kwlog::vcl::ToUtf8;

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }
bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

std::wstring BinFolder() {
  const std::wstring exe = kwtest::WinPath(KW_FRAMES_EXE);
  return exe.substr(0, exe.rfind(L'\\') + 1);
}

// The line of Source (a path in the source tree) that holds Text, the first after the line
// that holds After when After is given.
int LineOf(const std::string& Source, const std::string& Text, const std::string& After = "") {
  std::istringstream in(kwtest::ReadFileBytes(kwtest::SourcePath(Source)));
  bool past = After.empty();
  int number = 1;
  for (std::string line; std::getline(in, line); ++number) {
    if (past && Has(line, Text)) return number;
    past = past || Has(line, After);
  }
  ADD_FAILURE() << Text << " not found in " << Source;
  return -1;
}

// The line of the marker comment "// frames: Name" in the sample's sources.
int Marker(const std::string& Source, const std::string& Name) {
  return LineOf("tests/exceptions/frames/sample/" + Source, "// frames: " + Name);
}

struct TReport {
  std::vector<std::string> Stack;    ///< frame lines, without the section's blank or tags
  std::vector<std::string> Modules;  ///< module lines
  std::string Source;                ///< the LINE section's text
  std::string Output;                ///< what the sample printed
};

std::string WithoutTag(std::string line, const std::string& tag) {
  if (size_t at = line.find("<" + tag + ">"); at != line.npos) line.erase(0, at + tag.size() + 2);
  if (size_t at = line.find("</" + tag + ">"); at != line.npos) line.erase(at);
  return line;
}

// The sections of every report in a log, the last report's kept.
TReport ReadReport(const std::wstring& Log) {
  TReport report;
  std::istringstream in(kwtest::ReadFileBytes(Log));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line = WithoutTag(WithoutTag(WithoutTag(line, "STACK"), "MODULES"), "LINE");
    if (line.rfind("Frame 0:", 0) == 0) report.Stack.clear(), report.Modules.clear();
    if (line.rfind("Frame ", 0) == 0) report.Stack.push_back(line);
    if (line.rfind("Base: ", 0) == 0) report.Modules.push_back(line);
    if (line.rfind("Unit: ", 0) == 0) report.Source = line + "\n";
    if (line.rfind("Procedure: ", 0) == 0 || line.rfind("Line No: ", 0) == 0)
      report.Source += line + "\n";
  }
  return report;
}

TReport RunSample(const std::wstring& Exe, const std::wstring& Log,
                  const std::wstring& Arguments = L"") {
  kwtest::TRunResult run = kwtest::RunProcess(Quoted(Exe) + L" " + Quoted(Log) + L" " + Arguments);
  EXPECT_TRUE(run.Started);
  EXPECT_EQ(run.ExitCode, 0u) << ToUtf8(Exe);
  TReport report = ReadReport(Log);
  report.Output = run.Output;
  return report;
}

// The index of the first frame at or after From that holds Part; fails when there is none.
size_t FrameWith(const TReport& Report, const std::string& Part, size_t From = 0) {
  for (size_t i = From; i < Report.Stack.size(); ++i)
    if (Has(Report.Stack[i], Part)) return i;
  ADD_FAILURE() << "no frame with " << Part;
  return Report.Stack.size();
}

std::string Named(const std::string& Unit, const std::string& Procedure, int Line) {
  return " Unit: " + Unit + " Procedure: " + Procedure + " Line No: " + std::to_string(Line);
}

// A frame "<module>+<offset> ... <module>!<name>+0x<distance>" names the export of that name
// at the frame's address: the export's address, as the module loaded here has it, plus the
// distance is the frame's offset from the module's code.
void ExpectExportName(const std::string& Frame, const std::wstring& ModulePath) {
  const std::string module = ToUtf8(ModulePath.substr(ModulePath.rfind(L'\\') + 1));
  const size_t plus = Frame.find(" " + module + "+");
  const size_t bang = Frame.find(" " + module + "!");
  ASSERT_NE(plus, std::string::npos) << Frame;
  ASSERT_NE(bang, std::string::npos) << Frame;
  const unsigned long offset = std::stoul(Frame.substr(plus + module.size() + 2, 8), nullptr, 16);
  const std::string symbol = Frame.substr(bang + module.size() + 2);
  const size_t hex = symbol.rfind("+0x");
  ASSERT_NE(hex, std::string::npos) << Frame;
  HMODULE loaded = LoadLibraryW(ModulePath.c_str());
  ASSERT_NE(loaded, nullptr) << module;
  auto exported =
      reinterpret_cast<std::uintptr_t>(GetProcAddress(loaded, symbol.substr(0, hex).c_str()));
  ASSERT_NE(exported, 0u) << symbol;
  const std::uintptr_t codeRva =
      kwlog::CodeBaseOfModule(loaded) - reinterpret_cast<std::uintptr_t>(loaded);
  EXPECT_EQ(exported - reinterpret_cast<std::uintptr_t>(loaded) +
                std::stoul(symbol.substr(hex + 3), nullptr, 16),
            offset + codeRva)
      << Frame;
  FreeLibrary(loaded);
}

// The calls of the sample, innermost first: the fault in the sample, the platform's
// RemoveComponent, the sample's window procedure, user32, the library, the sample.
void ExpectNamedChain(const TReport& Report, const std::string& Library) {
  ASSERT_FALSE(Report.Stack.empty());
  EXPECT_TRUE(Has(Report.Stack[0], "frames_sample.exe+")) << Report.Stack[0];
  EXPECT_TRUE(Report.Stack[0].ends_with(
      Named("FramesSample",
            "(anonymous namespace)::TFaultingOwner::Notification(kwlog::vcl::TComponent*, "
            "kwlog::vcl::TOperation)",
            Marker("FramesSample.cpp", "fault"))))
      << Report.Stack[0];
  size_t at = FrameWith(Report, "KwPlatform.dll+");
  ASSERT_EQ(at, 1u);
  EXPECT_TRUE(Report.Stack[at].ends_with(
      Named("Component", "kwlog::vcl::TComponent::RemoveComponent(kwlog::vcl::TComponent*)",
            LineOf("platform/classes/Component.cpp", "Notification(AComponent, opRemove);",
                   "void TComponent::RemoveComponent("))))
      << Report.Stack[at];
  EXPECT_TRUE(Has(Report.Stack[2], "Procedure: (anonymous namespace)::RemoveAndReport(") &&
              Report.Stack[2].ends_with(
                  " Line No: " + std::to_string(Marker("FramesSample.cpp", "platform-call"))))
      << Report.Stack[2];
  const size_t system = FrameWith(Report, " user32.dll+", 3);
  ASSERT_EQ(system, 3u);
  EXPECT_TRUE(Has(Report.Stack[system], " (no map) user32.dll!")) << Report.Stack[system];
  const size_t library = FrameWith(Report, " " + Library + "+", system);
  ASSERT_LT(library, Report.Stack.size());
  for (size_t i = system; i < library; ++i) {
    SCOPED_TRACE(Report.Stack[i]);
    EXPECT_TRUE(Has(Report.Stack[i], " user32.dll+"));
    EXPECT_EQ(Has(Report.Stack[i], "(no map)"), i == system) << "the note on the first frame";
    ExpectExportName(Report.Stack[i], L"user32.dll");
  }
  EXPECT_TRUE(Report.Stack[library + 1].ends_with(
      " Line No: " + std::to_string(Marker("FramesSample.cpp", "library-entry"))))
      << Report.Stack[library + 1];
}

TEST(Frames, EveryModuleNamedFromItsOwnMapAndTheSystemsFromItsExports) {
  TReport report =
      RunSample(kwtest::WinPath(KW_FRAMES_EXE), kwtest::ScratchDir(L"frames") + L"errors.log");
  ExpectNamedChain(report, "framesdll.dll");
  const size_t library = FrameWith(report, " framesdll.dll+");
  EXPECT_TRUE(report.Stack[library].ends_with(
      Named("FramesDll", "KwFramesCallThrough", Marker("FramesDll.cpp", "library-call"))))
      << report.Stack[library];
  EXPECT_EQ(report.Source,
            "Unit: FramesSample\nProcedure: (anonymous namespace)::TFaultingOwner::Notification("
            "kwlog::vcl::TComponent*, kwlog::vcl::TOperation)\nLine No: " +
                std::to_string(Marker("FramesSample.cpp", "fault")) + "\n");
}

// The sample with the DLLs it imports, without any map file, in Folder.
std::wstring CopyProgram(const std::wstring& Folder) {
  const std::wstring bin = BinFolder();
  for (const wchar_t* file :
       {L"frames_sample.exe", L"framesdll.dll", L"KwPlatform.dll", L"KwLogRun270.dll",
        L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libgcc_s_dw2-1.dll", L"libwinpthread-1.dll"})
    CopyFileW((bin + file).c_str(), (Folder + file).c_str(), FALSE);
  return Folder + L"frames_sample.exe";
}

void Copy(const std::wstring& From, const std::wstring& To) {
  ASSERT_TRUE(CopyFileW(From.c_str(), To.c_str(), FALSE)) << ToUtf8(From);
}

// The lines of a map above its segment table, which record the build it was written for.
std::string RecordOf(const std::wstring& Map) {
  const std::string text = kwtest::ReadFileBytes(Map);
  return text.substr(0, text.find("Detailed map of segments"));
}

// Copies of the library beside a map of another build, beside none, and with its own map in a
// folder of the search path (relative to the program's folder), which is deleted after the
// first report: that map was read once and is kept.
TEST(Frames, MapsOfAnotherBuildOrNoneAreRefusedAndSearchedMapsKept) {
  const std::wstring dir = kwtest::ScratchDir(L"framescopies");
  const std::wstring exe = CopyProgram(dir);
  const std::wstring bin = BinFolder();
  const std::wstring otherMap = kwtest::WinPath(KW_FRAMES_OTHER_MAP);
  ASSERT_NE(RecordOf(otherMap), RecordOf(bin + L"framesdll.map"));
  Copy(bin + L"framesdll.dll", dir + L"framesdup.dll");
  Copy(otherMap, dir + L"framesdup.map");
  Copy(bin + L"framesdll.dll", dir + L"framesnomap.dll");
  Copy(bin + L"framesdll.dll", dir + L"framesalt.dll");
  CreateDirectoryW((dir + L"maps").c_str(), nullptr);
  Copy(bin + L"framesdll.map", dir + L"maps\\framesalt.map");
  const struct {
    const wchar_t* Library;
    const char* Says;
  } cases[] = {{L"framesdup.dll", " (map of another build) framesdup.dll!KwFramesCallThrough+0x"},
               {L"framesnomap.dll", " (no map) framesnomap.dll!KwFramesCallThrough+0x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Library));
    TReport report = RunSample(exe, dir + c.Library + L".log",
                               L"--dll " + Quoted(dir + c.Library) + L" --search maps");
    const std::string library = ToUtf8(c.Library);
    const size_t at = FrameWith(report, " " + library + "+");
    ASSERT_LT(at, report.Stack.size());
    EXPECT_TRUE(Has(report.Stack[at], c.Says)) << report.Stack[at];
    EXPECT_FALSE(Has(report.Stack[at], "Unit:")) << report.Stack[at];
    ExpectExportName(report.Stack[at], dir + c.Library);
    EXPECT_FALSE(Has(report.Stack[0], "Unit:")) << "the program's own map is not beside it";
  }
  TReport kept =
      RunSample(exe, dir + L"framesalt.log",
                L"--dll " + Quoted(dir + L"framesalt.dll") + L" --search " + Quoted(L"none;maps") +
                    L" --delete " + Quoted(dir + L"maps\\framesalt.map"));
  const size_t at = FrameWith(kept, " framesalt.dll+");
  ASSERT_LT(at, kept.Stack.size());
  EXPECT_TRUE(kept.Stack[at].ends_with(
      Named("FramesDll", "KwFramesCallThrough", Marker("FramesDll.cpp", "library-call"))))
      << kept.Stack[at];
}

struct TModule {
  std::string Base, Size, Path;
  bool operator<(const TModule& o) const { return Path < o.Path; }
  bool operator==(const TModule& o) const = default;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The time stamp in the headers of a module's file, as eight hexadecimal digits.
std::string LinkTimeOf(const std::wstring& File) {
  const std::string bytes = kwtest::ReadFileBytes(File);
  std::uint32_t pe = 0, stamp = 0;
  memcpy(&pe, bytes.data() + 0x3C, 4);
  memcpy(&stamp, bytes.data() + pe + 8, 4);
  return ToUtf8(kwlog::vcl::IntToHex(stamp, 8));
}

TEST(Frames, ModuleListHoldsWhatTheSystemListsWithBaseSizeLinkTimeAndVersion) {
  TReport report = RunSample(kwtest::WinPath(KW_FRAMES_EXE),
                             kwtest::ScratchDir(L"framesmodules") + L"errors.xml");
  std::vector<TModule> listed, system;
  std::map<std::string, std::string> lines;
  for (const std::string& line : report.Modules) {
    std::istringstream in(line);
    std::string label, base, size;
    in >> label >> base >> label >> size;
    const std::string path = line.substr(line.find(" Path: ") + 7);
    listed.push_back({base, size, Upper(path)});
    lines[Upper(path)] = line;
  }
  std::istringstream out(report.Output);
  for (std::string line; std::getline(out, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string word, base, size, path;
    if (!(in >> word >> base >> size) || word != "module" || !std::getline(in >> std::ws, path))
      continue;
    const std::string width(2 * sizeof(void*) - base.size(), '0');
    system.push_back({width + base, std::string(8 - size.size(), '0') + size, Upper(path)});
  }
  ASSERT_GT(system.size(), 5u);
  EXPECT_EQ(listed, system);
  const std::string exe = Upper(ToUtf8(kwtest::WinPath(KW_FRAMES_EXE)));
  ASSERT_TRUE(lines.count(exe));
  EXPECT_TRUE(Has(lines[exe], " Linked: " + LinkTimeOf(kwtest::WinPath(KW_FRAMES_EXE)) + " "));
  const std::string platform = Upper(ToUtf8(BinFolder())) + "KWPLATFORM.DLL";
  ASSERT_TRUE(lines.count(platform));
  EXPECT_TRUE(Has(lines[platform], " Version: " KW_PLATFORM_VERSION " Path: ")) << lines[platform];
}

// What a frame line says after its address.
std::string AfterAddress(const std::string& Frame) {
  const size_t colon = Frame.find(": ");
  const size_t blank = Frame.find(' ', colon + 2);
  return blank == Frame.npos ? "" : Frame.substr(blank);
}

std::vector<std::string> FrameLines(const std::string& Text) {
  std::vector<std::string> frames;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.rfind("Frame ", 0) == 0) frames.push_back(line);
  }
  return frames;
}

// Written by a copy of the program without any map file, the report moves with the maps to
// another folder layout, in which a map of the library's other build, naming its function
// otherwise, comes first; kwmapresolve chooses the maps by the builds the report lists and
// names the frames as the live report, written with the maps at hand, named them.
TEST(Frames, KwmapresolveNamesAMovedReportAsTheLiveReportNamedIt) {
  for (const wchar_t* name : {L"errors.log", L"errors.xml"}) {
    SCOPED_TRACE(ToUtf8(name));
    TReport live =
        RunSample(kwtest::WinPath(KW_FRAMES_EXE), kwtest::ScratchDir(L"frameslive") + name);
    const std::wstring elsewhere = kwtest::ScratchDir(L"framesbare");
    TReport bare = RunSample(CopyProgram(elsewhere), elsewhere + name);
    ASSERT_EQ(bare.Stack.size(), live.Stack.size());
    EXPECT_FALSE(Has(bare.Stack[0], "Unit:")) << bare.Stack[0];
    const std::wstring moved = kwtest::ScratchDir(L"framesmoved");
    CreateDirectoryW((moved + L"maps").c_str(), nullptr);
    CreateDirectoryW((moved + L"maps\\build").c_str(), nullptr);
    Copy(elsewhere + name, moved + name);
    const std::wstring bin = BinFolder();
    for (const wchar_t* map : {L"frames_sample.map", L"KwPlatform.map", L"framesdll.map"})
      Copy(bin + map, moved + L"maps\\build\\" + map);
    std::string other = kwtest::ReadFileBytes(kwtest::WinPath(KW_FRAMES_OTHER_MAP));
    for (size_t at; (at = other.find("KwFramesCallThrough")) != other.npos;)
      other.replace(at, 19, "OtherBuildsFunction");
    kwtest::WriteFileBytes(moved + L"maps\\framesdll.map", other);
    const std::wstring command = Quoted(kwtest::WinPath(KW_RESOLVE_EXE)) + L" --maps " +
                                 Quoted(moved + L"maps") + L" --report " + Quoted(moved + name);
    kwtest::TRunResult run = kwtest::RunProcess(command);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_TRUE(Has(kwtest::RunProcess(command, kwtest::TCapture::StdErr).Output,
                    "framesdll.map is a map of another build of framesdll.dll"));
    const std::vector<std::string> resolved = FrameLines(run.Output);
    ASSERT_EQ(resolved.size(), live.Stack.size()) << run.Output;
    for (size_t i = 0; i < resolved.size(); ++i)
      EXPECT_EQ(AfterAddress(resolved[i]), AfterAddress(live.Stack[i])) << i;
  }
}

}  // namespace
