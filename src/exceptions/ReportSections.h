// Text layout of the exception report: each section as a function of the values the
// platform reported, the wrapping of sections and the assembly of the whole report.
// Nothing here queries the system, so every layout is testable with given values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "src/exceptions/LogErrorTypes.h"

namespace kwlog {

/// The line that opens every non-empty environment section of a text report.
inline constexpr wchar_t KwSectionSeparator[] = L"======\r\n";

/// Puts the separator line in front of a non-empty body when the report is text.
vcl::String Separated(const vcl::String& Body, bool TextFormatting);

/// Results of a map file analysis, as the source-location section reads them.
struct TKwSourceLocation {
  bool Analyzed = false;
  vcl::String UnitName;
  vcl::String MethodName;
  int LineNumber = 0;
};
/// Empty without an analysis; otherwise a line break, then the unit, procedure and
/// line number lines that are known (the last without a line break).
vcl::String SourceLocationText(const TKwSourceLocation& Location);

/// Executable path, title and command-line parameters (parameter 0 excluded).
vcl::String ApplicationText(const vcl::String& ExeName, const vcl::String& Title,
                            const std::vector<vcl::String>& Params);

/// Active form (component name and caption of the active custom form) and control.
struct TKwActiveControl {
  bool HasForm = false;
  vcl::String FormName;
  vcl::String FormCaption;
  bool HasControl = false;
  vcl::String ControlName;
};
vcl::String ActiveControlText(const TKwActiveControl& Active);

/// Computer line (always) and the user name line when a user name was available.
vcl::String ComputerText(const vcl::String& ComputerName,
                         const std::optional<vcl::String>& UserName);

/// Byte counts of the memory status query and the memory load in percent.
struct TKwMemoryFigures {
  std::uint64_t TotalPageFile = 0;
  std::uint64_t AvailPageFile = 0;
  std::uint64_t TotalVirtual = 0;
  std::uint64_t AvailVirtual = 0;
  std::uint64_t TotalPhys = 0;
  std::uint64_t AvailPhys = 0;
  std::uint32_t MemoryLoad = 0;
};
vcl::String MemoryText(const TKwMemoryFigures& Figures);

/// The values of the version query that the operating-system section uses.
struct TKwOSVersion {
  std::uint32_t PlatformId = 0;
  std::uint32_t Major = 0;
  std::uint32_t Minor = 0;
  std::uint32_t Build = 0;
  vcl::String CSDVersion;
};
/// Name from the table of known systems; empty for a system the table does not know.
vcl::String OSName(const TKwOSVersion& Version);
/// Name and bracketed build; empty for a platform identifier other than 1 and 2.
vcl::String OSText(const TKwOSVersion& Version);

/// Family text of a processor level ("80386" ... "Pentium Pro", else the number).
vcl::String ProcessorFamily(std::uint32_t Level);
/// Clock rate in MHz from the counter ticks of a 500 ms interval (low 32 bits used).
vcl::String ClockRateText(std::uint64_t TickDifference);

/// One display adapter as the enumeration reports it.
struct TKwDisplayAdapter {
  vcl::String DeviceName;
  vcl::String DeviceString;
};
/// One "Device: ...  Name: ..." line per adapter, separated by line breaks.
vcl::String VideoText(const std::vector<TKwDisplayAdapter>& Adapters);

/// One frame of an exception's call stack: the call site (the return address minus 1; for
/// the innermost frame the raise address), the module holding it and its offset from the
/// module's code section, which is the offset its map file lists. Unit, procedure and line
/// come from the map file and stay empty (0) without a map entry.
struct TKwStackFrame {
  const void* Address = nullptr;
  vcl::String Module;
  std::uint32_t Offset = 0;
  vcl::String UnitName;
  vcl::String MethodName;
  int LineNumber = 0;
};
/// "Frame <n>: <address> <module>+<offset>", then " Unit: ", " Procedure: " and " Line No: "
/// with the values known; a frame outside any module shows its address alone.
vcl::String StackFrameText(int Index, const TKwStackFrame& Frame);
/// One line per frame, innermost first, separated by line breaks; empty without frames.
vcl::String CallStackText(const std::vector<TKwStackFrame>& Frames);

/// The sections in the order the report takes them.
inline constexpr TKwLFormat KwReportOrder[] = {
    lfDate,       lfTime,      lfPhysAddress, lfExceptionClassName, lfMessage,
    lfSourceLine, lfCallStack, lfApplication, lfActiveControl,      lfComputerInfo,
    lfOSInfo,     lfCPUInfo,   lfMemoryInfo,  lfVideoCard};

/// Element tag of a report section; empty for lfSeparator.
const wchar_t* SectionTag(TKwLFormat Section);
/// One section of the report: an XML element on its own line (text escaped by XmlEscape), or a
/// text line followed by a blank.
vcl::String FormatSection(TKwLFormat Section, const vcl::String& Text, bool Xml);
/// A line added to a finished report (why its minidump is missing, a failed handler): in
/// text formatting the note and a line break; in XML an element NOTE on its own line.
vcl::String ReportNote(const vcl::String& Note, bool Xml);
/// The whole report: the chosen sections in KwReportOrder, each wrapped by FormatSection,
/// closed in text formatting by the separator (when chosen) and a line break.
vcl::String AssembleReport(TKwLFormats Formats, bool Xml,
                           const std::function<vcl::String(TKwLFormat)>& SectionText);

}  // namespace kwlog
