// Message texts of event-log records: the source's message files from the registry and
// the message formatted from the first file that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog::eventlog {

/// The "EventMessageFile" value of HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Log\Source
/// on the local computer; empty when the key or value is missing.
vcl::String ReadEventMessageFiles(const vcl::String& Log, const vcl::String& Source);

/// The file names of an "EventMessageFile" value, in list order; empty entries are dropped.
std::vector<vcl::String> SplitMessageFiles(const vcl::String& Value);

/// Name with its environment references expanded in full, however long the result;
/// empty when the expansion fails.
vcl::String ExpandMessageFileName(const vcl::String& Name);

/// Text without its trailing line break (CR LF or a lone LF); any other text, also one
/// shorter than two characters, stays as it is.
vcl::String CutTrailingLineBreak(vcl::String Text);

/// Message EventID formatted from the first file of Files (names not yet expanded) that
/// loads and holds it, with %1, %2, ... replaced by Strings; inserts beyond Strings stay in
/// the text as written. Empty when no file yields a text.
vcl::String FormatEventMessage(const std::vector<vcl::String>& Files, std::uint32_t EventID,
                               const std::vector<vcl::String>& Strings);

}  // namespace kwlog::eventlog
