/*
 * Escapes text for XML element content in one pass over its UTF-16 units, keeping proper surrogate
 * pairs whole and putting one replacement character in the place of each unit that XML 1.0
 * forbids.
 */
#include "src/core/XmlText.h"

namespace kwlog {

using vcl::String;

namespace {

constexpr wchar_t ReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters that XML 1.0 allows in content (a surrogate only as half of a pair).
bool IsXmlChar(wchar_t c) {
  if (c < 0x20) return c == L'\t' || c == L'\n' || c == L'\r';
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

String XmlEscape(const String& Text) {
  String result;
  result.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const wchar_t c = Text[i];
    if (IsHighSurrogate(c) && i + 1 < Text.size() && IsLowSurrogate(Text[i + 1])) {
      // The i++ steps over the low half, which the next round would otherwise replace as unpaired:
      // D83D DE00 is copied as two units.
      result.append(Text, i++, 2);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || !IsXmlChar(c)) {
      result += ReplacementCharacter;
    } else if (c == L'&') {
      result += L"&amp;";
    } else if (c == L'<') {
      result += L"&lt;";
    } else if (c == L'>') {
      result += L"&gt;";
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace kwlog
