// Decoding of text files: the encoding a byte-order mark selects, the ANSI code page by table
// where it has one byte per character, and the split into lines.
#include <windows.h>

#include "platform/classes/TextDecoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/classes/Streams.h"

namespace kwlog::vcl {

namespace {

struct TSingleByteTable {
  wchar_t Chars[256];
  bool AsciiIsItself;
  bool ByteSearchable;
};

// ASCII stays itself, no other byte becomes ASCII, and no two bytes give one character.
bool IsByteSearchable(const wchar_t (&chars)[256]) {
  for (int b = 0; b < 256; ++b)
    if (b < 0x80 ? chars[b] != b : chars[b] < 0x80) return false;
  wchar_t sorted[256];
  std::copy(std::begin(chars), std::end(chars), sorted);
  std::sort(std::begin(sorted), std::end(sorted));
  return std::adjacent_find(std::begin(sorted), std::end(sorted)) == std::end(sorted);
}

std::optional<TSingleByteTable> BuildSingleByteTable() {
  const wchar_t* chars = AnsiSingleByteChars();
  if (!chars) return std::nullopt;
  TSingleByteTable table;
  std::copy(chars, chars + 256, table.Chars);
  table.AsciiIsItself = true;
  for (int b = 0; b < 128; ++b) table.AsciiIsItself &= table.Chars[b] == b;
  table.ByteSearchable = IsByteSearchable(table.Chars);
  return table;
}

// Null when the ANSI code page has multi-byte characters.
const TSingleByteTable* SingleByteTable() {
  static const std::optional<TSingleByteTable> table = BuildSingleByteTable();
  return table ? &*table : nullptr;
}

// Eight bytes or eight characters at a time, in the arithmetic of the target's own word size
// (the 32-bit target has no vector registers to count on): a word holds 16-bit lanes.
using TWord = std::uintptr_t;
constexpr TWord kLanes = ~TWord(0) / 0xFFFF;
constexpr size_t kHalfWord = sizeof(TWord) / 2;

// The bytes of the low half of x, each widened to a 16-bit lane.
TWord Spread(TWord x) {
  if constexpr (sizeof(TWord) == 8) x = (x | (x << 16)) & static_cast<TWord>(0x0000FFFF0000FFFFu);
  return (x | (x << 8)) & (kLanes * 0xFF);
}

void WidenAscii8(const std::uint8_t* in, wchar_t* out) {
  for (size_t k = 0; k < 8; k += kHalfWord) {
    TWord bytes = 0;
    std::memcpy(&bytes, in + k, kHalfWord);
    const TWord chars = Spread(bytes);
    std::memcpy(out + k, &chars, sizeof chars);
  }
}

// False when none of the eight characters at p is below 14, as CR and LF are. A lane below 14
// always borrows into its top bit; the few other control characters, characters from U+800E
// up and lanes above a borrowing one only cost a closer look.
bool MayHoldLineBreak8(const wchar_t* p) {
  TWord words[16 / sizeof(TWord)];
  std::memcpy(words, p, sizeof words);
  TWord hits = 0;
  for (TWord w : words) hits |= w - kLanes * 14;
  return (hits & (kLanes << 15)) != 0;
}

// The same for eight bytes: a byte below 14 always borrows into its top bit.
bool MayHoldLineBreak8(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return ((w - ones * 14) & ~w & (ones * 0x80)) != 0;
}

// First CR or LF at or after p, or end.
template <class Char>
const Char* FindLineBreak(const Char* p, const Char* end) {
  for (;;) {
    while (end - p >= 8 && !MayHoldLineBreak8(p)) p += 8;
    const Char* stop = end - p >= 8 ? p + 8 : end;
    for (; p < stop; ++p)
      if (*p == '\r' || *p == '\n') return p;
    if (p == end) return end;
  }
}

// Calls f with every line of text: split at CR LF, LF or CR, no empty line after a final break.
template <class Char, class F>
void ForEachLine(std::basic_string_view<Char> text, F&& f) {
  const Char* const end = text.data() + text.size();
  const Char* start = text.data();
  for (const Char* p; (p = FindLineBreak(start, end)) < end; start = p) {
    f(std::basic_string_view<Char>(start, static_cast<size_t>(p - start)));
    p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
  }
  if (start < end) f(std::basic_string_view<Char>(start, static_cast<size_t>(end - start)));
}

template <class Char>
std::vector<std::basic_string_view<Char>> Lines(std::basic_string_view<Char> text) {
  std::vector<std::basic_string_view<Char>> lines;
  ForEachLine(text, [&](std::basic_string_view<Char> line) { lines.push_back(line); });
  return lines;
}

bool StartsWithByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

// Runs of eight ASCII bytes, the bulk of most files, are widened as they are.
void WidenByTable(std::string_view bytes, const TSingleByteTable& table, wchar_t* out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  for (; table.AsciiIsItself && i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (word & 0x8080808080808080u) {
      for (size_t k = 0; k < 8; ++k) out[i + k] = table.Chars[in[i + k]];
    } else {
      WidenAscii8(in + i, out + i);
    }
  }
  for (; i < n; ++i) out[i] = table.Chars[in[i]];
}

// The buffer holds as many characters as the text has bytes, the bytes in its upper half:
// UTF-16 and single-byte code pages decode in place, so that no second buffer of the text's
// size is filled (on a large file, touching fresh memory costs more than decoding).
String DecodeInPlace(String&& buffer, TTextEncoding& found) {
  const size_t n = buffer.size();
  char* raw = reinterpret_cast<char*>(buffer.data());
  const std::string_view bytes(raw + n, n);
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) {
    found = TTextEncoding::teUTF8;
    return FromUtf8(bytes.substr(3));
  }
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    const bool bigEndian = bytes[0] == '\xFE';
    found = bigEndian ? TTextEncoding::teBigEndianUnicode : TTextEncoding::teUnicode;
    std::memmove(raw, raw + n + 2, n - 2);
    buffer.resize((n - 2) / 2);
    buffer.shrink_to_fit();
    if (bigEndian)
      for (wchar_t& c : buffer) c = static_cast<wchar_t>(((c & 0xFF) << 8) | ((c >> 8) & 0xFF));
    return std::move(buffer);
  }
  found = TTextEncoding::teDefault;
  const TSingleByteTable* table = SingleByteTable();
  if (!table) return FromAnsi(bytes);
  WidenByTable(bytes, *table, buffer.data());
  return std::move(buffer);
}

}  // namespace

