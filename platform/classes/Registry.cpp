/*
 * Wraps the Windows registry API in an object that holds one root key and at most one open current
 * key with its path. Key operations turn a name into a base handle and a subkey: a leading
 * backslash means start at the root, anything else starts at the current key, or at the root when
 * none is open. Value operations work on the current key alone, so a successful OpenKey or
 * OpenKeyReadOnly has to come first. Opening, testing and deleting report failure through their
 * result, while writes and mismatched reads raise ERegistryException.
 */
#include <windows.h>

#include "platform/classes/Registry.h"

#include <vector>

#include "platform/classes/StringList.h"

namespace kwlog::vcl {

namespace {

// An empty key counts as relative, which also keeps key[0] from being read on an empty string.
bool IsRelative(const String& key) { return key.empty() || key[0] != L'\\'; }

String WithoutLeadingBackslash(const String& key) { return IsRelative(key) ? key : key.substr(1); }

// Name buffer size for enumeration: registry key names are at most 255 characters,
// value names at most 16383.
constexpr DWORD MaxValueName = 16384;

// Read access in the same registry view (32- or 64-bit) as Access asks for.
REGSAM ReadAccess(std::uint32_t access) {
  // Only the view bits survive from the caller's mask: KEY_WRITE | KEY_WOW64_64KEY becomes
  // KEY_READ | KEY_WOW64_64KEY.
  return KEY_READ | (access & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
}

void ListSubKeys(HKEY key, TStrings* names) {
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // The call overwrites len with the name's length, so the full capacity, 255 characters plus
    // the terminator, must be set again on every pass.
    DWORD len = 256;
    if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return;
    names->Add(String(name, len));
  }
}

}  // namespace

HKEY RegClassesRoot() { return HKEY_CLASSES_ROOT; }
HKEY RegCurrentUser() { return HKEY_CURRENT_USER; }
HKEY RegLocalMachine() { return HKEY_LOCAL_MACHINE; }
HKEY RegUsers() { return HKEY_USERS; }
HKEY RegCurrentConfig() { return HKEY_CURRENT_CONFIG; }

TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER) {}

TRegistry::TRegistry(std::uint32_t AAccess) : FRootKey(HKEY_CURRENT_USER), FAccess(AAccess) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
  if (FRootKey == Value) return;
  // The current key was opened below the old root, so it cannot stay open under the new one.
  // Setting the same root again returns earlier and keeps it.
  CloseKey();
  FRootKey = Value;
}

HKEY TRegistry::BaseKey(bool Relative) const {
  return (Relative && FCurrentKey) ? FCurrentKey : FRootKey;
}

// Opens (or creates) Key relative to the current key or the root; returns null on
// failure. Path receives the full path below the root.
HKEY TRegistry::OpenRaw(const String& Key, std::uint32_t Access, bool CanCreate,
                        String* Path) const {
  bool relative = IsRelative(Key);
  String sub = WithoutLeadingBackslash(Key);
  HKEY result = nullptr;
  LONG rc;
  // An empty subkey stands for the base key itself, so it is opened even when creation is allowed.
  if (CanCreate && !sub.empty())
    rc = RegCreateKeyExW(BaseKey(relative), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         Access, nullptr, &result, nullptr);
  else
    rc = RegOpenKeyExW(BaseKey(relative), sub.c_str(), 0, Access, &result);
  if (rc != ERROR_SUCCESS) return nullptr;
  // With FCurrentPath "Software\A", key "B" gives "Software\A\B", "\B" gives "B", and an empty key
  // gives "Software\A" again.
  if (Path) {
    *Path = sub;
    if (relative && FCurrentKey && !FCurrentPath.empty())
      *Path = sub.empty() ? FCurrentPath : FCurrentPath + L"\\" + sub;
  }
  return result;
}

// Takes ownership of Value. Path must not refer to FCurrentPath, because CloseKey empties that
// before the assignment.
void TRegistry::ChangeKey(HKEY Value, const String& Path) {
  CloseKey();
  FCurrentKey = Value;
  FCurrentPath = Path;
}

bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
  String path;
  // The new key is opened before the old one is closed, since a relative name needs the old handle
  // as its base. On failure the current key and path stay as they were.
  HKEY key = OpenRaw(Key, FAccess, CanCreate, &path);
  if (!key) return false;
  ChangeKey(key, path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const String& Key) {
  String path;
  HKEY key = OpenRaw(Key, ReadAccess(FAccess), false, &path);
  if (!key) return false;
  ChangeKey(key, path);
  return true;
}

// Also succeeds when the key already exists. The handle is closed at once, so the current key does
// not change.
bool TRegistry::CreateKey(const String& Key) {
  HKEY key = OpenRaw(Key, FAccess, true, nullptr);
  if (!key) return false;
  RegCloseKey(key);
  return true;
}

void TRegistry::CloseKey() {
  // Handle and path are reset together, so a repeated call, such as the destructor's after an
  // explicit close, does nothing.
  if (!FCurrentKey) return;
  RegCloseKey(FCurrentKey);
  FCurrentKey = nullptr;
  FCurrentPath.clear();
}

bool TRegistry::KeyExists(const String& Key) {
  // A key that exists but cannot be opened for reading is reported as absent too.
  HKEY key = OpenRaw(Key, ReadAccess(FAccess), false, nullptr);
  if (!key) return false;
  RegCloseKey(key);
  return true;
}

