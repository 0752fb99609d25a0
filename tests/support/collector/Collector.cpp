/*
 * Runs a Python collector beside the test and talks to it through files in one shared folder. The
 * constructor starts it and polls for a "port" file, SetAnswers writes "answers", Received reads
 * the numbered "req-N" folders back, and Quit writes "quit". A port of 0 marks a collector that
 * did not start, and the destructor then has nothing to wait for.
 */
#include <windows.h>
#include <winsock2.h>

#include "tests/support/collector/Collector.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/common/RunProcess.h"

namespace kwtest {

namespace {

std::string ReadAll(const std::wstring& Path) {
  std::ifstream in(Path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::wstring& Path) {
  return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Widen(const std::string& Text) { return std::wstring(Text.begin(), Text.end()); }

std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

// Names of a stored upload's files: "field-NAME", "file-NAME", "filename-NAME".
void ReadEntries(const std::wstring& Folder, TReceived& Out) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((Folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::map<std::string, std::string> names;
  do {
    const std::wstring wide = found.cFileName;
    const std::string name(wide.begin(), wide.end());
    const std::string bytes = ReadAll(Folder + wide);
    // rfind with position 0 tests for a prefix: "field-email" gives the key "email". "filename-"
    // does not match "file-", as it has an "n" in place of the hyphen, and "." and ".." match
    // none.
    if (name.rfind("field-", 0) == 0) Out.Fields[name.substr(6)] = bytes;
    if (name.rfind("file-", 0) == 0) Out.Files[name.substr(5)].second = bytes;
    if (name.rfind("filename-", 0) == 0) names[name.substr(9)] = bytes;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // Sets only the name half, so bytes stored above stay; a name without a file part still makes an
  // entry, with empty bytes.
  for (const auto& [part, name] : names) Out.Files[part].first = name;
}

}  // namespace

std::string UnixPath(const std::wstring& WindowsPath) {
  using TUnixName = char*(__cdecl*)(const wchar_t*);
  // Wine's kernel32 exports this function and Windows' own does not, so on Windows the result is
  // empty.
  auto convert = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unix = convert(WindowsPath.c_str());
  if (!unix) return {};
  std::string path = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

int FreePort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 0;
  int size = sizeof address;
  // The zero port in address lets the system choose a free one, which getsockname then reads back;
  // if either call fails the result is 0.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  closesocket(s);
  return port;
}

TCollector::TCollector(std::wstring Dir, TMode Mode, std::string Python, std::string Script)
    : FDir(std::move(Dir)), FSecure(Mode != TMode::Http) {
  if (!FDir.empty() && FDir.back() != L'\\') FDir += L'\\';
  CreateDirectoryW(FDir.c_str(), nullptr);
  if (Python.empty()) Python = Env("KW_PYTHON");
  if (Script.empty()) Script = Env("KW_COLLECTOR");
  const std::string dir = UnixPath(FDir);
  if (Python.empty() || Script.empty() || dir.empty()) return;
  std::string line = "\"" + Python + "\" \"" + Script + "\" --dir \"" + dir + "\" --lifetime 900";
  if (Mode == TMode::Https) line += " --tls";
  if (Mode == TMode::HttpsUntrusted) line += " --tls-untrusted";
  // Wine starts a Unix program without a process handle to wait on: its port file tells.
  TProcess process(Widen(line));
  // 600 steps of 50 ms make the 30 s limit. If the file never appears, ReadAll gives an empty
  // string and atoi turns it into 0, which Started reports as false.
  for (int waited = 0; waited < 30000 && !Exists(FDir + L"port"); waited += 50) Sleep(50);
  FPort = std::atoi(ReadAll(FDir + L"port").c_str());
}

TCollector::~TCollector() {
  if (!FPort) return;
  Quit();
  // The port file's disappearance is taken as the sign that the collector has ended; after 100
  // steps of 50 ms the wait is given up.
  for (int waited = 0; waited < 5000 && Exists(FDir + L"port"); waited += 50) Sleep(50);
}

std::wstring TCollector::Url(const std::wstring& Path) const {
  return std::wstring(FSecure ? L"https" : L"http") + L"://localhost:" + std::to_wstring(FPort) +
         Path;
}

void TCollector::SetAnswers(const std::vector<std::string>& Answers) const {
  std::string text;
  for (const std::string& a : Answers) text += a + "\n";
  std::ofstream out((FDir + L"answers").c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<TReceived> TCollector::Received() const {
  std::vector<TReceived> all;
  for (int n = 1;; ++n) {
    const std::wstring folder = FDir + L"req-" + std::to_wstring(n) + L"\\";
    if (!Exists(folder)) break;
    TReceived r;
    const std::string meta = ReadAll(folder + L"meta.txt");
    for (size_t at = 0; at < meta.size();) {
      size_t end = meta.find('\n', at);
      if (end == std::string::npos) end = meta.size();
      const std::string line = meta.substr(at, end - at);
      const size_t eq = line.find('=');
      // Splits at the first "=" only: "path=/a?b=c" stores "/a?b=c" under "path". A line without
      // one is skipped.
      if (eq != std::string::npos) r.Meta[line.substr(0, eq)] = line.substr(eq + 1);
      at = end + 1;
    }
    ReadEntries(folder, r);
    all.push_back(std::move(r));
  }
  return all;
}

bool TrustTestRoot(const std::wstring& Tool, const std::wstring& Certificate, bool Trust) {
  TProcess run(L"\"" + Tool + L"\" " + (Trust ? L"add" : L"remove") + L" \"" + Certificate + L"\"");
  unsigned long code = 1;
  return run.Wait(30000, code) && code == 0;
}

// The temporary stream is closed at the end of the statement, so the file is complete before Quit
// returns.
void TCollector::Quit() const { std::ofstream((FDir + L"quit").c_str()) << "quit"; }

}  // namespace kwtest
