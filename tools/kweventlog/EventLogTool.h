// kweventlog [--server NAME] [--log NAME] [--last N]: the newest N records of an event log
// with time, source, ID, type and formatted message, built on the event log component.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"
#include "tools/common/ToolCommandLine.h"

namespace kweventlog {

inline constexpr int kExitListed = 0;
inline constexpr int kExitCannotOpen = 1;
inline constexpr int kExitUsage = kwtool::kExitUsage;

/// The tool, for kwtool::RunTool (tests run it in-process) and kwtool::ToolMain.
extern const kwtool::TTool EventLogTool;

/// The name the tool shows for an event type ("Error", "Warning", ...; else the number).
kwlog::vcl::String EventTypeName(std::uint16_t EventType);

}  // namespace kweventlog
