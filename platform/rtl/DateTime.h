// The platform's date-time value and its conversions.
#pragma once

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// Days since 1899-12-30 with the time of day as fraction.
using TDateTime = double;

/// Current local date and time.
TDateTime Now();
/// Today at midnight.
TDateTime Date();
/// Raise EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
/// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);

/// Formats with the platform's specifiers (letters in either case): c (short date, then a
/// blank and the long time unless it is exactly midnight), d, dd, ddd, dddd, ddddd (short
/// date), dddddd (long date), m, mm, mmm, mmmm (minutes right after h/hh), yy, yyyy, h, hh,
/// n, nn, s, ss, z, zzz, t (short time), tt (long time), am/pm, a/p, ampm, / (date
/// separator), : (time separator), and text in single or double quotes. "h" counts to 12
/// when an AM/PM specifier follows it, otherwise to 24. An empty format means "c".
String FormatDateTime(const String& format, TDateTime dt);
/// FormatDateTime with "c": the time is left out at exactly midnight.
String DateTimeToStr(TDateTime dt);
String DateToStr(TDateTime dt);
String TimeToStr(TDateTime dt);

}  // namespace kwlog::vcl
