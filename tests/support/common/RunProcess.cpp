#include <windows.h>

#include "tests/support/common/RunProcess.h"

namespace kwtest {

namespace {

// Wine starts a Unix program without a process handle and leaves a stale number in the
// thread handle (0x52 in one run), which can be another handle of this process; closing it
// broke every later named object of the test: only a process with a handle has its two
// handles closed.
void CloseStarted(const PROCESS_INFORMATION& Started) {
  if (!Started.hProcess) return;
  CloseHandle(Started.hProcess);
  CloseHandle(Started.hThread);
}

// Under load Wine now and then fails to start a program that is there (a test saw "not
// started" twice in many full runs, once for kweventlog and once for kwmapresolve): a start
// that failed is tried again; nothing of the program ran.
bool Start(const std::wstring& Line, BOOL Inherit, STARTUPINFOW& Info,
           PROCESS_INFORMATION& Started) {
  for (int attempt = 1;; ++attempt) {
    std::wstring line = Line;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, Inherit, 0, nullptr, nullptr, &Info,
                       &Started))
      return true;
    if (attempt == 3) return false;
    Sleep(200);
  }
}

}  // namespace

TRunResult RunProcess(const std::wstring& CommandLine, TCapture Capture) {
  TRunResult result;
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return result;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  const bool toOut = Capture == TCapture::StdOut;
  si.hStdOutput = toOut ? writeEnd : GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = toOut ? GetStdHandle(STD_ERROR_HANDLE) : writeEnd;
  PROCESS_INFORMATION pi{};
  result.Started = Start(CommandLine, TRUE, si, pi);
  // Our copy of the write end must go, or the read below never sees the end of the stream.
  CloseHandle(writeEnd);
  char buffer[4096];
  DWORD got = 0;
  while (result.Started && ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    result.Output.append(buffer, got);
  CloseHandle(readEnd);
  if (result.Started && pi.hProcess) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &result.ExitCode);
  }
  CloseStarted(pi);
  return result;
}

TProcess::TProcess(const std::wstring& CommandLine, const std::wstring& OutputFile) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  HANDLE output = INVALID_HANDLE_VALUE;
  if (!OutputFile.empty()) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    output = CreateFileW(OutputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = output;
  }
  PROCESS_INFORMATION pi{};
  const bool started = Start(CommandLine, output != INVALID_HANDLE_VALUE, si, pi);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!started || !pi.hProcess) return;
  CloseHandle(pi.hThread);
  FProcess = pi.hProcess;
}

bool TProcess::Times(FILETIME& Created, FILETIME& Exited, FILETIME& Kernel, FILETIME& User) const {
  return FProcess && GetProcessTimes(FProcess, &Created, &Exited, &Kernel, &User);
}

TProcess::TProcess(TProcess&& Other) noexcept : FProcess(Other.FProcess) {
  Other.FProcess = nullptr;
}

TProcess::~TProcess() {
  if (FProcess) CloseHandle(FProcess);
}

bool TProcess::Wait(unsigned long TimeoutMs, unsigned long& ExitCode) {
  if (!FProcess || WaitForSingleObject(FProcess, TimeoutMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(FProcess, &ExitCode) != 0;
}

bool TProcess::Terminate(unsigned long ExitCode) {
  return FProcess && TerminateProcess(FProcess, ExitCode) &&
         WaitForSingleObject(FProcess, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace kwtest
