/*
 * Turns an exception into report text from one table, whose rows pair a section with its tag and a
 * function that makes its text. The same table answers tag lookups, so report and tags cannot
 * drift apart. The functions capture nothing and get the logger, exception and description through
 * a context; date and time are read when their row is called, not when the exception was raised.
 */
#include "src/exceptions/LogErrorReport.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "src/exceptions/LogError.h"

namespace kwlog {

using vcl::String;

namespace {

using C = const TKwReportContext&;

// A new section is a member of TKwLFormat, a row here and the logger's text for it.
constexpr TKwReportSection Sections[] = {
    {lfDate, L"DATE", [](C) { return vcl::FormatDateTime(L"c", vcl::Date()); }},
    {lfTime, L"TIME", [](C) { return vcl::FormatDateTime(L"tt", vcl::Now()); }},
    {lfPhysAddress, L"ADDRESS",
     [](C c) { return vcl::Format(L"Phys.addr: %p", {c.E.RaiseAddress()}); }},
    {lfExceptionClassName, L"CLASSNAME",
     [](C c) { return vcl::Format(L"Classname: %s", {String(c.E.ClassName())}); }},
    {lfMessage, L"MESSAGE", [](C c) { return vcl::Format(L"Message: %s", {c.Description}); }},
    {lfSourceLine, L"LINE", [](C c) { return c.Log.GetFormattedSource(); }},
    {lfCallStack, L"STACK", [](C c) { return c.Log.GetFormattedStack(c.E); }},
    {lfModules, L"MODULES", [](C c) { return c.Log.GetModuleList(); }},
    {lfApplication, L"APPLICATION", [](C c) { return c.Log.GetApplicationDetails(); }},
    {lfActiveControl, L"CONTROL", [](C c) { return c.Log.GetActiveControlDetails(); }},
    {lfComputerInfo, L"MACHINE", [](C c) { return c.Log.GetComputerInfo(); }},
    {lfOSInfo, L"OS", [](C c) { return c.Log.GetOSInfo(); }},
    {lfCPUInfo, L"CPU", [](C c) { return c.Log.GetCPUInfo(false); }},
    {lfMemoryInfo, L"MEMORY", [](C c) { return c.Log.GetMemoryInfo(); }},
    {lfVideoCard, L"VIDEO", [](C c) { return c.Log.GetVideoCardInfo(); }},
    {lfSeparator, L"", nullptr},
};
// A section added to the enumeration without a row, or given two, stops the build here.
static_assert(HoldsEachSectionOnce(Sections),
              "each member of TKwLFormat needs one row, with tag and text but for lfSeparator");

}  // namespace

std::span<const TKwReportSection> ReportSections() { return Sections; }

const wchar_t* SectionTag(TKwLFormat Section) {
  // lfOSInfo gives "OS"; a value without a row gives the same empty tag as lfSeparator.
  for (const TKwReportSection& row : Sections)
    if (row.Section == Section) return row.Tag;
  return L"";
}

String TKwExceptionLog::BuildReport(const vcl::Exception& E, const String& Description) const {
  // Holds references only, so it must not outlive this call.
  const TKwReportContext context{*this, E, Description};
  // The callback must not be run for the lfSeparator row, whose Text is null.
  return AssembleReport(Sections, FFormats, !TextFormatting(),
                        [&](const TKwReportSection& row) { return row.Text(context); });
}

}  // namespace kwlog
