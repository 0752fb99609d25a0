/*
 * Supplies the string basics the platform code shares: code page conversion, trimming, case
 * mapping, searching, integer formatting, and file path handling. Text functions work on UTF-16
 * units and change case only for ASCII letters. The path splitters all rest on NameStart and
 * ExtensionStart, so they agree on where a name and its extension begin; they look only at the
 * text, while ExpandFileName, FileExists and DeleteFile ask Windows.
 */
#include <windows.h>

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

namespace {

std::string Narrow(UINT codePage, std::wstring_view s) {
  // The API treats a zero length as an error, so empty text is answered here.
  if (s.empty()) return {};
  // The first call only measures. Because the length is passed explicitly, no terminator is
  // counted and embedded nulls are kept.
  int n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

String Widen(UINT codePage, std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  String out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// Scans back to just after the last delimiter: 2 for "C:a.txt", and the path's size when it ends
// in a delimiter, which makes the name empty.
size_t NameStart(std::wstring_view path) {
  size_t i = path.size();
  while (i > 0 && !IsPathDelimiter(path[i - 1])) --i;
  return i;
}

// Where the extension of the file-name component starts (the path's end when it has none).
size_t ExtensionStart(std::wstring_view path) {
  size_t dot = path.rfind(L'.');
  // A dot inside a folder name does not count: in "a.b\c" the dot is at 1 but the name starts at
  // 4.
  return (dot == std::wstring_view::npos || dot < NameStart(path)) ? path.size() : dot;
}

}  // namespace

std::string ToUtf8(std::wstring_view s) { return Narrow(CP_UTF8, s); }
String FromUtf8(std::string_view s) { return Widen(CP_UTF8, s); }
std::string ToAnsi(std::wstring_view s) { return Narrow(CP_ACP, s); }
String FromAnsi(std::string_view s) { return Widen(CP_ACP, s); }

// Strips every character up to the space, so tabs, line breaks and other control characters go
// too.
String Trim(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return String(s.substr(b, e - b));
}

String UpperCase(std::wstring_view s) {
  String out(s);
  for (auto& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return out;
}

String LowerCase(std::wstring_view s) {
  String out(s);
  for (auto& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
  // Accented letters must match exactly, since UpperCase leaves them as they are.
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

// Positions count from 1, so "b" in "abc" gives 2, and 0 means not found or an empty sub.
int Pos(std::wstring_view sub, std::wstring_view s) {
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::wstring_view::npos ? 0 : static_cast<int>(p) + 1;
}

String IntToStr(std::int64_t value) { return std::to_wstring(value); }

String IntToHex(std::uint64_t value, int digits) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  String out;
  // The body runs at least once, so zero gives "0". The digits argument is a minimum: 0x1A2 gives
  // "01A2" for 4 and "1A2" for 2.
  do {
    out.insert(out.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(out.size()) < digits) out.insert(0, digits - out.size(), L'0');
  return out;
}

String ShownText(std::wstring_view Text, std::wstring_view Quote) {
  constexpr size_t kShown = 60;
  const String quote(Quote);
  if (Text.size() <= kShown) return quote + String(Text) + quote;
  // A high surrogate as the last shown unit would lose its other half, so the cut moves one unit
  // back.
  const bool splitsPair = Text[kShown - 1] >= 0xD800 && Text[kShown - 1] <= 0xDBFF;
  const size_t cut = splitsPair ? kShown - 1 : kShown;
  return quote + String(Text.substr(0, cut)) + L"..." + quote + L" (" +
         IntToStr(static_cast<std::int64_t>(Text.size())) + L" characters)";
}

String ExtractFileName(std::wstring_view path) { return String(path.substr(NameStart(path))); }

String ExtractFilePath(std::wstring_view path) { return String(path.substr(0, NameStart(path))); }

String ExtractFileExt(std::wstring_view path) { return String(path.substr(ExtensionStart(path))); }

String IncludeTrailingPathDelimiter(std::wstring_view path) {
  String out(path);
  // An empty path stays empty, because a lone backslash would mean the root of the drive.
  if (!out.empty() && out.back() != L'\\' && out.back() != L'/') out += L'\\';
  return out;
}

String ChangeFileExt(std::wstring_view path, std::wstring_view ext) {
  // The ext argument brings its own dot: "a.txt" with ".log" gives "a.log". An empty ext removes
  // the extension, and a name without one gets ext appended.
  return String(path.substr(0, ExtensionStart(path))) + String(ext);
}

String ExpandFileName(const String& path) {
  // This call returns the size with the terminator, the second one the length without it, so the
  // final resize drops the spare character.
  DWORD len = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (len == 0) return path;
  String full(len, L'\0');
  len = GetFullPathNameW(path.c_str(), len, full.data(), nullptr);
  full.resize(len);
  return full;
}

bool FileExists(const String& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  // A folder is not a file here, and a path whose attributes cannot be read counts as absent.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFile(const String& path) { return DeleteFileW(path.c_str()) != 0; }

}  // namespace kwlog::vcl
