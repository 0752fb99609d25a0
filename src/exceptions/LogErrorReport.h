// The exception logger's report sections, one row each: tag, place in the report and text.
// The one table that the report, the tags and the section enumeration are held to.
#pragma once

#include <span>

#include "platform/rtl/Exceptions.h"
#include "src/exceptions/ReportSections.h"

namespace kwlog {

class TKwExceptionLog;

/// What the sections of one report are made from.
struct TKwReportContext {
  const TKwExceptionLog& Log;
  const vcl::Exception& E;
  /// The standard description of E, cut to 1023 characters.
  const vcl::String& Description;
};

/// Every report section, in the order the report takes them (lfSeparator, which only closes
/// a text report, last).
std::span<const TKwReportSection> ReportSections();
/// Element tag of a report section; empty for lfSeparator.
const wchar_t* SectionTag(TKwLFormat Section);

}  // namespace kwlog
