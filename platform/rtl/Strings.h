// Text type of the platform and the string helpers every part of the suite uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// windows.h maps DeleteFile to DeleteFileW; the platform's own name wins here.
#ifdef DeleteFile
#undef DeleteFile
#endif

namespace kwlog::vcl {

/// All component texts are UTF-16, as on the platform the suite is written against.
using String = std::wstring;

std::string ToUtf8(std::wstring_view s);
String FromUtf8(std::string_view s);
/// Conversions through the system's ANSI code page (CP_ACP).
std::string ToAnsi(std::wstring_view s);
String FromAnsi(std::string_view s);

/// Removes blanks and control characters (code <= 32) at both ends.
String Trim(std::wstring_view s);
/// Upper-cases the letters a-z only; everything else is left alone.
String UpperCase(std::wstring_view s);
/// Lower-cases the letters A-Z only.
String LowerCase(std::wstring_view s);
/// Equal but for the case of the letters a-z.
bool SameText(std::wstring_view a, std::wstring_view b);
/// 1-based position of the first occurrence of sub in s, 0 when absent (or sub empty).
int Pos(std::wstring_view sub, std::wstring_view s);
String IntToStr(std::int64_t value);
/// Upper-case hexadecimal, at least `digits` digits, zero-padded.
String IntToHex(std::uint64_t value, int digits);
/// Input as a message repeats it, so that the message stays a line: Text between two Quote
/// marks when it has at most 60 characters, else its first 60 (a surrogate pair is not split)
/// marked as cut and followed by its length: 'abc...' (75 characters).
String ShownText(std::wstring_view Text, std::wstring_view Quote = {});

/// Text after the last '\', '/' or ':'.
String ExtractFileName(std::wstring_view path);
/// Text up to and including the last '\', '/' or ':'.
String ExtractFilePath(std::wstring_view path);
/// The extension of the file-name component, its '.' included; empty when it has none.
String ExtractFileExt(std::wstring_view path);
/// The path with a '\' at its end (unless it is empty or already ends in a delimiter).
String IncludeTrailingPathDelimiter(std::wstring_view path);
/// Replaces the extension of the file-name component (a '.' in a folder name is none)
/// or appends `ext` when the name has none.
String ChangeFileExt(std::wstring_view path, std::wstring_view ext);
/// The full path of a file name relative to the current folder (unchanged if it cannot be).
String ExpandFileName(const String& path);
bool FileExists(const String& path);
/// Deletes a file; false when it could not be deleted.
bool DeleteFile(const String& path);

}  // namespace kwlog::vcl
