// The log write of WriteAsString for a log named by path and format, for writers that hold
// no logger (the upload worker, which may outlive the logger that started it). Internal to
// the log core.
#pragma once

#include "src/core/GroupCommit.h"

namespace kwlog {

/// Appends one entry to Target as WriteAsString does (nothing for an empty value).
void WriteLogEntry(const TLogTarget& Target, const vcl::String& AName, const vcl::String& AValue);

}  // namespace kwlog
