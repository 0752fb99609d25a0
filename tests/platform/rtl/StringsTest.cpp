/*
 * Covers the string helpers: path parts, trimming and case, integer text, shortened text for
 * messages, conversions to UTF-8 and ANSI, and two file operations. Nearly all of it is plain
 * input and output without shared state; only the last test touches the disk, and its steps build
 * on each other.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/rtl/Strings.h"
#include "tests/support/common/TestPaths.h"

using namespace kwlog::vcl;

// The name starts after the last backslash, slash or colon, and the folder keeps that delimiter,
// so folder plus name gives the path again in each row.
TEST(Strings, FileNameParts) {
  struct TCase {
    const wchar_t* Path;
    const wchar_t* Name;
    const wchar_t* Folder;
  };
  const TCase cases[] = {{L"C:\\logs\\app.log", L"app.log", L"C:\\logs\\"},
                         {L"app.log", L"app.log", L""},
                         {L"C:app.log", L"app.log", L"C:"},
                         {L"dir/sub/x.txt", L"x.txt", L"dir/sub/"},
                         {L"C:\\logs\\", L"", L"C:\\logs\\"},
                         {L"", L"", L""}};
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtractFileName(c.Path), c.Name) << ToUtf8(c.Path);
    EXPECT_EQ(ExtractFilePath(c.Path), c.Folder) << ToUtf8(c.Path);
  }
}

// A dot in a folder name must not count as the start of an extension: for C:\\logs.old\\run the
// new extension is added at the end. Only the last dot of the name counts, so a.b.c becomes a.b.d,
// and a name that is all extension, such as .hidden, is replaced whole.
TEST(Strings, ChangeFileExtLooksOnlyAtTheFileName) {
  struct TCase {
    const wchar_t* Path;
    const wchar_t* Ext;
    const wchar_t* Want;
  };
  const TCase cases[] = {{L"kwevents.log", L".xml", L"kwevents.xml"},
                         {L"app.txt", L".log", L"app.log"},
                         {L"", L".xml", L".xml"},
                         {L"C:\\logs.old\\run", L".xml", L"C:\\logs.old\\run.xml"},
                         {L"C:\\logs.old\\run.txt", L".log", L"C:\\logs.old\\run.log"},
                         {L"a.b.c", L".d", L"a.b.d"},
                         {L"dir/x.txt", L"", L"dir/x"},
                         {L"C:.hidden", L".log", L"C:.log"}};
  for (const TCase& c : cases) EXPECT_EQ(ChangeFileExt(c.Path, c.Ext), c.Want) << ToUtf8(c.Path);
  EXPECT_EQ(ExtractFileExt(L"C:\\logs.old\\run"), L"");
  EXPECT_EQ(ExtractFileExt(L"C:\\logs.old\\run.tar.gz"), L".gz");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\logs"), L"C:\\logs\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\logs\\"), L"C:\\logs\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L""), L"");
}

// Case changes and SameText cover A to Z only, so an umlaut keeps its case and differs from its
// other form. Pos counts from 1, which leaves 0 free for "not found", also for an empty search
// text.
TEST(Strings, TrimUpperCasePos) {
  EXPECT_EQ(Trim(L" \t a b \r\n"), L"a b");
  EXPECT_EQ(Trim(L"   "), L"");
  EXPECT_EQ(UpperCase(L"abc\u00E4z-1"), L"ABC\u00E4Z-1");
  EXPECT_EQ(LowerCase(L"ABC\u00C4Z-1"), L"abc\u00C4z-1");
  EXPECT_TRUE(SameText(L"TKwLogBase", L"tkwlogbase"));
  EXPECT_FALSE(SameText(L"\u00E4", L"\u00C4"));
  EXPECT_FALSE(SameText(L"ab", L"abc"));
  EXPECT_EQ(Pos(L"b", L"abcb"), 2);
  EXPECT_EQ(Pos(L"x", L"abc"), 0);
  EXPECT_EQ(Pos(L"", L"abc"), 0);
  EXPECT_EQ(Pos(L"abc", L"ab"), 0);
}

// The second argument of IntToHex is a minimum that pads with zeros and does not cut: 0x1A2B3C
// with 2 keeps its six digits.
TEST(Strings, IntegerText) {
  EXPECT_EQ(IntToStr(-5), L"-5");
  EXPECT_EQ(IntToStr(LLONG_MIN), L"-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), L"00FF");
  EXPECT_EQ(IntToHex(0, 0), L"0");
  EXPECT_EQ(IntToHex(0x1A2B3C, 2), L"1A2B3C");
  EXPECT_EQ(IntToHex(~0ULL, 8), L"FFFFFFFFFFFFFFFF");
}

// Up to 60 characters pass unchanged. The count in the note is the full length in UTF-16 units, so
// a pair counts twice: 59 + 2 + 1 gives 62.
TEST(Strings, ShownTextKeepsAMessageALine) {
  const String sixty(60, L'a'), pair = L"\U0001D11E";
  const struct {
    String Text;
    const wchar_t* Quote;
    String Shown;
  } cases[] = {
      {L"", L"", L""},
      {L"", L"'", L"''"},
      {sixty, L"", sixty},
      {sixty + L"b", L"", sixty + L"... (61 characters)"},
      {sixty + L"b", L"'", L"'" + sixty + L"...' (61 characters)"},
      // A pair that the cut would split is left out whole; one that ends at the cut stays.
      {String(59, L'a') + pair + L"b", L"", String(59, L'a') + L"... (62 characters)"},
      {String(58, L'a') + pair + L"b", L"", String(58, L'a') + pair + L"... (61 characters)"},
      {String(40000, L'G'), L"", String(60, L'G') + L"... (40000 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.Text, c.Quote), c.Shown) << ToUtf8(c.Text);
}

TEST(Strings, Utf8AndAnsiConversions) {
  const String text = L"K\u00E4se \u20AC \U0001D11E";
  // The last character is a surrogate pair in the wide string and must become one sequence of four
  // bytes, not two of three. The ANSI check below leaves it out because code page 1252 has no such
  // character.
  EXPECT_EQ(ToUtf8(text), "K\xC3\xA4se \xE2\x82\xAC \xF0\x9D\x84\x9E");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(ToUtf8(L""), "");
  // Both test locales use code page 1252.
  EXPECT_EQ(ToAnsi(L"K\u00E4se \u20AC"), "K\xE4se \x80");
  EXPECT_EQ(FromAnsi("K\xE4se \x80"), L"K\u00E4se \u20AC");
}

TEST(Strings, FileExistsAndDeleteFile) {
  const String dir = kwtest::ScratchDir(L"rtl-strings");
  const String file = dir + L"a.txt";
  // Holds on a repeated run only because the test deletes the file again at its end.
  EXPECT_FALSE(FileExists(file));
  kwtest::WriteFileBytes(file, "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
}
