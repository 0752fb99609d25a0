#include "src/core/XmlText.h"

#include <gtest/gtest.h>

namespace kwlog {
namespace {

using vcl::String;

TEST(XmlEscape, CharactersXmlDoesNotAllowBecomeTheReplacementCharacter) {
  const struct {
    String in;
    String out;
  } cases[] = {
      {String(L"a\x01"
              L"b\x07"
              L"c\x1F"
              L"d"),
       L"a\xFFFD"
       L"b\xFFFD"
       L"c\xFFFD"
       L"d"},
      {String(L"nul\0end", 7),
       L"nul\xFFFD"
       L"end"},
      {L"tab\tcr\rlf\n", L"tab\tcr\rlf\n"},
      {L"\xFFFE\xFFFF", L"\xFFFD\xFFFD"},
      {L"pair \xD83D\xDE00", L"pair \xD83D\xDE00"},
      {L"lone \xD83D!", L"lone \xFFFD!"},
      {L"\xDE00 low first", L"\xFFFD low first"},
      {L"end \xD83D", L"end \xFFFD"},
      {L"<\x02&>", L"&lt;\xFFFD&amp;&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << vcl::ToUtf8(c.out);
}

}  // namespace
}  // namespace kwlog
