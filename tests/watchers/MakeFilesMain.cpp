// kwmakefiles FOLDER COUNT: creates COUNT empty files FOLDER\file-0.txt ... as fast as it
// can, for the folder watcher's tests. Exit 0 when every file was made, 1 when one could
// not be, 2 for bad arguments.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  wchar_t* end = nullptr;
  const unsigned long count = std::wcstoul(argv[2], &end, 10);
  if (*argv[2] == L'\0' || *end != L'\0') return 2;
  for (unsigned long i = 0; i < count; ++i) {
    const std::wstring path = std::wstring(argv[1]) + L"\\file-" + std::to_wstring(i) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(file);
  }
  return 0;
}
