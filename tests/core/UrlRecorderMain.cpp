// Stands in for a browser in the shell test: registered as the handler of a private URL
// scheme, it writes the command line it was started with (UTF-8) to the file named by its
// first argument.
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  std::wstring received;
  for (int i = 2; i < argc; ++i) received += std::wstring(i > 2 ? L"\n" : L"") + argv[i];
  const int n = WideCharToMultiByte(CP_UTF8, 0, received.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, received.c_str(), -1, bytes.data(), n, nullptr, nullptr);
  const std::wstring part = std::wstring(argv[1]) + L".part";
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return MoveFileW(part.c_str(), argv[1]) ? 0 : 1;
}
