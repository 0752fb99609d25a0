// The C interface's reading of its arguments: UTF-8 checked by RFC 3629's table (each case at
// one of its edges), unpaired UTF-16 surrogates, and the messages that name what was wrong.
#include <gtest/gtest.h>

#include <string>

#include "src/capi/Arguments.h"
#include "src/capi/CallStatus.h"

namespace {

using kwlog::capi::FirstInvalidUtf8;
using kwlog::capi::FirstUnpairedSurrogate;
using kwlog::capi::NoError;

struct TUtf8Case {
  const char* Name;
  std::string Text;
  std::size_t FirstBad;
};

const TUtf8Case Utf8Cases[] = {
    {"empty", "", NoError},
    {"ascii", "plain text\r\n", NoError},
    {"two_byte_edges", "\xC2\x80\xDF\xBF", NoError},
    {"three_byte_edges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", NoError},
    {"four_byte_edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", NoError},
    {"nul_inside", std::string("a\0b", 3), NoError},
    {"lone_continuation", "ab\x80", 2},
    {"overlong_two_byte", "\xC0\xAF", 0},
    {"overlong_c1", "\xC1\xBF", 0},
    {"overlong_three_byte", "x\xE0\x80\xAF", 2},
    {"overlong_four_byte", "\xF0\x8F\xBF\xBF", 1},
    {"surrogate", "\xED\xA0\x80", 1},
    {"above_u10ffff", "\xF4\x90\x80\x80", 1},
    {"lead_f5", "\xF5\x80\x80\x80", 0},
    {"lead_ff", "\xFF", 0},
    {"third_byte_not_continuation", "\xE2\x82\x41", 2},
    {"cut_short_at_end", "ok\xE2\x82", 4},
    {"bad_after_good_sequence", "\xC3\xA4\xC3", 3},
};

class Utf8Check : public ::testing::TestWithParam<TUtf8Case> {};

TEST_P(Utf8Check, FindsTheFirstBadByte) {
  EXPECT_EQ(FirstInvalidUtf8(GetParam().Text), GetParam().FirstBad);
}

INSTANTIATE_TEST_SUITE_P(Rfc3629, Utf8Check, ::testing::ValuesIn(Utf8Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Utf16Check, FindsTheFirstUnpairedSurrogate) {
  EXPECT_EQ(FirstUnpairedSurrogate(L""), NoError);
  EXPECT_EQ(FirstUnpairedSurrogate(L"a\xD83D\xDE00z"), NoError);  // a pair: U+1F600
  EXPECT_EQ(FirstUnpairedSurrogate(L"ab\xD800"), 2u);             // high one at the end
  EXPECT_EQ(FirstUnpairedSurrogate(L"\xD800x"), 0u);              // high one, no low after
  EXPECT_EQ(FirstUnpairedSurrogate(L"a\xDC00\xD800"), 1u);        // a pair the wrong way
  EXPECT_EQ(FirstUnpairedSurrogate(L"\xD800\xD800\xDC00"), 0u);   // two highs, then a pair
}

// Status and message of an argument reader's failure.
template <class F>
std::pair<int, std::string> Failure(F&& Read) {
  try {
    Read();
  } catch (const kwlog::capi::ECApiError& e) {
    return {e.Status(), e.what()};
  }
  return {KWLOG_OK, ""};
}

TEST(TextArguments, RefuseNullAndBadTextNamingTheArgumentAndThePlace) {
  using kwlog::capi::Utf16Argument;
  using kwlog::capi::Utf8Argument;
  EXPECT_EQ(Failure([] { Utf8Argument(nullptr, "name_utf8"); }),
            std::make_pair(int{KWLOG_ERROR_ARGUMENT}, std::string("name_utf8 is NULL")));
  EXPECT_EQ(Failure([] { Utf8Argument("abc\xFE", "value_utf8"); }),
            std::make_pair(int{KWLOG_ERROR_ENCODING},
                           std::string("value_utf8 is not valid UTF-8 (byte 0xFE at offset 3)")));
  EXPECT_EQ(Failure([] { Utf8Argument("ab\xF0\x9F", "v"); }).second,
            "v is not valid UTF-8 (the text ends inside a multi-byte sequence)");
  EXPECT_EQ(Failure([] { Utf16Argument(L"x\xDFFF", "value"); }),
            std::make_pair(int{KWLOG_ERROR_ENCODING},
                           std::string("value is not valid UTF-16 (unpaired surrogate 0xDFFF at "
                                       "index 1)")));
}

TEST(TextArguments, GiveTheTextAsUtf16) {
  EXPECT_EQ(kwlog::capi::Utf8Argument("\xC3\xA4\xF0\x9F\x98\x80", "t"), L"\u00E4\U0001F600");
  EXPECT_EQ(kwlog::capi::Utf16Argument(L"\u00E4\U0001F600", "t"), L"\u00E4\U0001F600");
  EXPECT_FALSE(kwlog::capi::OptionalUtf8Argument(nullptr, "t").has_value());
  EXPECT_FALSE(kwlog::capi::OptionalUtf8Argument("", "t").has_value());
  EXPECT_EQ(kwlog::capi::OptionalUtf8Argument("maps", "t"), std::optional<std::wstring>(L"maps"));
}

TEST(FormatArgument, TakesTheTwoFormatsAndNamesAnyOtherValue) {
  EXPECT_EQ(kwlog::capi::FormatArgument(KWLOG_TEXT, "format"), kwlog::kwlfText);
  EXPECT_EQ(kwlog::capi::FormatArgument(KWLOG_XML, "format"), kwlog::kwlfXML);
  EXPECT_EQ(
      Failure([] { kwlog::capi::FormatArgument(-3, "config->format"); }),
      std::make_pair(int{KWLOG_ERROR_ARGUMENT},
                     std::string("config->format is -3, not KWLOG_TEXT (0) or KWLOG_XML (1)")));
}

}  // namespace