// Taken from the system's own conversion, so that decoding by table gives what
// MultiByteToWideChar gives.
const wchar_t* AnsiSingleByteChars() {
  static const std::optional<std::array<wchar_t, 256>> table =
      []() -> std::optional<std::array<wchar_t, 256>> {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return std::nullopt;
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    std::array<wchar_t, 256> chars;
    if (MultiByteToWideChar(CP_ACP, 0, bytes, 256, chars.data(), 256) != 256) return std::nullopt;
    return chars;
  }();
  return table ? table->data() : nullptr;
}

String DecodeTextBytes(std::string_view Bytes, TTextEncoding& Found) {
  String buffer(Bytes.size(), L'\0');
  std::memcpy(reinterpret_cast<char*>(buffer.data()) + Bytes.size(), Bytes.data(), Bytes.size());
  return DecodeInPlace(std::move(buffer), Found);
}

String LoadTextStream(TStream* Stream, TTextEncoding& Found) {
  const std::int64_t size = std::max<std::int64_t>(Stream->Size() - Stream->Position(), 0);
  String buffer(static_cast<size_t>(size), L'\0');
  if (size)
    Stream->ReadBuffer(reinterpret_cast<char*>(buffer.data()) + size,
                       static_cast<std::int32_t>(size));
  return DecodeInPlace(std::move(buffer), Found);
}

String LoadTextFile(const String& FileName, TTextEncoding& Found) {
  TFileStream stream(FileName, TextFileMode);
  return LoadTextStream(&stream, Found);
}

std::vector<std::wstring_view> SplitTextLines(std::wstring_view Text) { return Lines(Text); }

std::vector<std::string_view> SplitTextLines(std::string_view Text) { return Lines(Text); }

bool HasTextByteOrderMark(std::string_view Bytes) { return StartsWithByteOrderMark(Bytes); }

String DecodeAnsiBytes(std::string_view Bytes) {
  const TSingleByteTable* table = SingleByteTable();
  if (!table) return FromAnsi(Bytes);
  String text(Bytes.size(), L'\0');
  WidenByTable(Bytes, *table, text.data());
  return text;
}

bool AnsiTextIsByteSearchable() {
  const TSingleByteTable* table = SingleByteTable();
  return table && table->ByteSearchable;
}

}  // namespace kwlog::vcl
