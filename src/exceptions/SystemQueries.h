// The live Win32 queries behind the environment sections of the exception report.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "src/exceptions/ReportSections.h"

namespace kwlog {

/// Full path of the process's executable.
vcl::String QueryExeName();
/// Command-line parameters of the process, without the program path (parameter 0).
std::vector<vcl::String> QueryParameters();
/// Computer name from GetComputerNameW (16 characters at most); empty on failure.
vcl::String QueryComputerName();
/// User name from GetUserNameW; none when the system reports no length.
std::optional<vcl::String> QueryUserName();
/// GlobalMemoryStatus.
TKwMemoryFigures QueryMemoryFigures();
/// GetVersionExW.
TKwOSVersion QueryOSVersion();
/// Processor level of GetSystemInfo.
std::uint32_t QueryProcessorLevel();
/// Time-stamp counter ticks over 500 ms, measured at real-time priority; the process's
/// priority class and the thread's priority are restored before it returns.
std::uint64_t MeasureClockTicks();
/// A loaded module: its handle (HMODULE) and its file name without the folder.
struct TKwCodeModule {
  const void* Handle = nullptr;
  vcl::String FileName;
};
/// The module whose image holds Address; none (null handle) outside every module.
TKwCodeModule QueryCodeModule(const void* Address);
/// Every display adapter EnumDisplayDevicesW returns, in index order.
std::vector<TKwDisplayAdapter> QueryDisplayAdapters();

}  // namespace kwlog
