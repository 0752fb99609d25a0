/*
 * Reads facts about the process, the machine and the display from Win32 and returns them as plain
 * values or as the structures the report's text functions take. The functions share no state and
 * need no order of calls. Where a failure is checked, the result is empty rather than an
 * exception. MeasureClockTicks blocks its caller for about half a second and changes scheduling
 * priorities meanwhile.
 */
#include <windows.h>

#include <intrin.h>
#include <shellapi.h>

#include "src/exceptions/SystemQueries.h"

#include "platform/rtl/Modules.h"

namespace kwlog {

using vcl::String;

String QueryExeName() { return vcl::ModulePath(GetModuleHandleW(nullptr)); }

std::vector<String> QueryParameters() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<String> params;
  if (!args) return params;
  for (int i = 1; i < count; ++i) params.emplace_back(args[i]);
  // CommandLineToArgvW allocates the array and its strings as one block, so this single call frees
  // both.
  LocalFree(args);
  return params;
}

String QueryComputerName() {
  wchar_t buffer[16] = {};
  DWORD size = 16;
  if (!GetComputerNameW(buffer, &size)) return String();
  return String(buffer, wcsnlen(buffer, 16));
}

std::optional<String> QueryUserName() {
  DWORD length = 0;
  // Asks only for the needed length, terminator included: a name of 5 characters gives 6, and the
  // buffer below gets 7.
  GetUserNameW(nullptr, &length);
  if (length == 0) return std::nullopt;
  std::vector<wchar_t> buffer(length + 1, L'\0');
  // A failure here yields an empty name, not nullopt, so the caller still sees a user name as
  // present.
  if (!GetUserNameW(buffer.data(), &length)) buffer[0] = L'\0';
  return String(buffer.data());
}

TKwMemoryFigures QueryMemoryFigures() {
  MEMORYSTATUS status = {};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  return {status.dwTotalPageFile, status.dwAvailPageFile, status.dwTotalVirtual,
          status.dwAvailVirtual,  status.dwTotalPhys,     status.dwAvailPhys,
          status.dwMemoryLoad};
}

TKwOSVersion QueryOSVersion() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return {};
  return {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
          info.szCSDVersion};
}

std::uint32_t QueryProcessorLevel() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  return info.wProcessorLevel;
}

std::uint64_t MeasureClockTicks() {
  HANDLE process = GetCurrentProcess();
  HANDLE thread = GetCurrentThread();
  DWORD priorityClass = GetPriorityClass(process);
  int threadPriority = GetThreadPriority(thread);
  SetPriorityClass(process, REALTIME_PRIORITY_CLASS);
  SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
  Sleep(10);
  std::uint64_t start = __rdtsc();
  Sleep(500);
  std::uint64_t stop = __rdtsc();
  SetThreadPriority(thread, threadPriority);
  SetPriorityClass(process, priorityClass);
  // With a counter running at 3 GHz this is about 1,500,000,000; dividing by 500,000 gives MHz.
  return stop - start;
}

std::vector<TKwDisplayAdapter> QueryDisplayAdapters() {
  std::vector<TKwDisplayAdapter> adapters;
  DISPLAY_DEVICEW device = {};
  device.cb = sizeof(device);
  for (DWORD index = 0; EnumDisplayDevicesW(nullptr, index, &device, 0); ++index) {
    adapters.push_back({device.DeviceName, device.DeviceString});
    // Each round starts from a cleared structure, whose cb must be set again before the next call.
    device = {};
    device.cb = sizeof(device);
  }
  return adapters;
}

TKwCodeModule QueryCodeModule(const void* Address) {
  void* module = vcl::ModuleOfAddress(Address);
  if (!module) return {};
  return {module, vcl::ModuleFileName(module)};
}

}  // namespace kwlog
