// The logs that the C interface hands out: made from a path and a format, found again by
// their handles, configured and closed.
#pragma once

#include <memory>

#include "src/capi/include/kwlog/kwlogc.h"
#include "src/package/KwLog.h"

namespace kwlog::capi {

/// Points Log at Path, used as given (its extension too), in Format.
void SetLogFileAsGiven(TKwLogBase& Log, const vcl::String& Path, TKwLogFormatting Format);
/// A logger that writes to Path as SetLogFileAsGiven says.
vcl::TOwned<TKwLogBase> MakeLog(const vcl::String& Path, TKwLogFormatting Format);

/// Handles are numbers, each handed out once, so that a closed or made-up handle is told
/// apart from an open log and never reaches freed memory. A log that a call has found stays
/// alive until that call is done with it, also when another thread closes it meanwhile.
kwlog_log* AddLog(vcl::TOwned<TKwLogBase> Log);
/// Raises KWLOG_ERROR_HANDLE for NULL and for a handle that is not an open log.
std::shared_ptr<TKwLogBase> FindLog(kwlog_log* Handle);
/// Takes the log out of the table; it is freed once no call uses it. Raises as FindLog.
void RemoveLog(kwlog_log* Handle);

/// Rolls Log over past MaxSize bytes, keeping MaxFiles older files; the logger checks the
/// values. This build has no rollover: KWLOG_ERROR_UNAVAILABLE.
void SetRollover(TKwLogBase& Log, unsigned long long MaxSize, int MaxFiles);

}  // namespace kwlog::capi
