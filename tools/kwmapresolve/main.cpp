// kwmapresolve MAPFILE ADDRESS... [--base HEX]: resolves code addresses with the map file
// reader and prints, for each, the unit, procedure, line number and map offset it found.
// kwmapresolve MAPFILE --report LOGFILE: resolves every frame of the call stacks in an
// exception log that was written without the map file at hand, for the frames of the module
// the map file belongs to (same name but for the extension).
// Exit codes: 0 resolved, 1 the map file or log could not be read or the map file is no
// detailed map (also when memory runs out), 2 bad arguments; -h and --help print the usage.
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
#include "src/exceptions/ReportSections.h"
#include "tools/common/ToolCommandLine.h"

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
  std::vector<std::uint64_t> Addresses;
  std::uint64_t Base = kwlog::TKwMapFile::DefaultMapFileBase;
  std::optional<String> Report;
};

TArguments ParseArguments(const std::vector<String>& Args) {
  TArguments parsed;
  kwtool::TArgumentList args(Args);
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
  map.SetMapFileBase(static_cast<std::uintptr_t>(args.Base));
  std::vector<kwlog::TKwMapLocation> found = map.ResolveAddresses(addresses);
  String out;
  for (size_t i = 0; i < found.size(); ++i) out += (i ? L"\n" : L"") + AddressText(found[i]);
  return out;
}

// A frame line of a report: "Frame <n>: <address> <module>+<offset>...", in a text log on a
// line of its own (with the section's trailing blank), in an XML log the first one right
// after the opening tag and the last one right before the closing tag.
struct TFrameLine {
  int Index = 0;
  kwlog::TKwStackFrame Frame;
};

std::optional<TFrameLine> ParseFrameLine(std::wstring_view line) {
  while (!line.empty() && line.front() <= L' ') line.remove_prefix(1);
  while (!line.empty() && line.back() <= L' ') line.remove_suffix(1);
  if (line.starts_with(L"<STACK>")) line.remove_prefix(7);
  if (line.ends_with(L"</STACK>")) line.remove_suffix(8);
  if (!line.starts_with(L"Frame ")) return std::nullopt;
  line.remove_prefix(6);
  size_t colon = line.find(L": ");
  std::uint64_t index = 0;
  if (colon == line.npos || colon == 0 || colon > 2) return std::nullopt;
  for (wchar_t c : line.substr(0, colon)) {
    if (c < L'0' || c > L'9') return std::nullopt;
    index = index * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  line.remove_prefix(colon + 2);
  size_t blank = line.find(L' ');
  std::uint64_t address = 0;
  if (!kwlog::ReadHexNumber(line.substr(0, blank), address)) return std::nullopt;
  TFrameLine frame{static_cast<int>(index)};
  frame.Frame.Address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
  if (blank == line.npos) return frame;
  std::wstring_view rest = line.substr(blank + 1);
  // The module ends at the first "+" with eight hexadecimal digits and then a blank or the end.
  for (size_t plus = rest.find(L'+'); plus != rest.npos; plus = rest.find(L'+', plus + 1)) {
    std::uint64_t offset = 0;
    std::wstring_view digits = rest.substr(plus + 1, 8);
    bool ends = plus + 9 == rest.size() || (plus + 9 < rest.size() && rest[plus + 9] == L' ');
    if (digits.size() == 8 && ends && kwlog::ReadHexNumber(digits, offset)) {
      frame.Frame.Module = String(rest.substr(0, plus));
      frame.Frame.Offset = static_cast<std::uint32_t>(offset);
      return frame;
    }
  }
  return std::nullopt;
}

std::vector<TFrameLine> FramesOfLog(const String& text) {
  std::vector<TFrameLine> frames;
  for (std::wstring_view line : kwlog::vcl::SplitTextLines(text))
    if (auto frame = ParseFrameLine(line)) frames.push_back(std::move(*frame));
  return frames;
}

String ReadUtf8File(const String& file) {
  kwlog::vcl::TFileStream stream(file, kwlog::vcl::fmOpenRead | kwlog::vcl::fmShareDenyNone);
  std::string bytes(static_cast<size_t>(std::max<std::int64_t>(stream.Size(), 0)), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return kwlog::vcl::FromUtf8(bytes);
}

bool SameModule(const String& module, const String& mapFile) {
  return kwlog::vcl::SameText(kwlog::vcl::ChangeFileExt(module, L""),
                              kwlog::vcl::ChangeFileExt(kwlog::vcl::ExtractFileName(mapFile), L""));
}

String ResolveReport(kwlog::TKwMapFile& map, const String& mapFile, const String& logFile) {
  const std::vector<TFrameLine> frames =
      Reading(L"log file", logFile, [&] { return FramesOfLog(ReadUtf8File(logFile)); });
  if (frames.empty()) throw EInput{L"no call stack in log file " + Shown(logFile)};
  // Map offsets stand for themselves: base 0, every frame of the map's module in one walk.
  map.SetMapFileBase(0);
  std::vector<std::uintptr_t> offsets;
  for (const TFrameLine& f : frames)
    if (SameModule(f.Frame.Module, mapFile)) offsets.push_back(f.Frame.Offset);
  std::vector<kwlog::TKwMapLocation> found = map.ResolveAddresses(offsets);
  String out;
  size_t next = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    kwlog::TKwStackFrame frame = frames[i].Frame;
    if (SameModule(frame.Module, mapFile)) {
      frame.UnitName = found[next].UnitName;
      frame.MethodName = found[next].MethodName;
      frame.LineNumber = found[next].LineNumber;
      ++next;
    }
    if (i > 0 && frames[i].Index == 0) out += L"\n";
    out += kwlog::StackFrameText(frames[i].Index, frame) + L"\n";
  }
  return out;
}

// Everything is resolved before anything is printed, so that a failure prints nothing.
String Resolve(const TArguments& args) {
  if (!kwlog::vcl::FileExists(args.MapFile))
    throw EInput{L"map file not found: " + Shown(args.MapFile)};
  if (args.Report && !kwlog::vcl::FileExists(*args.Report))
    throw EInput{L"log file not found: " + Shown(*args.Report)};
  kwlog::TKwMapFile map;
  map.SetMapFileName(args.MapFile);
  if (!Reading(L"map file", args.MapFile, [&] { return map.IsDetailedMap(); }))
    throw EInput{L"not a detailed map file (no segment or publics table): " + Shown(args.MapFile)};
  return args.Report ? ResolveReport(map, args.MapFile, *args.Report) : ResolveAddresses(map, args);
}

int Run(const std::vector<String>& Args, std::string& Out, std::string& Err) {
  const TArguments args = ParseArguments(Args);
  try {
    Out += kwlog::vcl::ToUtf8(Resolve(args));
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
    L"  prints unit, procedure, line number and map offset of each code address (ADDRESS\n"
    L"  minus HEX, default 401000), or resolves the frames of the call stacks in LOGFILE;\n"
    L"  ADDRESS and HEX are hexadecimal, with or without 0x\n",
    Run};

}  // namespace

int main() { return kwtool::ToolMain(kMapResolveTool); }
