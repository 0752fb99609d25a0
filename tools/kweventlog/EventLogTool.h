// kweventlog [--server NAME] [--log NAME] [--last N]: the newest N records of an event log
// with time, source, ID, type and formatted message, built on the event log component.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kweventlog {

inline constexpr int kExitListed = 0;
inline constexpr int kExitCannotOpen = 1;
inline constexpr int kExitUsage = 2;

/// Runs the tool on Args (the program name left out), writing UTF-8 text to Out and Err;
/// returns the exit status.
int RunEventLogTool(const std::vector<kwlog::vcl::String>& Args, std::string& Out,
                    std::string& Err);

/// The name the tool shows for an event type ("Error", "Warning", ...; else the number).
kwlog::vcl::String EventTypeName(std::uint16_t EventType);

}  // namespace kweventlog
