// A second process for the cross-process test: writes COUNT XML entries named TAG to
// LOG and reports how many went in and how many were refused with the file-open error
// that names the file: "ok=N refused=M other=K" in RESULT.
//   core_log_writer LOG COUNT TAG RESULT
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "src/core/LogBase.h"

int main() {
  using namespace kwlog;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 5) return 2;
  const std::wstring path = argv[1], tag = argv[3];
  const int count = std::stoi(argv[2]);
  TKwLogBase* log = vcl::TComponent::New<TKwLogBase>(nullptr);
  log->SetLogFile(path);
  log->SetFormatting(kwlfXML);
  int ok = 0, refused = 0, other = 0;
  for (int i = 0; i < count; ++i) {
    try {
      log->WriteAsString(tag, tag + L"-" + std::to_wstring(i));
      ++ok;
    } catch (const vcl::EFOpenError& e) {
      ++(e.Message().find(path) != std::wstring::npos ? refused : other);
    } catch (const vcl::Exception&) {
      ++other;
    }
  }
  log->Free();
  const std::string report = "ok=" + std::to_string(ok) + " refused=" + std::to_string(refused) +
                             " other=" + std::to_string(other);
  HANDLE h = CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(h);
  return 0;
}
