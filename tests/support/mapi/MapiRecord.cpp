/*
 * Points Simple MAPI at a test provider through the registry and turns the text log which that
 * provider writes back into calls a test can check. A ProviderRegistration swaps the default mail
 * client while it lives, and a Recording names the log in the process environment. ReadCalls then
 * rebuilds the calls line by line, undoing with Unescape what Escape did to the values.
 */
#include <windows.h>

#include "tests/support/mapi/MapiRecord.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tests/support/common/TestPaths.h"

namespace kwtest::mapi {

namespace {

constexpr wchar_t kMailKey[] = L"Software\\Clients\\Mail";
constexpr wchar_t kClientName[] = L"KwLogTestMail";

// The size of REG_SZ data is in bytes and counts the terminating null, so "ab" is written as (2 +
// 1) * 2 = 6 bytes.
void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Opens the key when it already exists. The caller has to close the handle.
HKEY CreateKey(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the mail client key");
  return key;
}

}  // namespace

// Doubling the backslash keeps a literal backslash followed by n distinct from an escaped line
// feed. A raw line feed would end the record's line early.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing after it to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

std::string Call::operator[](const std::string& key) const {
  auto it = items.find(key);
  return it == items.end() ? std::string() : it->second;
}

std::vector<Call> ReadCalls(const std::wstring& path) {
  std::vector<Call> calls;
  std::ifstream in(path.c_str(), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Only the first '=' separates, so a value may contain more of them: "a=b=c" gives key "a" and
    // value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "call") calls.emplace_back();
    // Items before the first "call" line belong to no call and are dropped. A key repeated within
    // one call keeps its last value.
    if (!calls.empty()) calls.back().items[key] = Unescape(line.substr(eq + 1));
  }
  return calls;
}

std::vector<Call> CallsNamed(const std::vector<Call>& calls, const std::string& name) {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.Name() == name) out.push_back(c);
  return out;
}

ProviderRegistration::ProviderRegistration(const std::wstring& dllPath) {
  HKEY mail = CreateKey(kMailKey);
  wchar_t old[256];
  DWORD size = sizeof old, type = 0;
  // The old default has to be read before SetString replaces it below.
  FHadDefault = RegQueryValueExW(mail, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old),
                                 &size) == ERROR_SUCCESS &&
                type == REG_SZ;
  if (FHadDefault) FOldDefault = old;
  SetString(mail, nullptr, kClientName);
  RegCloseKey(mail);
  HKEY client = CreateKey(std::wstring(kMailKey) + L"\\" + kClientName);
  SetString(client, L"DLLPath", dllPath);
  // Wine's mapi32 keeps MAPIFreeBuffer for itself unless an extended provider is named.
  SetString(client, L"DLLPathEx", dllPath);
  RegCloseKey(client);
}

ProviderRegistration::~ProviderRegistration() {
  HKEY mail = nullptr;
  // Opens the key directly because CreateKey throws on failure, which a destructor must not do.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMailKey, 0, KEY_ALL_ACCESS, &mail) != ERROR_SUCCESS)
    return;
  if (FHadDefault)
    SetString(mail, nullptr, FOldDefault);
  else
    RegDeleteValueW(mail, nullptr);
  RegDeleteKeyW(mail, kClientName);
  RegCloseKey(mail);
}

Recording::Recording(const std::wstring& tag) : FPath(ScratchDir(tag) + L"mapi.log") {
  SetEnvironmentVariableW(L"KWL_MAPI_LOG", FPath.c_str());
  // A null value removes the variable, so an answer set by an earlier test does not carry over.
  for (const wchar_t* name :
       {L"KWL_MAPI_SEND", L"KWL_MAPI_RESOLVE", L"KWL_MAPI_LOGON", L"KWL_MAPI_LOGOFF"})
    SetEnvironmentVariableW(name, nullptr);
}

void Recording::Clear() const { DeleteFileW(FPath.c_str()); }

std::wstring ProviderPath() {
  const char* path = std::getenv("KW_MAPI_PROVIDER");
  if (!path || !*path) throw std::runtime_error("KW_MAPI_PROVIDER is not set");
  return WinPath(path);
}

}  // namespace kwtest::mapi
