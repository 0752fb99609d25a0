/*
 * Builds Wine paths from environment variables and reads and writes whole files for tests.
 * SourcePath and FixturePath join a root folder from the environment with a relative path, and
 * WinPath turns the result into a Z: path. A variable that is unset or empty raises
 * std::runtime_error, in FixturesPresent too.
 */
#include <windows.h>

#include "tests/support/common/TestPaths.h"

#include "tests/support/common/Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kwtest {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) throw std::runtime_error(std::string("environment variable not set: ") + name);
  return v;
}

}  // namespace

std::wstring WinPath(const std::string& unixPath) {
  std::wstring out = L"Z:";
  // Each char becomes one wchar_t without decoding, so paths must be ASCII: "/tmp/a" gives
  // "Z:\tmp\a".
  for (char c : unixPath) out += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

std::wstring SourcePath(const std::string& relative) {
  return WinPath(Env("KW_SOURCE_DIR") + "/" + relative);
}

std::wstring FixturePath(const std::string& relative) {
  return WinPath(Env("KW_FIXTURES") + "/" + relative);
}

bool FixturesPresent() {
  DWORD attributes = GetFileAttributesW(FixturePath("real-world").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ScratchDir(const std::wstring& tag) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  static unsigned counter = 0;
  for (;;) {
    std::wstring dir = std::wstring(temp) + L"kwt-" + tag + L"-" +
                       std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    // CreateDirectoryW fails on an existing folder, so success means that the folder is new; a
    // name left by an earlier process with the same id only moves the counter on.
    if (CreateDirectoryW(dir.c_str(), nullptr)) return dir + L"\\";
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot create scratch folder");
  }
}

// Shared for deletion too: a test that reads a log while the suite writes it must not stop
// the log from being renamed when it rolls over.
std::string ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  // A successful read of 0 bytes marks the end of the file.
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kwtest