bool TRegistry::DeleteKey(const String& Key) {
  String sub = WithoutLeadingBackslash(Key);
  // An empty name would mean the base key itself, which is refused.
  if (sub.empty()) return false;
  HKEY base = BaseKey(IsRelative(Key));
  HKEY key = nullptr;
  if (RegOpenKeyExW(base, sub.c_str(), 0, ReadAccess(FAccess), &key) == ERROR_SUCCESS) {
    // Names are gathered before anything is deleted, because removing subkeys during enumeration
    // would shift the indexes.
    TStringList children;
    ListSubKeys(key, &children);
    RegCloseKey(key);
    // Windows deletes only keys without subkeys, so children go first. Key keeps its leading
    // backslash here, so "\A" with child "B" recurses into "\A\B" from the same base. A child that
    // fails shows up in the final result, as its parent then cannot be deleted.
    for (int i = 0; i < children.Count(); ++i) DeleteKey(Key + L"\\" + children[i]);
  }
  REGSAM view = FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  return RegDeleteKeyExW(base, sub.c_str(), view, 0) == ERROR_SUCCESS;
}

bool TRegistry::HasSubKeys() {
  DWORD count = 0;
  if (!FCurrentKey) return false;
  RegQueryInfoKeyW(FCurrentKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr);
  return count > 0;
}

void TRegistry::GetKeyNames(TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  if (FCurrentKey) ListSubKeys(FCurrentKey, Strings);
  Strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  std::vector<wchar_t> name(MaxValueName);
  // Without a current key the loop does not run and the list is left empty.
  for (DWORD i = 0; FCurrentKey; ++i) {
    DWORD len = MaxValueName;
    if (RegEnumValueW(FCurrentKey, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    Strings->Add(String(name.data(), len));
  }
  Strings->EndUpdate();
}

bool TRegistry::ValueExists(const String& Name) {
  return FCurrentKey && RegQueryValueExW(FCurrentKey, Name.c_str(), nullptr, nullptr, nullptr,
                                         nullptr) == ERROR_SUCCESS;
}

TRegDataType TRegistry::GetDataType(const String& Name) {
  DWORD type = REG_NONE;
  // A missing value and a type not listed below both give rdUnknown; ReadInteger uses ValueExists
  // to tell them apart.
  if (!FCurrentKey || RegQueryValueExW(FCurrentKey, Name.c_str(), nullptr, &type, nullptr,
                                       nullptr) != ERROR_SUCCESS)
    return rdUnknown;
  switch (type) {
    case REG_SZ:
      return rdString;
    case REG_EXPAND_SZ:
      return rdExpandString;
    case REG_DWORD:
      return rdInteger;
    case REG_BINARY:
      return rdBinary;
    default:
      return rdUnknown;
  }
}

bool TRegistry::DeleteValue(const String& Name) {
  return FCurrentKey && RegDeleteValueW(FCurrentKey, Name.c_str()) == ERROR_SUCCESS;
}

// A missing value or no open key yields an empty string, while a value of another type raises.
// Expandable strings come back with their %variables% unexpanded.
String TRegistry::ReadString(const String& Name) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (!FCurrentKey ||
      RegQueryValueExW(FCurrentKey, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return String();
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(L"Invalid data type for '" + Name + L"'");
  // Sizes are in bytes. "abc" stored with its terminator takes 8 bytes, so the buffer gets 8 / 2 +
  // 1 = 5 characters; the second query returns 8, the text is cut to 4, and the loop below strips
  // the null to leave 3. Data stored without a terminator works the same way.
  String text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueExW(FCurrentKey, Name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    throw ERegistryException(L"Failed to get data for '" + Name + L"'");
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

void TRegistry::PutData(const String& Name, const void* Data, std::uint32_t Size,
                        std::uint32_t Type) {
  if (!FCurrentKey || RegSetValueExW(FCurrentKey, Name.c_str(), 0, Type,
                                     static_cast<const BYTE*>(Data), Size) != ERROR_SUCCESS)
    throw ERegistryException(L"Failed to set data for '" + Name + L"'");
}

void TRegistry::WriteString(const String& Name, const String& Value) {
  // The terminator is part of the stored data: "abc" is written as (3 + 1) * 2 = 8 bytes.
  PutData(Name, Value.c_str(), static_cast<std::uint32_t>((Value.size() + 1) * sizeof(wchar_t)),
          REG_SZ);
}

void TRegistry::WriteExpandString(const String& Name, const String& Value) {
  PutData(Name, Value.c_str(), static_cast<std::uint32_t>((Value.size() + 1) * sizeof(wchar_t)),
          REG_EXPAND_SZ);
}

std::int32_t TRegistry::ReadInteger(const String& Name) {
  TRegDataType type = GetDataType(Name);
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (type == rdUnknown && !ValueExists(Name))
    throw ERegistryException(L"Failed to get data for '" + Name + L"'");
  if (type != rdInteger) throw ERegistryException(L"Invalid data type for '" + Name + L"'");
  if (RegQueryValueExW(FCurrentKey, Name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                       &size) != ERROR_SUCCESS)
    throw ERegistryException(L"Failed to get data for '" + Name + L"'");
  // The stored DWORD is unsigned; the cast restores the sign, so 0xFFFFFFFF reads as -1, matching
  // WriteInteger.
  return static_cast<std::int32_t>(value);
}

void TRegistry::WriteInteger(const String& Name, std::int32_t Value) {
  auto value = static_cast<DWORD>(Value);
  PutData(Name, &value, sizeof(value), REG_DWORD);
}

}  // namespace kwlog::vcl
