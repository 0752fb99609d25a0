#include "src/exceptions/ReportSections.h"

#include <array>

#include "platform/rtl/Numbers.h"
#include "src/core/XmlText.h"

namespace kwlog {

using vcl::String;

String Separated(const String& Body, bool TextFormatting) {
  if (Body.empty() || !TextFormatting) return Body;
  return KwSectionSeparator + Body;
}

String SourceLocationText(const TKwSourceLocation& Location) {
  if (!Location.Analyzed) return String();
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
  String sp = vcl::Trim(v.CSDVersion);
  if (v.Minor < 10) return sp == L"B" ? L"Microsoft Windows 95 OSR 2" : L"Microsoft Windows 95";
  if (v.Minor < 90) return sp == L"A" ? L"Microsoft Windows 98 SE" : L"Microsoft Windows 98";
  if (v.Minor == 90) return L"Microsoft Winsows ME";
  return String();
}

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

String StackFrameText(int Index, const TKwStackFrame& Frame) {
  String line = L"Frame " + vcl::IntToStr(Index) + L": " +
                vcl::IntToHex(reinterpret_cast<std::uintptr_t>(Frame.Address), sizeof(void*) * 2);
  if (Frame.Module.empty()) return line;
  line += L" " + Frame.Module + L"+" + vcl::IntToHex(Frame.Offset, 8);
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

constexpr std::array<const wchar_t*, 15> SectionTags = {
    L"DATE",    L"TIME",    L"ADDRESS", L"CLASSNAME", L"MESSAGE", L"",      L"LINE", L"APPLICATION",
    L"CONTROL", L"MACHINE", L"OS",      L"CPU",       L"MEMORY",  L"VIDEO", L"STACK"};

}  // namespace

const wchar_t* SectionTag(TKwLFormat Section) { return SectionTags[Section]; }

String FormatSection(TKwLFormat Section, const String& Text, bool Xml) {
  if (!Xml) return L"\r\n" + Text + L" ";
  String tag = SectionTag(Section);
  return L"\r\n    <" + tag + L">" + XmlEscape(Text) + L"</" + tag + L">";
}

String ReportNote(const String& Note, bool Xml) {
  if (!Xml) return Note + L"\r\n";
  return L"\r\n    <NOTE>" + XmlEscape(Note) + L"</NOTE>";
}

String AssembleReport(TKwLFormats Formats, bool Xml,
                      const std::function<String(TKwLFormat)>& SectionText) {
  String report;
  for (TKwLFormat section : KwReportOrder)
    if (Formats.Contains(section)) report += FormatSection(section, SectionText(section), Xml);
  if (!Xml) {
    if (Formats.Contains(lfSeparator)) report += String(L"\r\n") + KwSectionSeparator;
    report += L"\r\n";
  }
  return report;
}

}  // namespace kwlog
