/*
 * Fixes how Variant compares values of different kinds and which text each kind gives. Comparison
 * works on the value and not on the stored type, with null equal only to null, and a conversion
 * that cannot be done raises EVariantError.
 */
#include <gtest/gtest.h>

#include "RtlTestLocale.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

using namespace kwlog::vcl;
using kwtest::ByLocale;

TEST(Variant, EqualityAsThePlatform) {
  const Variant null;
  struct TCase {
    Variant A, B;
    bool Equal;
  };
  // Two strings compare as text, so "1.0" and "1" differ, but a string against a number is
  // converted first. True counts as -1, not 1.
  const TCase cases[] = {
      {null, Variant::Null(), true},
      {null, Variant(0), false},
      {Variant(L""), null, false},
      {Variant(false), null, false},
      {Variant(1), Variant(1), true},
      {Variant(1), Variant(2), false},
      {Variant(1), Variant(1.0), true},
      {Variant(1), Variant(L"1"), true},
      {Variant(L"1.0"), Variant(L"1"), false},
      {Variant(L"Smith"), Variant(L"Smith"), true},
      {Variant(L"Smith"), Variant(L"smith"), false},
      {Variant(true), Variant(-1), true},
      {Variant(true), Variant(false), false},
      {Variant::FromDateTime(2.5), Variant(2.5), true},
      {Variant(std::int64_t{1} << 40), Variant((std::int64_t{1} << 40) + 1), false},
      {Variant(7L), Variant(7u), true},
      {Variant(4000000000UL), Variant(std::int64_t{4000000000}), true},
  };
  int row = 0;
  for (const TCase& c : cases) {
    EXPECT_EQ(c.A == c.B, c.Equal) << "row " << row;
    // Swapping the sides catches a conversion that depends on which operand comes first.
    EXPECT_EQ(c.B == c.A, c.Equal) << "row " << row;
    ++row;
  }
  // Text that is no number cannot be compared with one, and this must raise instead of giving
  // false.
  EXPECT_THROW((void)(Variant(L"Smith") == Variant(1)), EVariantError);
}

TEST(Variant, TextOfEachKind) {
  EXPECT_EQ(VarToStr(Variant()), L"");
  EXPECT_TRUE(VarIsNull(Variant()));
  EXPECT_FALSE(VarIsNull(Variant(L"")));
  EXPECT_EQ(VarToStr(Variant(-42)), L"-42");
  EXPECT_EQ(VarToStr(Variant(1.5)), ByLocale(L"1.5", L"1,5"));
  EXPECT_EQ(VarToStr(Variant(L"Smith")), L"Smith");
  EXPECT_EQ(VarToStr(Variant(true)), L"True");
  EXPECT_EQ(VarToStr(Variant(false)), L"False");
  // The value is a whole number of days, so the text has a date and no time of day.
  EXPECT_EQ(VarToStr(Variant::FromDateTime(46088)), ByLocale(L"3/7/2026", L"7.3.2026"));
  EXPECT_EQ(Variant(L"12").AsInteger(), 12);
  EXPECT_THROW(Variant().AsDouble(), EVariantError);
}
