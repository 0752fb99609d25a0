// Decoding and splitting of text files as the string lists load them, under the ANSI code page
// of the locale the test runs in (1252 for en-US, the multi-byte 932 for ja-JP).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/classes/TextDecoding.h"
#include "tests/support/common/TestPaths.h"

using namespace kwlog::vcl;

namespace {

// Provides the reference result straight from Windows. The first call measures and the second
// converts. Empty input returns early because MultiByteToWideChar treats a length of 0 as an
// error.
std::wstring SystemAnsi(const std::string& bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

std::string AllBytes() {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Writes each code unit as two bytes in the chosen order, so U+20AC becomes AC 20, or 20 AC for
// big-endian. No byte-order mark is added; callers put it in front themselves.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  for (char16_t c : text) {
    char lo = static_cast<char>(c & 0xFF);
    char hi = static_cast<char>(c >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

TEST(TextDecoding, TheLocaleHasTheExpectedCodePage) {
  const char* locale = std::getenv("KW_LOCALE");
  // This has to stop the test, since building a std::string from a null pointer on the next line
  // would be undefined.
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(GetACP(), std::string(locale) == "ja_JP.UTF-8" ? 932u : 1252u);
}

// Without a byte-order mark every text decodes exactly as the system converts it: all 256
// bytes, and high bytes at every place around runs of ASCII, short and long.
TEST(TextDecoding, AnsiDecodesAsTheSystemDoes) {
  const std::string all = AllBytes();
  // Reversed, the bytes would begin with a byte-order mark.
  std::vector<std::string> texts = {"", "a", all, "x" + std::string(all.rbegin(), all.rend())};
  const std::string ascii = "0123456789abcdefghij";
  // The bound is inclusive so that the high bytes also land behind the last character. That makes
  // 21 positions with five sequences each, 105 texts besides the four above.
  for (size_t at = 0; at <= ascii.size(); ++at)
    for (const char* high : {"\x80", "\xE9", "\xFF", "\x93\xFA", "\x82\xA0\x41"})
      texts.push_back(ascii.substr(0, at) + high + ascii.substr(at));
  for (const std::string& bytes : texts) {
    // Starts out with a value the decoder must not return here, so the check below proves that it
    // really sets the result.
    TTextEncoding found = TTextEncoding::teUTF8;
    EXPECT_EQ(DecodeTextBytes(bytes, found), SystemAnsi(bytes)) << testing::PrintToString(bytes);
    EXPECT_EQ(found, TTextEncoding::teDefault);
  }
  // The system comparison above holds under either code page. This literal is specific to 932,
  // where the two bytes 93 FA form one character.
  if (GetACP() == 932) {
    TTextEncoding found;
    EXPECT_EQ(DecodeTextBytes("Unit\x93\xfa\x96\x7b.pas", found), L"Unit\u65e5\u672c.pas");
  }
}

TEST(TextDecoding, ByteOrderMarksSelectTheEncoding) {
  struct Case {
    std::string bytes;
    std::wstring text;
    TTextEncoding encoding;
  };
  // A mark alone gives empty text but still selects its encoding. In the 5-byte UTF-16 row the
  // unpaired last byte is dropped. A truncated mark such as EF BB is no mark and decodes as ANSI
  // text. Rows containing zero bytes need an explicit length.
  const Case cases[] = {
      {"\xEF\xBB\xBF", L"", TTextEncoding::teUTF8},
      {"\xEF\xBB\xBF\xC3\xA9\r\n\xE2\x82\xAC", L"\u00e9\r\n\u20ac", TTextEncoding::teUTF8},
      {"\xFF\xFE", L"", TTextEncoding::teUnicode},
      {std::string("\xFF\xFE"
                   "a\0\xAC\x20",
                   6),
       L"a\u20ac", TTextEncoding::teUnicode},
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       L"a", TTextEncoding::teUnicode},
      {std::string("\xFE\xFF\0a\x20\xAC", 6), L"a\u20ac", TTextEncoding::teBigEndianUnicode},
      {"\xEF\xBB", SystemAnsi("\xEF\xBB"), TTextEncoding::teDefault},
      {"\xFF", SystemAnsi("\xFF"), TTextEncoding::teDefault},
  };
  for (const Case& c : cases) {
    // The opposite preset to the ANSI test: here the rows with a mark must change the value.
    TTextEncoding found = TTextEncoding::teDefault;
    EXPECT_EQ(DecodeTextBytes(c.bytes, found), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(found, c.encoding) << testing::PrintToString(c.bytes);
  }
}

TEST(TextDecoding, LinesSplitAtCrLfLfOrCr) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  };
  // A break ends a line and does not start another, so "\r" is one empty line and "a\r" only "a".
  // In "a\r\r\nb\r" the first CR stands alone and the second pairs with the LF, giving a, an empty
  // line and b.
  const Case cases[] = {{L"", {}},
                        {L"\r", {L""}},
                        {L"a\r", {L"a"}},
                        {L"a\rb", {L"a", L"b"}},
                        {L"a\r\n\r\n", {L"a", L""}},
                        {L"a\n\n", {L"a", L""}},
                        {L"\n\r", {L"", L""}},
                        {L"a\r\r\nb\r", {L"a", L"", L"b"}},
                        {L"0123456789\r\n0123456\r7\n", {L"0123456789", L"0123456", L"7"}}};
  for (const Case& c : cases) {
    // The split yields views, so the text needs a named string that outlives them.
    const std::wstring text = c.text;
    std::vector<std::wstring> lines;
    for (std::wstring_view line : SplitTextLines(text)) {
      // Checks that each view lies inside the source text, so lines are not taken from other
      // storage.
      EXPECT_TRUE(line.data() >= text.data() &&
                  line.data() + line.size() <= text.data() + text.size());
      lines.emplace_back(line);
    }
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(text);
  }
}

// Lines of every length up to beyond two blocks of eight characters, each break kind after
// each length, come back as they were written.
TEST(TextDecoding, LongAndShortLinesComeBackWhole) {
  const wchar_t* breaks[] = {L"\r\n", L"\n", L"\r"};
  std::vector<std::wstring> lines;
  std::wstring text;
  for (size_t length = 1; length <= 20; ++length)
    for (const wchar_t* lineBreak : breaks) {
      // Each length has its own letter, from b for 1 to u for 20, so characters taken from a
      // neighbouring line of another length show up in the comparison. Three breaks for 20 lengths
      // give 60 lines.
      lines.push_back(std::wstring(length, static_cast<wchar_t>(L'a' + length)));
      text += lines.back() + lineBreak;
    }
  std::vector<std::wstring> split;
  for (std::wstring_view line : SplitTextLines(text)) split.emplace_back(line);
  EXPECT_EQ(split, lines);
}

TEST(TextDecoding, ListsLoadInTheEncodingTheByteOrderMarkSelects) {
  std::wstring dir = kwtest::ScratchDir(L"textdecoding");
  struct Case {
    const char* name;
    std::string bytes;
    TTextEncoding encoding;
  };
  // Mixes CR LF with a lone LF and leaves the last line open. Every encoding must lead to the same
  // expected text, in which the breaks are CR LF and a final one is added.
  const std::u16string text = u"caf\u00e9\r\n\u20ac 5\nend";
  const Case cases[] = {
      {"utf8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n\xE2\x82\xAC 5\nend",
       TTextEncoding::teUTF8},
      {"utf16le", "\xFF\xFE" + Utf16(text, false), TTextEncoding::teUnicode},
      {"utf16be", "\xFE\xFF" + Utf16(text, true), TTextEncoding::teBigEndianUnicode},
  };
  const std::wstring expected = L"caf\u00e9\r\n\u20ac 5\r\nend\r\n";
  for (const Case& c : cases) {
    // Widens the name character by character, which is enough because the names are plain ASCII.
    std::wstring path = dir + std::wstring(c.name, c.name + strlen(c.name)) + L".txt";
    kwtest::WriteFileBytes(path, c.bytes);
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.Text(), expected) << c.name;
    EXPECT_EQ(list.Encoding(), c.encoding) << c.name;
  }
  // The bytes E9 and 80 stand for the expected characters only under code page 1252, so the check
  // is skipped elsewhere.
  if (GetACP() == 1252) {
    kwtest::WriteFileBytes(dir + L"ansi.txt", "caf\xE9\r\n\x80 5\r\nend\r\n");
    TStringList list;
    list.LoadFromFile(dir + L"ansi.txt");
    EXPECT_EQ(list.Text(), expected);
    EXPECT_EQ(list.Encoding(), TTextEncoding::teDefault);
  }
}

TEST(TextDecoding, FilesLoadAsTheListsLoadThem) {
  const std::wstring dir = kwtest::ScratchDir(L"textdecoding");
  const std::string bytes = "caf\xE9\r\nx\x93\xfa\ry\n";
  kwtest::WriteFileBytes(dir + L"ansi.txt", bytes);
  TTextEncoding found = TTextEncoding::teUTF8;
  // The expected text comes from the system conversion, so the same bytes serve under both code
  // pages.
  EXPECT_EQ(LoadTextFile(dir + L"ansi.txt", found), SystemAnsi(bytes));
  EXPECT_EQ(found, TTextEncoding::teDefault);
  TStringList list;
  list.LoadFromFile(dir + L"ansi.txt");
  std::vector<std::wstring> lines;
  const std::wstring text = SystemAnsi(bytes);
  for (std::wstring_view line : SplitTextLines(text)) lines.emplace_back(line);
  // Stops on a different count, because the loop below would otherwise index past the end of the
  // vector.
  ASSERT_EQ(list.Count(), static_cast<int>(lines.size()));
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], lines[static_cast<size_t>(i)]);
  // A missing file raises the same error class as loading it through a string list does.
  EXPECT_THROW(LoadTextFile(dir + L"absent.txt", found), EFOpenError);
}

}  // namespace
