// Writer processes for the tests of many processes on one log, one mode per run; options
// after the mode's arguments: xml, keep (KeepLogOpen), max=N (MaxLogSize), files=N.
//   core_log_writer write LOG COUNT TAG GATE [options]
//     signals the event GATE-TAG, waits for the event GATE, writes COUNT entries named TAG
//     with the values TAG-0, TAG-1, ... (text: one line each) and prints
//     "ok=N raised=M retries=R" (R: sharing violations retried), the first error's message on
//     the next line.
//   core_log_writer steps LOG COUNT TAG GATE [options]
//     writes its next entry each time the event GATE-TAG-go is signalled and signals
//     GATE-TAG-done after it, COUNT times; prints as write does.
//   core_log_writer hold LOG TAG GATE
//     takes the turn of the XML log LOG as a write does (taking back what a writer that died
//     before left torn), writes the first half of an entry in place of its closing tag,
//     signals GATE-TAG, waits up to 60 s for GATE-TAG-end and ends without
//     finishing: a writer that dies inside its turn (the test may also kill it first).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/core/KeptLog.h"
#include "src/core/LogBase.h"
#include "src/core/LogTurn.h"

namespace {

using namespace kwlog;

constexpr DWORD kGateWaitMs = 60000;

HANDLE OpenNamed(const std::wstring& name, DWORD access) {
  return OpenEventW(access, FALSE, name.c_str());
}

bool Signal(const std::wstring& name) {
  HANDLE h = OpenNamed(name, EVENT_MODIFY_STATE);
  const bool ok = h && SetEvent(h);
  if (h) CloseHandle(h);
  return ok;
}

bool Await(const std::wstring& name) {
  HANDLE h = OpenNamed(name, SYNCHRONIZE);
  const bool ok = h && WaitForSingleObject(h, kGateWaitMs) == WAIT_OBJECT_0;
  if (h) CloseHandle(h);
  return ok;
}

vcl::TOwned<TKwLogBase> Logger(const std::wstring& path, const std::vector<std::wstring>& options) {
  vcl::TOwned<TKwLogBase> log(vcl::TComponent::New<TKwLogBase>(nullptr));
  for (const std::wstring& o : options) {
    if (o == L"xml") log->SetFormatting(kwlfXML);
    if (o == L"keep") log->SetKeepLogOpen(true);
    if (o.starts_with(L"max=")) log->SetMaxLogSize(std::stoll(o.substr(4)));
    if (o.starts_with(L"files=")) log->SetMaxLogFiles(std::stoi(o.substr(6)));
  }
  log->SetLogFile(path);  // after Formatting, which rewrites the extension
  return log;
}

// Writes count entries, before each one waiting for `before` to say so.
int WriteEntries(TKwLogBase& log, int count, const std::wstring& tag,
                 bool (*before)(int, const std::wstring&)) {
  int ok = 0, raised = 0;
  std::string first;
  const std::wstring end = log.Formatting() == kwlfXML ? L"" : L"\r\n";
  for (int i = 0; i < count; ++i) {
    if (before && !before(i, tag)) return 3;
    try {
      log.WriteAsString(tag, tag + L"-" + std::to_wstring(i) + end);
      ++ok;
    } catch (const vcl::Exception& e) {
      if (raised++ == 0) first = vcl::ToUtf8(e.Message());
    }
  }
  std::printf("ok=%d raised=%d retries=%llu\n%s", ok, raised,
              static_cast<unsigned long long>(TKeptLog::ShareRetries()), first.c_str());
  return 0;
}

std::wstring StepGate;

bool AwaitStep(int i, const std::wstring& tag) {
  return (i == 0 || Signal(StepGate + L"-" + tag + L"-done")) &&
         Await(StepGate + L"-" + tag + L"-go");
}

int Hold(const std::wstring& path, const std::wstring& tag, const std::wstring& gate) {
  TLogTurn turn(path);
  TKeptLog kept;
  TLogHandle* file = &kept.Open(turn, {path, kwlfXML});
  const std::int64_t at = file->CloseTagStart(file->Size());
  const std::string entry = "  <" + vcl::ToUtf8(tag) + ">" + vcl::ToUtf8(tag) + "-0\r\n  </" +
                            vcl::ToUtf8(tag) + ">\r\n</DATA>";
  turn.Mutex().BeginWrite(at, at + static_cast<std::int64_t>(entry.size()));
  file->WriteAt(at, std::string_view(entry).substr(0, entry.size() / 2));
  if (!Signal(gate + L"-" + tag)) return 3;
  Await(gate + L"-" + tag + L"-end");
  ExitProcess(0);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 5) return 2;
  const std::wstring mode = argv[1], path = argv[2];
  if (mode == L"hold") return Hold(path, argv[3], argv[4]);
  if (argc < 6) return 2;
  const int count = std::stoi(argv[3]);
  const std::wstring tag = argv[4], gate = argv[5];
  const std::vector<std::wstring> options(argv + 6, argv + argc);
  vcl::TOwned<TKwLogBase> log = Logger(path, options);
  if (mode == L"steps") {
    StepGate = gate;
    const int result = WriteEntries(*log, count, tag, &AwaitStep);
    Signal(gate + L"-" + tag + L"-done");
    return result;
  }
  if (mode != L"write" || !Signal(gate + L"-" + tag) || !Await(gate)) return 3;
  return WriteEntries(*log, count, tag, nullptr);
}
