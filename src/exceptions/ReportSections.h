// Text layout of the exception report: each section as a function of the values the
// platform reported, the wrapping of sections and the assembly of the whole report.
// Nothing here queries the system, so every layout is testable with given values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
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

/// Why a frame's module has no names from a map file; the frame line says it after the
/// module and offset, on the first frame of that module only.
enum class TKwMapNote : std::uint8_t { None, NoMap, OtherBuild };
/// "(no map)", "(map of another build)"; empty for None.
const wchar_t* MapNoteText(TKwMapNote Note);

/// One frame of an exception's call stack: the call site (the return address minus 1; for
/// the innermost frame the raise address), the module holding it and its offset from the
/// module's code section, which is the offset its map file lists. Unit, procedure and line
/// come from the module's map file and stay empty (0) without a map entry; a module without
/// a map names the export at or nearest below the address instead.
struct TKwStackFrame {
  const void* Address = nullptr;
  vcl::String Module;
  std::uint32_t Offset = 0;
  vcl::String UnitName;
  vcl::String MethodName;
  int LineNumber = 0;
  TKwMapNote Note = TKwMapNote::None;
  /// The exported name and the distance of the address from it; empty when none.
  vcl::String ExportName;
  std::uint32_t ExportOffset = 0;
};
/// "Frame <n>: <address> <module>+<offset>", then the note, "<module>!<export>+0x<distance>",
/// " Unit: ", " Procedure: " and " Line No: " with the values known; a frame outside any
/// module shows its address alone.
vcl::String StackFrameText(int Index, const TKwStackFrame& Frame);
/// One line per frame, innermost first, separated by line breaks; empty without frames.
vcl::String CallStackText(const std::vector<TKwStackFrame>& Frames);
/// A frame line as StackFrameText writes it (blanks around it allowed), with its index.
struct TKwFrameLine {
  int Index = 0;
  TKwStackFrame Frame;
};
std::optional<TKwFrameLine> ParseStackFrameLine(std::wstring_view Line);

/// One module loaded in the process, as the module list shows it.
struct TKwLoadedModule {
  const void* Base = nullptr;
  std::uint32_t Size = 0;
  /// The linker's time stamp and the image's checksum in the module's header: with the size
  /// they tell one build of a module from another, also two linked in the same second.
  std::uint32_t TimeStamp = 0;
  std::uint32_t CheckSum = 0;
  /// The file version of its version resource ("6.1.7601.24000"); empty without one.
  vcl::String Version;
  vcl::String Path;
};
/// "Base: <address> Size: <size> Linked: <time stamp> Checksum: <checksum>", " Version:
/// <version>" when known, and " Path: <full path>".
vcl::String ModuleLineText(const TKwLoadedModule& Module);
/// One line per module, separated by line breaks.
vcl::String ModuleListText(const std::vector<TKwLoadedModule>& Modules);
/// A module line as ModuleLineText writes it (blanks around it allowed).
std::optional<TKwLoadedModule> ParseModuleLine(std::wstring_view Line);

struct TKwReportContext;
/// One row of the report's section table: the section, its element tag and the function that
/// makes its text from what the report is made of. The row of lfSeparator has neither: it
/// only closes a text report.
struct TKwReportSection {
  TKwLFormat Section;
  const wchar_t* Tag;
  vcl::String (*Text)(const TKwReportContext&);
};
/// Whether Rows hold each member of TKwLFormat once, with a tag and a text for each but
/// lfSeparator: what a section table must hold, checked where one is defined.
constexpr bool HoldsEachSectionOnce(std::span<const TKwReportSection> Rows) {
  if (Rows.size() != KwReportSectionCount) return false;
  for (size_t section = 0; section < KwReportSectionCount; ++section) {
    int found = 0;
    for (const TKwReportSection& row : Rows) {
      if (row.Section != section) continue;
      const bool closing = row.Section == lfSeparator;
      if (closing != (row.Text == nullptr) || closing != (row.Tag[0] == L'\0')) return false;
      ++found;
    }
    if (found != 1) return false;
  }
  return true;
}

/// One section of the report: an XML element named Tag on its own line (text escaped by XmlEscape), or a
/// text line followed by a blank.
vcl::String FormatSection(const wchar_t* Tag, const vcl::String& Text, bool Xml);
/// A line added to a finished report (why its minidump is missing, a failed handler): in
/// text formatting the note and a line break; in XML an element NOTE on its own line.
vcl::String ReportNote(const vcl::String& Note, bool Xml);
/// The whole report: the sections of Formats in the order of Rows, each with the text that
/// Text gives for its row, wrapped by FormatSection, closed in text formatting by the
/// separator (when chosen) and a line break.
vcl::String AssembleReport(std::span<const TKwReportSection> Rows, TKwLFormats Formats, bool Xml,
                           const std::function<vcl::String(const TKwReportSection&)>& Text);

}  // namespace kwlog
