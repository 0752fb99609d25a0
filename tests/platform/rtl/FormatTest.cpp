/*
 * Pins down the text that Format makes from a pattern and its arguments, and the locale settings
 * behind its number output. A row pairs a finished result with the wanted text, and the whole
 * table is built before Check compares it, so an exception in one row ends that test without a
 * comparison. Where the text depends on the locale, ByLocale picks the English or German form for
 * this run, so it takes a run per locale to cover both. Patterns that must fail have their own
 * loop, since there the exception's message is the result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "RtlTestLocale.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

using namespace kwlog::vcl;
using kwtest::ByLocale;

namespace {

struct TCase {
  String Got;
  String Want;
};

// Counts rows from 0 and prints the number on a mismatch, because a row holds only the finished
// text and not its pattern. EXPECT_EQ does not stop the loop, so one run reports all the rows that
// differ.
void Check(std::initializer_list<TCase> cases) {
  int row = 0;
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Got, c.Want) << "row " << row;
    ++row;
  }
}

}  // namespace

TEST(Format, IntegerDirectives) {
  Check({
      {Format(L"%d", {42}), L"42"},
      {Format(L"%d", {-42}), L"-42"},
      {Format(L"%D", {7}), L"7"},
      {Format(L"[%5d]", {42}), L"[   42]"},
      {Format(L"[%-5d]", {42}), L"[42   ]"},
      {Format(L"%.5d", {-42}), L"-00042"},
      {Format(L"[%8.4d]", {42}), L"[    0042]"},
      {Format(L"%d", {INT_MIN}), L"-2147483648"},
      {Format(L"%d", {LLONG_MIN}), L"-9223372036854775808"},
      {Format(L"%d", {4000000000u}), L"4000000000"},
      {Format(L"%d", {ULLONG_MAX}), L"18446744073709551615"},
      {Format(L"%u", {-1}), L"4294967295"},
      {Format(L"%u", {-1LL}), L"18446744073709551615"},
      {Format(L"%x", {255}), L"FF"},
      {Format(L"%.4x", {255}), L"00FF"},
      {Format(L"%x", {-1}), L"FFFFFFFF"},
      {Format(L"%x", {-1LL}), L"FFFFFFFFFFFFFFFF"},
      {Format(L"%d %d", {sizeof(int), 5UL}), L"4 5"},
      {Format(L"%d", {true}), L"1"},
  });
}

// An index also moves the position for the directive after it: in '%1:s %s' the first takes
// argument 1 (b) and the next argument 2 (c). A star takes its number from the list ahead of the
// value, so {5, 42} under %*d means width 5, value 42. Precision cuts text but width does not: abc
// stays whole under %2s. Arguments left over are no error.
TEST(Format, TextIndexAndStar) {
  String s = L"abc";
  Check({
      {Format(L"%s", {s}), L"abc"},
      {Format(L"%s", {L"lit"}), L"lit"},
      {Format(L"%s", {static_cast<const wchar_t*>(nullptr)}), L""},
      {Format(L"%s%s", {L'x', std::wstring_view(L"yz")}), L"xyz"},
      {Format(L"%.2s", {s}), L"ab"},
      {Format(L"[%5s]", {s}), L"[  abc]"},
      {Format(L"[%-5s]", {s}), L"[abc  ]"},
      {Format(L"[%2s]", {s}), L"[abc]"},
      {Format(L"100%%", {}), L"100%"},
      {Format(L"%1:s %0:s", {L"a", L"b"}), L"b a"},
      {Format(L"%1:s %s", {L"a", L"b", L"c"}), L"b c"},
      {Format(L"%0:s-%0:s", {L"a"}), L"a-a"},
      {Format(L"[%0:-3s]", {L"a"}), L"[a  ]"},
      {Format(L"[%*d]", {5, 42}), L"[   42]"},
      {Format(L"[%-*d]", {4, 7}), L"[7   ]"},
      {Format(L"%.*s", {1, s}), L"a"},
      {Format(L"no directives", {1, 2}), L"no directives"},
  });
}

TEST(Format, PointerIsUpperCaseHexOfPointerWidth) {
  const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0x1A2B));
  int x = 0;
  // Two digits per byte of a pointer make 8 digits in a 32-bit build and 16 in a 64-bit one, so
  // the wanted text depends on the build.
  if (sizeof(void*) == 4) {
    Check({{Format(L"%p", {p}), L"00001A2B"}, {Format(L"%p", {nullptr}), L"00000000"}});
  } else {
    Check({{Format(L"%p", {p}), L"0000000000001A2B"},
           {Format(L"%p", {nullptr}), L"0000000000000000"}});
  }
  // The address of a local is not known in advance, so the wanted text is computed here instead of
  // written out.
  EXPECT_EQ(Format(L"%p", {&x}), IntToHex(reinterpret_cast<std::uintptr_t>(&x), sizeof(void*) * 2));
}

// Ties go away from zero, judged on the stored double: 0.125 is exact and gives 0.13, but 2.675 is
// stored slightly below that and gives 2.67. For %e the precision counts all mantissa digits, so
// %.3e shows 1.23E-004. The largest double must come out in full, as 17 digits and 292 zeros, 309
// in all.
TEST(Format, FloatsUseTheLocale) {
  Check({
      {Format(L"%f", {1.0}), ByLocale(L"1.00", L"1,00")},
      {Format(L"%.0f", {2.5}), L"3"},
      {Format(L"%.3f", {1234.5678}), ByLocale(L"1234.568", L"1234,568")},
      {Format(L"%.2f", {0.125}), ByLocale(L"0.13", L"0,13")},
      {Format(L"%.2f", {2.675}), ByLocale(L"2.67", L"2,67")},
      {Format(L"%.2f", {-1.005}), ByLocale(L"-1.00", L"-1,00")},
      {Format(L"%f", {1e15}), ByLocale(L"1000000000000000.00", L"1000000000000000,00")},
      {Format(L"%f", {1e20}), ByLocale(L"100000000000000000000.00", L"100000000000000000000,00")},
      {Format(L"%f", {-1e15}), ByLocale(L"-1000000000000000.00", L"-1000000000000000,00")},
      {Format(L"%.1f", {-1.5e22}),
       ByLocale(L"-15000000000000000000000.0", L"-15000000000000000000000,0")},
      {Format(L"%.0f", {1.7976931348623157e308}), L"17976931348623157" + String(292, L'0')},
      {Format(L"%.*f", {1, 2.25}), ByLocale(L"2.3", L"2,3")},
      {Format(L"range betwen %f and %f", {1.0, 10.0}),
       ByLocale(L"range betwen 1.00 and 10.00", L"range betwen 1,00 and 10,00")},
      {Format(L"%e", {1234.5}), ByLocale(L"1.23450000000000E+003", L"1,23450000000000E+003")},
      {Format(L"%.3e", {-0.000123456}), ByLocale(L"-1.23E-004", L"-1,23E-004")},
      {Format(L"%g", {0.5}), ByLocale(L"0.5", L"0,5")},
      {Format(L"%g", {123.456}), ByLocale(L"123.456", L"123,456")},
      {Format(L"%.3g", {123.456}), L"123"},
      {Format(L"%n", {1234567.891}), ByLocale(L"1,234,567.89", L"1.234.567,89")},
      {Format(L"%.0n", {-999.5}), ByLocale(L"-1,000", L"-1.000")},
      {Format(L"[%8.1f]", {-2.0}), ByLocale(L"[    -2.0]", L"[    -2,0]")},
      {Format(L"%f", {std::nan("")}), L"NAN"},
  });
}

TEST(Format, MoneyFollowsTheLocalesCurrencyFormat) {
  // en-US: "$" before the number, negatives in parentheses; de-DE: " €" after it, a
  // leading minus for negatives.
  Check({
      {Format(L"%m", {1234.5}), ByLocale(L"$1,234.50", L"1.234,50 \u20AC")},
      {Format(L"%m", {-1234.5}), ByLocale(L"($1,234.50)", L"-1.234,50 \u20AC")},
      {Format(L"%.0m", {3.0}), ByLocale(L"$3", L"3 \u20AC")},
  });
}

// Two failures are told apart: a directive that finds no argument, and one that is malformed or
// gets an argument of the wrong kind. Kinds are not converted, so %f refuses the integer 1 and %s
// refuses narrow text.
TEST(Format, BadDirectivesRaiseConvertErrorNamingThePattern) {
  struct TBad {
    String Pattern;
    // The array behind each braced list lives as long as the cases array it initialises, so the
    // loop can still read it. A copied row would share that array, not own one.
    std::initializer_list<TVarRec> Args;
    const wchar_t* Message;
  };
  const TBad cases[] = {
      {L"%d", {}, L"No argument for format '%d'"},
      {L"%s and %s", {L"one"}, L"No argument for format '%s and %s'"},
      {L"%3:d", {1}, L"No argument for format '%3:d'"},
      {L"%n%n%n%n", {}, L"No argument for format '%n%n%n%n'"},
      {L"%d", {L"x"}, L"Format '%d' invalid or incompatible with argument"},
      {L"%s", {1}, L"Format '%s' invalid or incompatible with argument"},
      {L"%f", {1}, L"Format '%f' invalid or incompatible with argument"},
      {L"%x", {1.5}, L"Format '%x' invalid or incompatible with argument"},
      {L"%p", {1}, L"Format '%p' invalid or incompatible with argument"},
      {L"%p", {L"text"}, L"Format '%p' invalid or incompatible with argument"},
      {L"%s", {"narrow"}, L"Format '%s' invalid or incompatible with argument"},
      {L"%*d", {L"x", 1}, L"Format '%*d' invalid or incompatible with argument"},
      {L"50%", {}, L"Format '50%' invalid or incompatible with argument"},
      {L"%5", {1}, L"Format '%5' invalid or incompatible with argument"},
      {L"%q", {1}, L"Format '%q' invalid or incompatible with argument"},
      {L"%.d", {1}, L"Format '%.d' invalid or incompatible with argument"},
      {L"%ls", {L"x"}, L"Format '%ls' invalid or incompatible with argument"},
  };
  for (const TBad& c : cases) {
    try {
      Format(c.Pattern, c.Args);
      // Reached only if Format returned, so a wrongly accepted pattern is reported and the loop
      // goes on.
      ADD_FAILURE() << "no error for " << ToUtf8(c.Pattern);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(Locale, SettingsOfTheUsersLocale) {
  const TFormatSettings& fs = FormatSettings();
  // KW_LOCALE only selects the expected branch and sets nothing, so it must agree with the locale
  // that FormatSettings reports.
  if (kwtest::German()) {
    EXPECT_EQ(fs.DecimalSeparator, L',');
    EXPECT_EQ(fs.ThousandSeparator, L'.');
    EXPECT_EQ(fs.ShortDateFormat, L"d.m.yyyy");
    EXPECT_EQ(fs.LongTimeFormat, L"hh:nn:ss");
    EXPECT_EQ(fs.ShortTimeFormat, L"hh:nn");
  } else {
    EXPECT_EQ(fs.DecimalSeparator, L'.');
    EXPECT_EQ(fs.ThousandSeparator, L',');
    EXPECT_EQ(fs.ShortDateFormat, L"m/d/yyyy");
    EXPECT_EQ(fs.LongTimeFormat, L"h:nn:ss AMPM");
    EXPECT_EQ(fs.ShortTimeFormat, L"h:nn AMPM");
    EXPECT_EQ(fs.TimeAMString, L"AM");
    EXPECT_EQ(fs.TimePMString, L"PM");
  }
}

// Minutes become n because m is the month in the target form. H and h both become h, so only AMPM
// still marks a 12-hour clock. Quoted text changes from single to double quotes, and a doubled
// quote inside it becomes one.
TEST(Locale, WindowsPatternsBecomeThePlatformsSpecifiers) {
  Check({
      {TranslateTimeFormat(L"HH:mm:ss"), L"hh:nn:ss"},
      {TranslateTimeFormat(L"h:mm:ss tt"), L"h:nn:ss AMPM"},
      {TranslateTimeFormat(L"tt hh:mm"), L"AMPM hh:nn"},
      {TranslateTimeFormat(L"H 'Uhr' m"), L"h \"Uhr\" n"},
      {TranslateTimeFormat(L"h 'o''clock'"), L"h \"o'clock\""},
      {TranslateDateFormat(L"dd.MM.yyyy"), L"dd.mm.yyyy"},
      {TranslateDateFormat(L"d 'de' MMMM"), L"d \"de\" mmmm"},
  });
}
