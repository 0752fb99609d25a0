// Reports of a dying process and minidumps.
// crash_report_ms: from a null write in a worker thread of crashapp.exe to its report on
// disk (default sections plus the source line and the call stack; the map file loaded
// before), measured inside the child from just before the fault to the runtime's terminate
// handler, which the capture calls once the report is written and stored: process start
// and end are excluded. Median of 11 child processes.
// minidump_ms: one mdNormal minidump of this process for a caught access violation, median
// of 11.
// usage: bench_crash [CRASHAPP.exe] (by default the one of the same build tree)
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/TempFiles.h"
#include "bench/common/Timing.h"
#include "platform/rtl/Exceptions.h"
#include "src/exceptions/MiniDump.h"

namespace {

using kwlog::vcl::String;

constexpr int Runs = 11;
constexpr DWORD ChildLimitMs = 60000;

String DefaultCrashApp() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return kwlog::vcl::ExtractFilePath(path) + L"..\\..\\tests\\exceptions\\crash\\crashapp.exe";
}

// Microseconds the child reported; negative when it reported none.
double CrashOnce(const String& CrashApp, const String& Folder, int Run) {
  const String log = Folder + L"\\crash" + std::to_wstring(Run) + L".log";
  const String timing = log + L".us";
  std::wstring line =
      L"\"" + CrashApp + L"\" \"" + log + L"\" nullwrite stdthread --bench \"" + timing + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  if (WaitForSingleObject(pi.hProcess, ChildLimitMs) != WAIT_OBJECT_0)
    TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  const std::string us = kwbench::ReadBytes(timing);
  return us.empty() ? -1 : std::stod(us);
}

int* volatile gNowhere = nullptr;

double MiniDumpMs(const String& Folder) {
  std::vector<double> times;
  try {
    *gNowhere = 1;
  } catch (kwlog::vcl::Exception& e) {
    kwlog::PrepareMiniDumps();
    for (int i = 0; i < Runs; ++i) {
      const String path = Folder + L"\\bench" + std::to_wstring(i) + L".dmp";
      const double start = kwbench::Seconds();
      const String failure = kwlog::WriteMiniDump(path, kwlog::mdNormal, e, nullptr, L"report");
      times.push_back((kwbench::Seconds() - start) * 1000.0);
      if (!failure.empty()) {
        std::fprintf(stderr, "bench_crash: %s\n", kwlog::vcl::ToUtf8(failure).c_str());
        return -1;
      }
    }
  }
  return kwbench::Median(times);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const String crashApp = argc > 1 ? String(argv[1]) : DefaultCrashApp();
  const String folder = kwbench::MakeTempFolder(L"kwlog-bench-crash");
  std::vector<double> reports;
  for (int i = 0; i < Runs; ++i) {
    const double us = CrashOnce(crashApp, folder, i);
    if (us < 0) {
      std::fprintf(stderr, "bench_crash: %s left no timing\n",
                   kwlog::vcl::ToUtf8(crashApp).c_str());
      return 1;
    }
    reports.push_back(us / 1000.0);
  }
  std::printf("crash_report_ms: %.3f\n", kwbench::Median(reports));
  const double dump = MiniDumpMs(folder);
  if (dump < 0) return 1;
  std::printf("minidump_ms: %.3f\n", dump);
  return 0;
}
