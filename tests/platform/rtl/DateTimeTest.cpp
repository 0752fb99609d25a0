/*
 * Checks date and time values stored as one floating-point number, with whole days before the
 * decimal point and the time of day after it. Dates and times are encoded, decoded again and
 * turned into text. Text that depends on regional settings is listed in English and German, and
 * ByLocale picks the one to compare with. The tests are independent of each other and change no
 * shared state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "RtlTestLocale.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

using namespace kwlog::vcl;
using kwtest::ByLocale;

TEST(DateTime, DaysSince18991230) {
  struct TCase {
    int Y, M, D;
    double Days;
  };
  // Day 0 is 1899-12-30, so 1900-01-01 is day 2: one step to the 31st and one more to January. The
  // other rows cover a leap day, negative values and both ends of the range of years.
  const TCase cases[] = {{1899, 12, 30, 0},       {1900, 1, 1, 2},      {2000, 1, 1, 36526},
                         {2000, 2, 29, 36585},    {2026, 3, 7, 46088},  {1, 1, 1, -693593},
                         {9999, 12, 31, 2958465}, {1600, 3, 1, -109511}};
  for (const TCase& c : cases) {
    EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Days) << c.Y << "-" << c.M << "-" << c.D;
    int y, m, d;
    // Before 1899-12-30 the fraction still counts forward from midnight: -1.25 is
    // 1899-12-29 06:00.
    DecodeDate(c.Days + (c.Days < 0 ? -0.75 : 0.75), y, m, d);
    // Packs the date into one number so that a single comparison covers all parts: 2026-03-07
    // becomes 20260307.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D);
  }
  // 1900 is no leap year although it is divisible by 4, whereas 2000-02-29 is accepted above.
  // Month 13, day 31 in April, year 0 and day 0 have to raise rather than roll over.
  for (auto bad : {std::array{2023, 2, 29}, std::array{1900, 2, 29}, std::array{2024, 13, 1},
                   std::array{2024, 4, 31}, std::array{0, 1, 1}, std::array{2024, 1, 0}})
    EXPECT_THROW(EncodeDate(bad[0], bad[1], bad[2]), EConvertError);
  // Days are numbered from 1 for Sunday to 7 for Saturday.
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 21)), 2);  // a Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // a Saturday
}

TEST(DateTime, TimeOfDayAsFraction) {
  // A time is its share of 24 hours, so 18:00 is 18 / 24 = 0.75. Each part must stay below its
  // limit; 24:00 is refused, not taken as the next midnight.
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  int h, n, s, z;
  // A large day number leaves fewer digits for the fraction. The last millisecond of the day must
  // still come back exactly and not round up to midnight.
  DecodeTime(46088 + EncodeTime(23, 59, 59, 999), h, n, s, z);
  // Packs the time as hhnnsszzz, so 23:59:59.999 reads 235959999.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235959999);
  DecodeTime(EncodeTime(14, 5, 9, 45), h, n, s, z);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 140509045);
}

TEST(DateTime, NowAndDate) {
  // Read again when midnight passed between the two readings.
  TDateTime now, today;
  do {
    today = Date();
    now = Now();
  } while (Date() != today);
  EXPECT_GT(today, EncodeDate(2020, 1, 1));
  EXPECT_EQ(today, std::floor(today));
  EXPECT_GE(now - today, 0.0);
  EXPECT_LT(now - today, 1.0);
}

TEST(DateTime, FormatDateTimeSpecifiers) {
  const TDateTime dt = EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 45);
  struct TCase {
    const wchar_t* Format;
    const wchar_t* English;
    const wchar_t* German;
  };
  // In these formats m means the month, but minutes when it follows an hour: "h:mm" gives 14:05
  // and "mm" alone gives 03. A slash stands for the locale's date separator, and quoted text is
  // copied as it is.
  const TCase cases[] = {
      {L"c", L"3/7/2026 2:05:09 PM", L"7.3.2026 14:05:09"},
      {L"", L"3/7/2026 2:05:09 PM", L"7.3.2026 14:05:09"},
      {L"ddddd", L"3/7/2026", L"7.3.2026"},
      {L"dddddd", L"Saturday, March 7, 2026", L"Samstag, 7. M\u00E4rz 2026"},
      {L"t", L"2:05 PM", L"14:05"},
      {L"tt", L"2:05:09 PM", L"14:05:09"},
      {L"yyyy-mm-dd hh:nn:ss.zzz", L"2026-03-07 14:05:09.045", L"2026-03-07 14:05:09.045"},
      {L"YY M D H N S Z", L"26 3 7 14 5 9 45", L"26 3 7 14 5 9 45"},
      {L"d/m/yy", L"7/3/26", L"7.3.26"},
      {L"dddd, mmmm", L"Saturday, March", L"Samstag, M\u00E4rz"},
      {L"h:mm", L"14:05", L"14:05"},
      {L"hh:mm am/pm", L"02:05 pm", L"02:05 pm"},
      {L"h AM/PM", L"2 PM", L"2 PM"},
      {L"h a/p", L"2 p", L"2 p"},
      {L"h ampm", L"2 PM", L"2 PM"},
      {L"am/pm h", L"pm 14", L"pm 14"},  // only a marker after h makes it 12-hour
      {L"h 'h' \"nn\" nn", L"14 h nn 05", L"14 h nn 05"},
      {L"mm", L"03", L"03"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FormatDateTime(c.Format, dt), ByLocale(c.English, c.German)) << ToUtf8(c.Format);
}

TEST(DateTime, ShortNamesComeFromTheLocale) {
  const TDateTime saturday = EncodeDate(2026, 3, 7);
  // These name lists count from 0, so Saturday is entry 6 and March entry 2, while DayOfWeek would
  // return 7 for the same day.
  const TFormatSettings& fs = FormatSettings();
  EXPECT_EQ(FormatDateTime(L"ddd mmm", saturday),
            fs.ShortDayNames[6] + L" " + fs.ShortMonthNames[2]);
  // The literal text holds for English names only; the comparison above works for either locale.
  if (!kwtest::German()) {
    EXPECT_EQ(FormatDateTime(L"ddd mmm", saturday), L"Sat Mar");
  }
}

// With a marker, hour 0 is written as 12 am and hour 12 as 12 pm. Without one, half past midnight
// stays 0:30.
TEST(DateTime, TwelveHourClockAtMidnightAndNoon) {
  EXPECT_EQ(FormatDateTime(L"h:nn am/pm", EncodeTime(0, 30, 0, 0)), L"12:30 am");
  EXPECT_EQ(FormatDateTime(L"h:nn am/pm", EncodeTime(12, 0, 0, 0)), L"12:00 pm");
  EXPECT_EQ(FormatDateTime(L"h:nn", EncodeTime(0, 30, 0, 0)), L"0:30");
}

TEST(DateTime, DefaultConversionsLeaveMidnightOut) {
  const TDateTime day = EncodeDate(2026, 3, 7);
  EXPECT_EQ(DateTimeToStr(day), ByLocale(L"3/7/2026", L"7.3.2026"));
  // One millisecond is enough to bring the time back, even though the text shows only whole
  // seconds.
  EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 0, 1)),
            ByLocale(L"3/7/2026 12:00:00 AM", L"7.3.2026 00:00:00"));
  EXPECT_EQ(DateTimeToStr(day + 0.5), ByLocale(L"3/7/2026 12:00:00 PM", L"7.3.2026 12:00:00"));
  EXPECT_EQ(DateToStr(day + 0.5), ByLocale(L"3/7/2026", L"7.3.2026"));
  EXPECT_EQ(TimeToStr(day + 0.75), ByLocale(L"6:00:00 PM", L"18:00:00"));
  // Less than half a millisecond before midnight rounds to the next day.
  EXPECT_EQ(DateTimeToStr(day + 1 - 1e-9), ByLocale(L"3/8/2026", L"8.3.2026"));
}
