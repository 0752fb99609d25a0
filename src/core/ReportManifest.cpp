// Manifest lines: "key=value" with '\', CR, LF and '=' escaped on both sides, so that any
// field name, value or file name survives; the first unescaped '=' ends the key.
#include "src/core/ReportManifest.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

namespace kwlog::upload {

namespace {

using vcl::String;

constexpr std::string_view Magic = "kwlog-report 1";
constexpr std::wstring_view FieldKey = L"field.";
constexpr std::wstring_view FileKey = L"file.";

// Escapes the UTF-8 bytes, so that a line break in the result can only be the end of a line:
// "a=b\c" becomes "a\=b\\c".
std::string Escape(const String& Text) {
  std::string out;
  for (char c : vcl::ToUtf8(Text)) {
    if (c == '\\' || c == '=')
      out.append(1, '\\').append(1, c);
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

void Line(std::string& Out, std::wstring_view Key, const String& Value) {
  Out.append(Escape(String(Key))).append("=").append(Escape(Value)).append("\n");
}

[[noreturn]] void Bad(std::string_view Why) {
  throw vcl::EConvertError(L"Not a report manifest: " + vcl::FromUtf8(Why));
}

// One line split at its first unescaped '=', both halves unescaped.
std::pair<String, String> SplitLine(std::string_view Text) {
  std::string key, value;
  // Points to the half being filled; once it points to value, a further unescaped '=' is taken as
  // plain text.
  std::string* into = &key;
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '=' && into == &key) {
      into = &value;
      continue;
    }
    if (c == '\\') {
      // Steps onto the character behind the backslash. 'r' and 'n' become CR and LF, and any other
      // character stands for itself, which covers the escaped '\' and '='.
      if (++i == Text.size()) Bad("a line ends in an escape");
      c = Text[i] == 'r' ? '\r' : Text[i] == 'n' ? '\n' : Text[i];
    }
    *into += c;
  }
  if (into == &key) Bad("a line without '='");
  return {vcl::FromUtf8(key), vcl::FromUtf8(value)};
}

// A repeated guid, signature or count replaces the earlier one, while fields and files are added
// in the order of their lines.
void Apply(TManifest& M, const String& Key, const String& Value) {
  std::int64_t number = 0;
  if (Key == L"guid") {
    M.Guid = Value;
  } else if (Key == L"signature") {
    M.Signature = Value;
  } else if (Key == L"count") {
    // The upper limit is the largest 32-bit int, so the cast below loses nothing.
    if (!vcl::TryStrToInt64(Value, number) || number < 1 || number > 0x7FFFFFFF) Bad("bad count");
    M.Count = static_cast<int>(number);
  } else if (Key.starts_with(FieldKey)) {
    M.Fields.emplace_back(Key.substr(FieldKey.size()), Value);
  } else if (Key.starts_with(FileKey)) {
    M.Files.push_back({Key.substr(FileKey.size()), Value});
  } else {
    // An unknown key makes the whole manifest invalid, so a new key needs a reader that knows it.
    Bad("unknown key " + vcl::ToUtf8(Key));
  }
}

}  // namespace

std::string EncodeManifest(const TManifest& M) {
  std::string out(Magic);
  out += "\n";
  Line(out, L"guid", M.Guid);
  Line(out, L"signature", M.Signature);
  Line(out, L"count", vcl::IntToStr(M.Count));
  for (const auto& [name, value] : M.Fields) Line(out, String(FieldKey) + name, value);
  for (const TManifestFile& f : M.Files) Line(out, String(FileKey) + f.Part, f.FileName);
  return out;
}

TManifest DecodeManifest(std::string_view Text) {
  // The line break is tested too, so that a header "kwlog-report 10" does not pass for version 1.
  if (!Text.starts_with(Magic) || Text.substr(Magic.size(), 1) != "\n") Bad("no header line");
  TManifest manifest;
  size_t at = Magic.size() + 1;
  while (at < Text.size()) {
    const size_t end = Text.find('\n', at);
    // EncodeManifest ends every line with a line break, so a last line without one was cut short.
    if (end == std::string_view::npos) Bad("the last line is cut");
    const auto [key, value] = SplitLine(Text.substr(at, end - at));
    Apply(manifest, key, value);
    at = end + 1;
  }
  // Signature and count may be missing and keep their defaults; a report without a guid is
  // refused.
  if (manifest.Guid.empty()) Bad("no guid");
  return manifest;
}

}  // namespace kwlog::upload
