/*
 * Formats the parts of an exception report as text and reads two kinds of line back. The text
 * functions turn figures gathered by the caller into section bodies; AssembleReport picks the
 * selected rows and FormatSection wraps each one as plain text or as an XML element.
 * ParseStackFrameLine and ParseModuleLine undo StackFrameText and ModuleLineText by taking labels
 * off the front of a view in the order they were written, so a change of wording, digit count or
 * field order must be made on both sides.
 */
#include "src/exceptions/ReportSections.h"

#include <algorithm>
#include <initializer_list>

#include "platform/rtl/Numbers.h"
#include "src/core/XmlText.h"
#include "src/exceptions/KwMapFile.h"

namespace kwlog {

using vcl::String;

String Separated(const String& Body, bool TextFormatting) {
  // An empty body stays empty, so no separator stands alone.
  if (Body.empty() || !TextFormatting) return Body;
  return KwSectionSeparator + Body;
}

String SourceLocationText(const TKwSourceLocation& Location) {
  if (!Location.Analyzed) return String();
  // An analyzed location starts with a line break even when no name or line was found; one that
  // was not analyzed gives no text at all.
  String result = L"\r\n";
  if (!Location.UnitName.empty()) result += L"Unit: " + Location.UnitName + L"\r\n";
  if (!Location.MethodName.empty()) result += L"Procedure: " + Location.MethodName + L"\r\n";
  if (Location.LineNumber > 0) result += L"Line No: " + vcl::IntToStr(Location.LineNumber);
  return result;
}

String ApplicationText(const String& ExeName, const String& Title,
                       const std::vector<String>& Params) {
  String result = L"EXE file name: " + ExeName + L"\r\nApplication Title:" + Title;
  if (!Params.empty()) {
    result += L"\r\nParameters: ";
    for (const String& param : Params) result += L"\r\n" + param;
  }
  return result;
}

String ActiveControlText(const TKwActiveControl& Active) {
  String result;
  if (Active.HasForm) result = L"Active Form: " + Active.FormName + L", " + Active.FormCaption;
  if (Active.HasControl) {
    // The break is added only between the two parts, so a control without a form starts the text.
    if (!result.empty()) result += L"\r\n";
    result += L"Active Control: " + Active.ControlName;
  }
  return result;
}

String ComputerText(const String& ComputerName, const std::optional<String>& UserName) {
  String result = L"Computer: " + ComputerName + L"\r\n";
  if (UserName) result += L"User Name: " + *UserName;
  return result;
}

namespace {

// Whole kilobytes, rounded down: 1536 bytes show as 1 and 1023 as 0.
String KbLine(const wchar_t* label, std::uint64_t bytes) {
  return String(label) + L": " + vcl::IntToStr(static_cast<std::int64_t>(bytes / 1024)) +
         L" Kb\r\n";
}

}  // namespace

String MemoryText(const TKwMemoryFigures& Figures) {
  return KbLine(L"Total pagefile", Figures.TotalPageFile) +
         KbLine(L"Available pagefile", Figures.AvailPageFile) +
         KbLine(L"Total virtual memory", Figures.TotalVirtual) +
         KbLine(L"Available virtual memory", Figures.AvailVirtual) +
         KbLine(L"Total memory", Figures.TotalPhys) +
         KbLine(L"Available memory", Figures.AvailPhys) + L"Memory in use: " +
         vcl::IntToStr(Figures.MemoryLoad) + L"%";
}

namespace {

String Windows9xName(const TKwOSVersion& v) {
  // Trimmed so that a service pack text of " B" compares equal to "B".
  String sp = vcl::Trim(v.CSDVersion);
  if (v.Minor < 10) return sp == L"B" ? L"Microsoft Windows 95 OSR 2" : L"Microsoft Windows 95";
  if (v.Minor < 90) return sp == L"A" ? L"Microsoft Windows 98 SE" : L"Microsoft Windows 98";
  if (v.Minor == 90) return L"Microsoft Winsows ME";
  return String();
}

// A version not listed here gives an empty name, and OSText then writes the build alone.
String WindowsNTName(const TKwOSVersion& v) {
  if (v.Major == 4) return L"Microsoft Windows NT 4.0";
  if (v.Major != 5) return String();
  switch (v.Minor) {
    case 0:
      return L"Microsoft Windows 2000";
    case 1:
      return L"Microsoft Windows XP";
    case 2:
      return L"Microsoft Windows 2003";
    default:
      return String();
  }
}

}  // namespace

String OSName(const TKwOSVersion& Version) {
  if (Version.PlatformId == 1) return Windows9xName(Version);
  if (Version.PlatformId == 2) return WindowsNTName(Version);
  return String();
}

String OSText(const TKwOSVersion& Version) {
  std::int64_t build;
  if (Version.PlatformId == 1) {
    // On this platform the high word repeats the major and minor version and only the low word is
    // the build: 0x040A08AE gives 0x08AE, which is 2222.
    build = Version.Build & 0xFFFF;
  } else if (Version.PlatformId == 2) {
    build = static_cast<std::int32_t>(Version.Build);
  } else {
    return String();
  }
  return OSName(Version) + L"(build " + vcl::IntToStr(build) + L")";
}

String ProcessorFamily(std::uint32_t Level) {
  switch (Level) {
    case 3:
      return L"80386";
    case 4:
      return L"80486";
    case 5:
      return L"Pentium";
    case 6:
      return L"Pentium Pro";
    default:
      return vcl::IntToStr(Level);
  }
}

// Only the low 32 bits of the difference count; 1500000000 gives 3000.
String ClockRateText(std::uint64_t TickDifference) {
  return vcl::FloatToStr(static_cast<double>(static_cast<std::uint32_t>(TickDifference)) /
                         500000.0);
}

String VideoText(const std::vector<TKwDisplayAdapter>& Adapters) {
  String result;
  for (const TKwDisplayAdapter& adapter : Adapters) {
    if (!result.empty()) result += L"\r\n";
    result += L"Device: " + adapter.DeviceName + L"  Name: " + adapter.DeviceString;
  }
  return result;
}

// ParseStackFrameLine compares against these same texts to recover the note, so they must stay
// distinct, and neither may begin with the other.
const wchar_t* MapNoteText(TKwMapNote Note) {
  switch (Note) {
    case TKwMapNote::NoMap:
      return L"(no map)";
    case TKwMapNote::OtherBuild:
      return L"(map of another build)";
    case TKwMapNote::None:
      break;
  }
  return L"";
}

String StackFrameText(int Index, const TKwStackFrame& Frame) {
  String line = L"Frame " + vcl::IntToStr(Index) + L": " +
                vcl::IntToHex(reinterpret_cast<std::uintptr_t>(Frame.Address), sizeof(void*) * 2);
  // A frame in no module ends after the address; names or a note set in it are not written.
  if (Frame.Module.empty()) return line;
  // The fixed eight digits let TakeModuleAndOffset tell where a module name ends, even one that
  // holds "+" or blanks.
  line += L" " + Frame.Module + L"+" + vcl::IntToHex(Frame.Offset, 8);
  if (Frame.Note != TKwMapNote::None) line += String(L" ") + MapNoteText(Frame.Note);
  // The module name is repeated before "!" so that TakeExport can look for one exact prefix.
  if (!Frame.ExportName.empty())
    line += L" " + Frame.Module + L"!" + Frame.ExportName + L"+0x" +
            vcl::IntToHex(Frame.ExportOffset, 1);
  if (!Frame.UnitName.empty()) line += L" Unit: " + Frame.UnitName;
  if (!Frame.MethodName.empty()) line += L" Procedure: " + Frame.MethodName;
  if (Frame.LineNumber > 0) line += L" Line No: " + vcl::IntToStr(Frame.LineNumber);
  return line;
}

String CallStackText(const std::vector<TKwStackFrame>& Frames) {
  String result;
  for (size_t i = 0; i < Frames.size(); ++i) {
    if (i > 0) result += L"\r\n";
    result += StackFrameText(static_cast<int>(i), Frames[i]);
  }
  return result;
}

namespace {

std::wstring_view Trimmed(std::wstring_view s) {
  while (!s.empty() && s.front() <= L' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= L' ') s.remove_suffix(1);
  return s;
}

// Leaves s untouched when the prefix is not there, so optional labels can be tried one after the
// other.
bool Take(std::wstring_view& s, std::wstring_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// The text up to the first of Ends (or all of it), taken off s.
std::wstring_view TakeUntil(std::wstring_view& s, std::initializer_list<std::wstring_view> Ends) {
  size_t end = s.size();
  // A mark that is missing gives npos, which min ignores. The mark that ends the text stays in s
  // for the next Take.
  for (std::wstring_view e : Ends) end = std::min(end, s.find(e));
  std::wstring_view taken = s.substr(0, end);
  s.remove_prefix(end);
  return taken;
}

// Hexadecimal digits up to the next blank, or exactly Digits of them.
template <class UInt>
bool TakeHex(std::wstring_view& s, UInt& value, size_t Digits = std::wstring_view::npos) {
  std::uint64_t v = 0;
  std::wstring_view field = Digits == s.npos ? TakeUntil(s, {L" "}) : s.substr(0, Digits);
  // The digit limit keeps the cast below from losing bits: a 32-bit value takes at most 8 digits.
  // Without a fixed count the field has already left s when this fails, so callers give up on the
  // line.
  if (field.size() > 2 * sizeof(UInt) || !ReadHexNumber(field, v)) return false;
  if (Digits != s.npos) {
    // substr returns fewer characters near the end of the text; such a short field is refused.
    if (field.size() != Digits) return false;
    s.remove_prefix(Digits);
  }
  value = static_cast<UInt>(v);
  return true;
}

bool ReadNumber(std::wstring_view s, int& value) {
  // Nine digits at most, since 999999999 still fits an int and ten digits might not. On failure
  // value keeps what it had.
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + (c - L'0');
  }
  value = v;
  return true;
}

// "<module>+<8 hexadecimal digits>" ending the text or followed by a blank; the module may
// hold "+" itself.
bool TakeModuleAndOffset(std::wstring_view& s, TKwStackFrame& Frame) {
  // Tries each "+" in turn. In "a+b.dll+00001234 Unit: X" the first is followed by "b.dll+00",
  // which is not hexadecimal; the second has eight digits and a blank after them, giving module
  // "a+b.dll" and offset 0x1234.
  for (size_t plus = s.find(L'+'); plus != s.npos; plus = s.find(L'+', plus + 1)) {
    std::wstring_view digits = s.substr(plus + 1, 8);
    std::uint64_t offset = 0;
    const bool ends = plus + 9 == s.size() || (plus + 9 < s.size() && s[plus + 9] == L' ');
    if (plus > 0 && digits.size() == 8 && ends && ReadHexNumber(digits, offset)) {
      Frame.Module = String(s.substr(0, plus));
      Frame.Offset = static_cast<std::uint32_t>(offset);
      s.remove_prefix(plus + 9);
      return true;
    }
  }
  return false;
}

// True also when the line names no export, as that part is optional; false only when the part
// begins but is malformed, which makes the caller reject the line. Needs Frame.Module filled in
// first.
bool TakeExport(std::wstring_view& s, TKwStackFrame& Frame) {
  const String prefix = L" " + Frame.Module + L"!";
  if (!Take(s, prefix)) return true;
  std::wstring_view symbol = TakeUntil(s, {L" Unit: ", L" Procedure: ", L" Line No: "});
  // Searched from the end, so an export name may itself contain "+0x". "Foo+0x1A" gives the name
  // Foo and the offset 0x1A.
  const size_t plus = symbol.rfind(L"+0x");
  if (plus == symbol.npos || plus == 0) return false;
  std::wstring_view distance = symbol.substr(plus + 3);
  if (!TakeHex(distance, Frame.ExportOffset) || !distance.empty()) return false;
  Frame.ExportName = String(symbol.substr(0, plus));
  return true;
}

void TakeNames(std::wstring_view& s, TKwStackFrame& Frame) {
  if (Take(s, L" Unit: ")) Frame.UnitName = String(TakeUntil(s, {L" Procedure: ", L" Line No: "}));
  if (Take(s, L" Procedure: ")) {
    // The last label counts, so a method name that contains the same words stays whole. Without a
    // line number the name runs to the end of the text.
    const size_t line = s.rfind(L" Line No: ");
    Frame.MethodName = String(s.substr(0, line));
    s.remove_prefix(line == s.npos ? s.size() : line);
  }
  // A number that cannot be read does not reject the line; LineNumber just keeps its value.
  if (Take(s, L" Line No: ")) ReadNumber(s, Frame.LineNumber);
}

}  // namespace

// Accepts a whole line or nothing: "Frame 3: 00401000 app.exe+00001000 Unit: Main" gives index 3,
// address 0x401000, module app.exe, offset 0x1000 and unit Main. The steps must follow the order
// in which StackFrameText writes, as each one looks only at the front of what is left.
std::optional<TKwFrameLine> ParseStackFrameLine(std::wstring_view Line) {
  std::wstring_view s = Trimmed(Line);
  TKwFrameLine frame;
  if (!Take(s, L"Frame ")) return std::nullopt;
  const size_t colon = s.find(L": ");
  if (colon == s.npos || !ReadNumber(s.substr(0, colon), frame.Index)) return std::nullopt;
  s.remove_prefix(colon + 2);
  std::uintptr_t address = 0;
  // Read at this process's pointer size, so a 32-bit process refuses an address written with 16
  // digits.
  if (!TakeHex(s, address)) return std::nullopt;
  frame.Frame.Address = reinterpret_cast<const void*>(address);
  // A line that ends after the address is complete: it is a frame in no module.
  if (!Take(s, L" ")) return s.empty() ? std::optional(frame) : std::nullopt;
  if (!TakeModuleAndOffset(s, frame.Frame)) return std::nullopt;
  for (TKwMapNote note : {TKwMapNote::NoMap, TKwMapNote::OtherBuild})
    if (Take(s, String(L" ") + MapNoteText(note))) frame.Frame.Note = note;
  if (!TakeExport(s, frame.Frame)) return std::nullopt;
  TakeNames(s, frame.Frame);
  return frame;
}

String ModuleLineText(const TKwLoadedModule& Module) {
  String line =
      L"Base: " + vcl::IntToHex(reinterpret_cast<std::uintptr_t>(Module.Base), sizeof(void*) * 2) +
      L" Size: " + vcl::IntToHex(Module.Size, 8) + L" Linked: " +
      vcl::IntToHex(Module.TimeStamp, 8) + L" Checksum: " + vcl::IntToHex(Module.CheckSum, 8);
  if (!Module.Version.empty()) line += L" Version: " + Module.Version;
  // The path comes last because it may contain blanks or even a label; the parser takes all that
  // remains as the path.
  return line + L" Path: " + Module.Path;
}

String ModuleListText(const std::vector<TKwLoadedModule>& Modules) {
  String result;
  for (const TKwLoadedModule& module : Modules) {
    if (!result.empty()) result += L"\r\n";
    result += ModuleLineText(module);
  }
  return result;
}

std::optional<TKwLoadedModule> ParseModuleLine(std::wstring_view Line) {
  std::wstring_view s = Trimmed(Line);
  TKwLoadedModule module;
  std::uintptr_t base = 0;
  // The base runs to the next blank, as its width depends on the process that wrote it; the other
  // three fields have exactly eight digits.
  if (!Take(s, L"Base: ") || !TakeHex(s, base) || !Take(s, L" Size: ") ||
      !TakeHex(s, module.Size, 8) || !Take(s, L" Linked: ") || !TakeHex(s, module.TimeStamp, 8) ||
      !Take(s, L" Checksum: ") || !TakeHex(s, module.CheckSum, 8))
    return std::nullopt;
  module.Base = reinterpret_cast<const void*>(base);
  if (Take(s, L" Version: ")) module.Version = String(TakeUntil(s, {L" Path: "}));
  // A path is required. The trimming above also removes the blank after an empty one, so this
  // label is then not found and the line is refused.
  if (!Take(s, L" Path: ") || s.empty()) return std::nullopt;
  module.Path = String(s);
  return module;
}

// Only Text is escaped; Tag goes in as it stands and must be a valid element name. Plain text
// leaves the tag out.
String FormatSection(const wchar_t* Tag, const String& Text, bool Xml) {
  if (!Xml) return L"\r\n" + Text + L" ";
  return L"\r\n    <" + String(Tag) + L">" + XmlEscape(Text) + L"</" + Tag + L">";
}

String ReportNote(const String& Note, bool Xml) {
  if (!Xml) return Note + L"\r\n";
  return L"\r\n    <NOTE>" + XmlEscape(Note) + L"</NOTE>";
}

String AssembleReport(std::span<const TKwReportSection> Rows, TKwLFormats Formats, bool Xml,
                      const std::function<String(const TKwReportSection&)>& Text) {
  String report;
  // Rows appear in the order given. Text is called only for a row that has a source and is
  // selected, so nothing is gathered for the others; an empty result still gets its section.
  for (const TKwReportSection& row : Rows)
    if (row.Text && Formats.Contains(row.Section)) report += FormatSection(row.Tag, Text(row), Xml);
  // The closing separator and line break belong to plain text only; in XML the caller gets just
  // the elements.
  if (!Xml) {
    if (Formats.Contains(lfSeparator)) report += String(L"\r\n") + KwSectionSeparator;
    report += L"\r\n";
  }
  return report;
}

}  // namespace kwlog
