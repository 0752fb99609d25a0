// The exception logger's class filter: which handled exceptions get a report.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "src/exceptions/LogErrorTypes.h"

namespace kwlog {

/// The three filter sets of a logger.
struct TKwExceptionFilter {
  TKwExceptionStandards Standard = TKwExceptionStandards::FromMask(KwAllStandardsMask);
  TKwExceptionClasses Classes = TKwExceptionClasses::FromMask(KwAllClassesMask);
  TKwExceptionGraphics Graphics = TKwExceptionGraphics::FromMask(KwAllGraphicsMask);
};

/// Tests E against the 50 filter classes in their fixed order (standard, classes,
/// graphics, each by ordinal); the first class E is an instance of decides by whether
/// its member is in its set. An exception of none of these classes passes.
bool PassesFilter(const vcl::Exception& E, const TKwExceptionFilter& Filter);

}  // namespace kwlog
