// kwmapresolve MAPFILE ADDRESS... [--base HEX]: resolves code addresses with the map file
// reader and prints, for each, the unit, procedure, line number and map offset it found; the
// base defaults to the code section's address that the map records for its module at its
// preferred load address, else 401000.
// kwmapresolve MAPFILE --report LOGFILE: resolves every frame of the call stacks in an
// exception log that was written without the map file at hand, for the frames of the module
// the map file belongs to (same name but for the extension).
// kwmapresolve --maps DIR --report LOGFILE: the same for every module that DIR (or a folder
// below it) has a map of, chosen by the module's name and, where the report lists the
// loaded modules, by the build the map records.
// Exit codes: 0 resolved, 1 the map file or log could not be read or the map file is no
// detailed map (also when memory runs out), 2 bad arguments; -h and --help print the usage.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/classes/TextDecoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "src/exceptions/KwMapFile.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/kwmapresolve/ReportResolve.h"

namespace {

using kwlog::vcl::String;

constexpr int kExitAnalysed = 0;
constexpr int kExitInput = 1;

// An input that cannot be resolved: the map file or the log is missing, unreadable or no
// map; the run ends with the problem and kExitInput.
struct EInput {
  String Problem;
};

String Shown(std::wstring_view token) { return kwlog::vcl::ShownText(token); }

std::optional<std::uint64_t> ParseHex(std::wstring_view digits) {
  if (digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X'))
    digits.remove_prefix(2);
  std::uint64_t value = 0;
  if (!kwlog::ReadHexNumber(digits, value)) return std::nullopt;
  return value;
}

struct TArguments {
  String MapFile;
  std::optional<String> MapsFolder;
  std::vector<std::uint64_t> Addresses;
  std::optional<std::uint64_t> Base;
  std::optional<String> Report;
};

TArguments ParseMapsArguments(kwtool::TArgumentList& args) {
  TArguments parsed;
  const String& option = args.Take();
  parsed.MapsFolder = args.Value(option, L"a folder of map files");
  if (args.AtEnd() || args.Take() != L"--report")
    kwtool::UsageError(L"--maps DIR needs --report LOGFILE");
  parsed.Report = args.Value(L"--report", L"a log file");
  if (!args.AtEnd()) kwtool::UsageError(L"--maps DIR --report LOGFILE takes nothing else");
  return parsed;
}

TArguments ParseArguments(const std::vector<String>& Args) {
  TArguments parsed;
  kwtool::TArgumentList args(Args);
  if (!Args.empty() && Args[0] == L"--maps") return ParseMapsArguments(args);
  if (args.Left() < 2) kwtool::UsageError(L"expected a map file and an address or --report");
  parsed.MapFile = args.Take();
  if (args.Left() >= 1 && Args[1] == L"--report") {
    if (args.Left() != 2) kwtool::UsageError(L"--report takes one log file and nothing else");
    args.Take();
    parsed.Report = args.Take();
    return parsed;
  }
  while (!args.AtEnd()) {
    const String& arg = args.Take();
    if (arg == L"--base") {
      const String& value = args.Value(arg, L"a hexadecimal value");
      auto base = ParseHex(value);
      if (!base) kwtool::UsageError(L"not a hexadecimal base: " + Shown(value));
      parsed.Base = *base;
    } else if (kwtool::IsOption(arg)) {
      kwtool::UsageError(L"unknown option: " + Shown(arg));
    } else {
      auto address = ParseHex(arg);
      if (!address) kwtool::UsageError(L"not a hexadecimal address: " + Shown(arg));
      parsed.Addresses.push_back(*address);
    }
  }
  if (parsed.Addresses.empty()) kwtool::UsageError(L"expected an address");
  return parsed;
}

// Any failure while reading becomes an input error: the reader's errors, running out of
// memory, a file too large.
template <class F>
auto Reading(const String& what, const String& file, F&& read) {
  try {
    return read();
  } catch (const kwlog::vcl::EOutOfMemory&) {
    // The map reader raises the platform's out-of-memory error when a map does not fit.
    throw EInput{L"out of memory reading " + what + L" " + Shown(file)};
  } catch (const kwlog::vcl::Exception& e) {
    throw EInput{L"cannot read " + what + L" " + Shown(file) + L": " + e.Message()};
  } catch (const std::bad_alloc&) {
    throw EInput{L"out of memory reading " + what + L" " + Shown(file)};
  } catch (const std::exception& e) {
    throw EInput{L"cannot read " + what + L" " + Shown(file) + L": " +
                 kwlog::vcl::FromUtf8(e.what())};
  }
}

String AddressText(const kwlog::TKwMapLocation& found) {
  return L"Unit: " + found.UnitName + L"\nProcedure: " + found.MethodName + L"\nLine No: " +
         kwlog::vcl::IntToStr(found.LineNumber) + L"\nAddress: " +
         kwlog::vcl::IntToHex(found.Address, 8) + L"\n";
}

String ResolveAddresses(kwlog::TKwMapFile& map, const TArguments& args) {
  // Only the difference of address and base counts (its low 32 bits).
  std::vector<std::uintptr_t> addresses;
  for (std::uint64_t a : args.Addresses) addresses.push_back(static_cast<std::uintptr_t>(a));
  // A map that records its code section's address resolves addresses of a module the loader
  // did not move without a base.
  const kwlog::TKwMapRecord record = map.Recorded();
  const std::uint64_t base =
      args.Base.value_or(record.CodeBase.value_or(kwlog::TKwMapFile::DefaultMapFileBase));
  map.SetMapFileBase(static_cast<std::uintptr_t>(base));
  std::vector<kwlog::TKwMapLocation> found = map.ResolveAddresses(addresses);
  String out;
  for (size_t i = 0; i < found.size(); ++i) out += (i ? L"\n" : L"") + AddressText(found[i]);
  return out;
}

String ReadUtf8File(const String& file) {
  kwlog::vcl::TFileStream stream(file, kwlog::vcl::fmOpenRead | kwlog::vcl::fmShareDenyNone);
  std::string bytes(static_cast<size_t>(std::max<std::int64_t>(stream.Size(), 0)), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return kwlog::vcl::FromUtf8(bytes);
}

// The log's stacks resolved with the maps Maps chooses; what it passed over goes to Err.
String ResolveReport(kwmapresolve::TMapChooser& Maps, const String& LogFile, std::string& Err) {
  const std::vector<kwmapresolve::TLogStack> stacks = Reading(
      L"log file", LogFile, [&] { return kwmapresolve::StacksOfLog(ReadUtf8File(LogFile)); });
  if (stacks.empty()) throw EInput{L"no call stack in log file " + Shown(LogFile)};
  String warnings;
  String out = kwmapresolve::ResolveStacks(stacks, Maps, warnings);
  for (std::wstring_view line : kwlog::vcl::SplitTextLines(warnings))
    if (!line.empty()) Err += kwlog::vcl::ToUtf8(L"kwmapresolve: " + String(line) + L"\n");
  return out;
}

bool FolderExists(const String& Folder) {
  const DWORD attributes = GetFileAttributesW(Folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Everything is resolved before anything is printed, so that a failure prints nothing.
String Resolve(const TArguments& args, std::string& Err) {
  if (args.MapsFolder && !FolderExists(*args.MapsFolder))
    throw EInput{L"folder not found: " + Shown(*args.MapsFolder)};
  if (!args.MapsFolder && !kwlog::vcl::FileExists(args.MapFile))
    throw EInput{L"map file not found: " + Shown(args.MapFile)};
  if (args.Report && !kwlog::vcl::FileExists(*args.Report))
    throw EInput{L"log file not found: " + Shown(*args.Report)};
  if (args.MapsFolder) {
    kwmapresolve::TMapChooser maps = kwmapresolve::TMapChooser::Folder(*args.MapsFolder);
    return ResolveReport(maps, *args.Report, Err);
  }
  auto map = std::make_unique<kwlog::TKwMapFile>();
  map->SetMapFileName(args.MapFile);
  if (!Reading(L"map file", args.MapFile, [&] { return map->IsDetailedMap(); }))
    throw EInput{L"not a detailed map file (no segment or publics table): " + Shown(args.MapFile)};
  if (!args.Report) return ResolveAddresses(*map, args);
  kwmapresolve::TMapChooser maps = kwmapresolve::TMapChooser::OneMap(std::move(map));
  return ResolveReport(maps, *args.Report, Err);
}

int Run(const std::vector<String>& Args, std::string& Out, std::string& Err) {
  const TArguments args = ParseArguments(Args);
  try {
    Out += kwlog::vcl::ToUtf8(Resolve(args, Err));
    return kExitAnalysed;
  } catch (const EInput& e) {
    Err += kwlog::vcl::ToUtf8(L"kwmapresolve: " + e.Problem + L"\n");
  } catch (const std::bad_alloc&) {
    Err += "kwmapresolve: out of memory\n";
  }
  return kExitInput;
}

const kwtool::TTool kMapResolveTool = {
    L"kwmapresolve",
    L"usage: kwmapresolve MAPFILE ADDRESS... [--base HEX]\n"
    L"       kwmapresolve MAPFILE --report LOGFILE\n"
    L"       kwmapresolve --maps DIR --report LOGFILE\n"
    L"  prints unit, procedure, line number and map offset of each code address (ADDRESS\n"
    L"  minus HEX; by default the address of the code section that the map records for its\n"
    L"  module at its preferred load address, else 401000), or resolves the frames of the\n"
    L"  call stacks in LOGFILE: those of MAPFILE's module, or of every module whose map is\n"
    L"  in DIR or a folder below it (chosen by module name and, where LOGFILE lists the\n"
    L"  modules, by the build the map records); ADDRESS and HEX are hexadecimal, with or\n"
    L"  without 0x\n",
    Run};

}  // namespace

int main() { return kwtool::ToolMain(kMapResolveTool); }
