/*
 * Checks what a C caller passes in before the suite works with it. The text functions test for
 * NULL, then scan for the first malformed unit, and only then convert or copy, so an error can
 * name the argument and the exact position. The scanners report positions and raise nothing
 * themselves; the Argument functions turn those into ECApiError.
 */
#include "src/capi/Arguments.h"

#include <cstdio>
#include <string>

#include "src/capi/CallStatus.h"

namespace kwlog::capi {

namespace {

bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

// The range the second byte of a sequence must lie in, which is where overlong forms,
// surrogates and code points above U+10FFFF are told apart (RFC 3629, section 4).
struct TLeadRule {
  unsigned char First, Last;  // lead bytes this rule covers
  int Length;
  unsigned char SecondMin, SecondMax;
};

// Lead bytes without a row, such as 0x80 to 0xC1 and 0xF5 to 0xFF, are invalid. The narrowed rows
// do the finer work: after 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED
// one above 0x9F would be a surrogate.
constexpr TLeadRule LeadRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const TLeadRule* RuleOf(unsigned char Lead) {
  for (const TLeadRule& rule : LeadRules)
    if (Lead >= rule.First && Lead <= rule.Last) return &rule;
  return nullptr;
}

// Length of the well-formed sequence at the start of Text, or the offset of its first bad byte
// as a negative number minus one.
std::ptrdiff_t SequenceAt(std::string_view Text) {
  // Text must not be empty; the loop in FirstInvalidUtf8 ensures that.
  const auto lead = static_cast<unsigned char>(Text[0]);
  if (lead < 0x80) return 1;
  const TLeadRule* rule = RuleOf(lead);
  if (!rule) return -1;
  for (int i = 1; i < rule->Length; ++i) {
    // A sequence cut short is reported at the offset just past the text: for the two bytes E2 82,
    // i is 2 and the result is -3, which stands for offset 2.
    if (static_cast<std::size_t>(i) >= Text.size()) return -1 - i;
    const auto byte = static_cast<unsigned char>(Text[static_cast<std::size_t>(i)]);
    const bool fits =
        i == 1 ? byte >= rule->SecondMin && byte <= rule->SecondMax : IsContinuation(byte);
    if (!fits) return -1 - i;
  }
  return rule->Length;
}

std::string Hex(unsigned Value, int Digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", Digits, Value);
  return text;
}

[[noreturn]] void RaiseEncoding(const char* Name, const char* Encoding, const std::string& What) {
  throw ECApiError(KWLOG_ERROR_ENCODING,
                   std::string(Name) + " is not valid " + Encoding + " (" + What + ")");
}

}  // namespace

// Steps from sequence to sequence. For the bytes 61 C3 28, the first has length 1, then SequenceAt
// returns -2 at offset 1, and the result is 1 + 1 = 2, the byte that should have continued C3. The
// result equals Text.size() when the last sequence is incomplete.
std::size_t FirstInvalidUtf8(std::string_view Text) {
  for (std::size_t at = 0; at < Text.size();) {
    const std::ptrdiff_t length = SequenceAt(Text.substr(at));
    if (length < 0) return at + static_cast<std::size_t>(-length - 1);
    at += static_cast<std::size_t>(length);
  }
  return NoError;
}

std::size_t FirstUnpairedSurrogate(std::wstring_view Text) {
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const wchar_t c = Text[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    // A high surrogate counts only with a low one right behind it, and the pair is skipped as a
    // whole. A low surrogate met on its own falls through to the return.
    if (c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return i;
  }
  return NoError;
}

void RequireArgument(const void* Pointer, const char* Name) {
  if (!Pointer) throw ECApiError(KWLOG_ERROR_ARGUMENT, std::string(Name) + " is NULL");
}

vcl::String Utf8Argument(const char* Text, const char* Name) {
  // Must precede the string_view, whose constructor reads through the pointer to find the
  // terminating zero.
  RequireArgument(Text, Name);
  const std::string_view text(Text);
  const std::size_t bad = FirstInvalidUtf8(text);
  if (bad != NoError) {
    // When the text ends too early, bad equals the size and there is no byte to show, hence the
    // second wording of the message.
    const auto byte = static_cast<unsigned char>(bad < text.size() ? text[bad] : 0);
    RaiseEncoding(Name, "UTF-8",
                  bad < text.size() ? "byte " + Hex(byte, 2) + " at offset " + std::to_string(bad)
                                    : "the text ends inside a multi-byte sequence");
  }
  return vcl::FromUtf8(text);
}

vcl::String Utf16Argument(const wchar_t* Text, const char* Name) {
  RequireArgument(Text, Name);
  const std::wstring_view text(Text);
  const std::size_t bad = FirstUnpairedSurrogate(text);
  if (bad != NoError)
    RaiseEncoding(Name, "UTF-16",
                  "unpaired surrogate " + Hex(static_cast<unsigned>(text[bad]), 4) + " at index " +
                      std::to_string(bad));
  return vcl::String(text);
}

std::optional<vcl::String> OptionalUtf8Argument(const char* Text, const char* Name) {
  // Only absent text is let off; text that is given but malformed still raises.
  if (!Text || !*Text) return std::nullopt;
  return Utf8Argument(Text, Name);
}

// Takes text that is already converted, so the encoding is checked before emptiness.
vcl::String PathArgument(vcl::String Path, const char* Name) {
  if (Path.empty()) throw ECApiError(KWLOG_ERROR_ARGUMENT, std::string(Name) + " is empty");
  return Path;
}

TKwLogFormatting FormatArgument(int Format, const char* Name) {
  if (Format == KWLOG_TEXT) return kwlfText;
  if (Format == KWLOG_XML) return kwlfXML;
  throw ECApiError(KWLOG_ERROR_ARGUMENT, std::string(Name) + " is " + std::to_string(Format) +
                                             ", not KWLOG_TEXT (0) or KWLOG_XML (1)");
}

}  // namespace kwlog::capi
