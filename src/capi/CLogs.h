// The logs that the C interface hands out: made from a path and a format, found again by
// their handles, written, configured and closed.
#pragma once

#include <memory>

#include "platform/classes/SyncObjs.h"
#include "src/capi/include/kwlog/kwlogc.h"
#include "src/package/KwLog.h"

namespace kwlog::capi {

/// Points Log at Path, used as given (its extension too), in Format.
void SetLogFileAsGiven(TKwLogBase& Log, const vcl::String& Path, TKwLogFormatting Format);
/// A logger that writes to Path as SetLogFileAsGiven says.
vcl::TOwned<TKwLogBase> MakeLog(const vcl::String& Path, TKwLogFormatting Format);

/// One open log. Writes run side by side, as the logger allows; a change of its rollover
/// waits for the writes under way and holds back the next ones, so that every write reads
/// both settings of one call and none reads a setting half written.
class TCLog {
 public:
  explicit TCLog(vcl::TOwned<TKwLogBase> Log) : FLog(std::move(Log)) {}

  void Write(const vcl::String& Name, const vcl::String& Value);
  /// Rolls the log over past MaxSize bytes (0: never), keeping MaxFiles older files: both
  /// or neither. The logger checks the values (ERangeError naming the one it refuses); a
  /// size it cannot even hold raises KWLOG_ERROR_ARGUMENT.
  void SetRollover(unsigned long long MaxSize, int MaxFiles);

 private:
  vcl::TReadWriteLock FSettings;
  vcl::TOwned<TKwLogBase> FLog;
};

/// Handles are numbers, each handed out once, so that a closed or made-up handle is told
/// apart from an open log and never reaches freed memory. A log that a call has found stays
/// alive until that call is done with it, also when another thread closes it meanwhile.
kwlog_log* AddLog(vcl::TOwned<TKwLogBase> Log);
/// Raises KWLOG_ERROR_HANDLE for NULL and for a handle that is not an open log.
std::shared_ptr<TCLog> FindLog(kwlog_log* Handle);
/// Takes the log out of the table; it is freed once no call uses it. Raises as FindLog.
void RemoveLog(kwlog_log* Handle);

}  // namespace kwlog::capi
