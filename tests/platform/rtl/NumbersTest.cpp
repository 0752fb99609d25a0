/*
 * Fixes how doubles and integers turn into text and back, including the texts that must be
 * refused. Separators come from the locale, so tables carry an English and a German form and
 * ByLocale picks one. Refusals are checked by the exact message, which quotes the input unchanged,
 * and the variants that do not throw are checked beside the throwing ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RtlTestLocale.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

using namespace kwlog::vcl;
using kwtest::ByLocale;

// Fifteen digits hide the noise of binary fractions, so 0.1 + 0.2 prints as 0.3. Rounding comes
// before the choice of form: 999999999999999.9 rounds up to sixteen digits and is shown as 1E15,
// while 123456789012345 still fits plainly. On the small side 0.0001 stays plain and 0.00001 gets
// an exponent. Negative zero loses its sign.
TEST(Numbers, FloatToStrIsGeneralWithFifteenDigits) {
  const double inf = std::numeric_limits<double>::infinity();
  struct TCase {
    double Value;
    const wchar_t* English;
    const wchar_t* German;
  };
  const TCase cases[] = {
      {0.0, L"0", L"0"},
      {-0.0, L"0", L"0"},
      {1.0, L"1", L"1"},
      {100.0, L"100", L"100"},
      {-1.5, L"-1.5", L"-1,5"},
      {0.1, L"0.1", L"0,1"},
      {0.1 + 0.2, L"0.3", L"0,3"},
      {1.0 / 3, L"0.333333333333333", L"0,333333333333333"},
      {2.0 / 3, L"0.666666666666667", L"0,666666666666667"},
      {123456789012345.0, L"123456789012345", L"123456789012345"},
      {999999999999999.9, L"1E15", L"1E15"},
      {1234567890123456.0, L"1.23456789012346E15", L"1,23456789012346E15"},
      {1e15, L"1E15", L"1E15"},
      {1e-4, L"0.0001", L"0,0001"},
      {0.00012345, L"0.00012345", L"0,00012345"},
      {1e-5, L"1E-5", L"1E-5"},
      {1.5e-6, L"1.5E-6", L"1,5E-6"},
      {-2.5e100, L"-2.5E100", L"-2,5E100"},
      {std::nan(""), L"NAN", L"NAN"},
      {inf, L"INF", L"INF"},
      {-inf, L"-INF", L"-INF"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FloatToStr(c.Value), ByLocale(c.English, c.German)) << c.Value;
}

// Blanks around the number are accepted here, and digits may be absent on one side of the
// separator.
TEST(Numbers, StrToFloatReadsTheLocalesForm) {
  struct TCase {
    const wchar_t* English;
    const wchar_t* German;
    double Value;
  };
  const TCase cases[] = {
      {L"1.5", L"1,5", 1.5}, {L" -2.5e3 ", L" -2,5e3 ", -2500},
      {L"+3", L"+3", 3},     {L"1E-2", L"1E-2", 0.01},
      {L".5", L",5", 0.5},   {L"5.", L"5,", 5},
  };
  for (const TCase& c : cases) {
    String text = ByLocale(c.English, c.German);
    EXPECT_DOUBLE_EQ(StrToFloat(text), c.Value) << ToUtf8(text);
  }
  // The other locale's separator, thousand separators and words are no numbers.
  for (const wchar_t* bad : {L"", L" ", L"abc", L"1.2.3", L"1,2,3", L"1e", L"--1", L"INF", L"NAN",
                             L"1 000", L"1e400", ByLocale(L"1,5", L"1.5")}) {
    try {
      StrToFloat(bad);
      ADD_FAILURE() << "accepted " << ToUtf8(bad);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), String(L"'") + bad + L"' is not a valid floating point value");
    }
  }
  // The preset 7 shows that a failed parse leaves the output variable as it was.
  double v = 7;
  EXPECT_FALSE(TryStrToFloat(L"x", v));
  EXPECT_EQ(v, 7);
}

TEST(Numbers, FloatTextRoundTrips) {
  // Fifteen digits can miss the last bits of a double, so the tolerance is relative to the value
  // and equality is not asked for.
  for (double v : {0.1, -123.456, 1e-7, 6.02214076e23, 1.0 / 7})
    EXPECT_NEAR(StrToFloat(FloatToStr(v)), v, std::fabs(v) * 1e-14);
}

// Hex text may fill all 32 bits and is read as a signed pattern, so $FFFFFFFF is -1, while
// $100000000 needs a 33rd bit and fails. Decimal text must stay in the range of int. A leading
// blank is accepted, a trailing one is not.
TEST(Numbers, StrToIntDecimalAndHex) {
  struct TCase {
    const wchar_t* Text;
    int Value;
  };
  const TCase cases[] = {{L"42", 42},
                         {L" -7", -7},
                         {L"+8", 8},
                         {L"$FF", 255},
                         {L"0x10", 16},
                         {L"$FFFFFFFF", -1},
                         {L"2147483647", INT_MAX},
                         {L"-2147483648", INT_MIN}};
  for (const TCase& c : cases) EXPECT_EQ(StrToInt(c.Text), c.Value) << ToUtf8(c.Text);
  for (const wchar_t* bad :
       {L"", L"2147483648", L"-2147483649", L"12a", L"1.0", L"4 ", L"$", L"$100000000"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << "accepted " << ToUtf8(bad);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), String(L"'") + bad + L"' is not a valid integer value");
    }
    EXPECT_EQ(StrToIntDef(bad, 9), 9);
  }
  EXPECT_EQ(StrToInt64(L"-9223372036854775808"), LLONG_MIN);
  EXPECT_EQ(StrToInt64(L"9223372036854775807"), LLONG_MAX);
  EXPECT_THROW(StrToInt64(L"9223372036854775808"), EConvertError);
}

TEST(Numbers, FixedAndExponentFormats) {
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffFixed, 15, 1), ByLocale(L"1234.5", L"1234,5"));
  EXPECT_EQ(FloatToStrF(0.004, TFloatFormat::ffFixed, 15, 2), ByLocale(L"0.00", L"0,00"));
  EXPECT_EQ(FloatToStrF(0.0, TFloatFormat::ffExponent, 3, 2), ByLocale(L"0.00E+00", L"0,00E+00"));
  // Three significant digits round 99.96 up to 100, so the mantissa becomes 1.00 and the exponent
  // goes from 1 to 2. The last argument is the least number of exponent digits: 0 gives E+2, where
  // 2 above gives E+00.
  EXPECT_EQ(FloatToStrF(99.96, TFloatFormat::ffExponent, 3, 0), ByLocale(L"1.00E+2", L"1,00E+2"));
}
