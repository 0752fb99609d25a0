// One write sequence of a log: entries put into the file at the place its format gives, the
// log rolled over where its size limit says. Shared by the log write and the bounded write
// of a process that is going down. Internal to the log core.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Strings.h"
#include "src/core/GroupCommit.h"
#include "src/core/KeptLog.h"
#include "src/core/LogHandle.h"
#include "src/core/LogTurn.h"

namespace kwlog {

/// One entry as a log takes it: the value's UTF-8 bytes in a text log; in an XML log the
/// element without the closing tag, which a sequence writes once behind all its entries.
std::string LogEntryBytes(bool Xml, const vcl::String& AName, const vcl::String& AValue);

/// Writes Entries into Target's log under Turn through Kept (opened on first need): as many
/// as fit at the place the format gives; when the next does not fit, the log rolls over and
/// the rest start a new file. A rollover that fails leaves them all in this file; the next
/// sequence tries again.
void WriteSequence(TLogTurn& Turn, TKeptLog& Kept, const TLogTarget& Target,
                   std::span<const std::string_view> Entries);

/// Writes Entries into File, a log of Format that no other writer knows (no turn, no
/// rollover): at its end, or in an XML log in place of its closing tag (behind the header in
/// an empty file).
void AppendToFile(TLogHandle& File, TKwLogFormatting Format,
                  std::span<const std::string_view> Entries);

}  // namespace kwlog
