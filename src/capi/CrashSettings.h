// What a kwlog_crash_config asks for, checked field by field and turned into the suite's
// values, before anything is installed.
#pragma once

#include <optional>

#include "src/capi/include/kwlog/kwlogc.h"
#include "src/package/KwLog.h"

namespace kwlog::capi {

struct TCrashSettings {
  vcl::String LogPath;
  TKwLogFormatting Format = kwlfText;
  TKwLFormats Sections;
  std::optional<vcl::String> MapFile;
  std::optional<vcl::String> MapSearchPath;
  TKwLMiniDump MiniDump = mdNone;
  bool CatchAll = false;
  TKwLErrorDialog Dialog = edNone;
  std::optional<vcl::String> UploadUrl;
  kwlog_report_fn OnReport = nullptr;
  void* User = nullptr;
};

/// The settings of Config; raises ECApiError naming the first field that is wrong
/// (KWLOG_ERROR_ARGUMENT, or KWLOG_ERROR_ENCODING for text that is not UTF-8).
TCrashSettings ReadCrashConfig(const kwlog_crash_config* Config);

}  // namespace kwlog::capi
