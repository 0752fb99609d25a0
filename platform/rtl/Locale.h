// The user's locale settings as the platform's conversions use them.
#pragma once

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// Separators, date-time patterns (in the platform's own specifiers, see FormatDateTime),
/// names and money settings of a locale.
struct TFormatSettings {
  wchar_t DecimalSeparator = L'.';
  wchar_t ThousandSeparator = L',';
  wchar_t DateSeparator = L'/';
  wchar_t TimeSeparator = L':';
  String ShortDateFormat;
  String LongDateFormat;
  String ShortTimeFormat;
  String LongTimeFormat;
  String TimeAMString;
  String TimePMString;
  String ShortMonthNames[12];
  String LongMonthNames[12];
  /// Indexed from Sunday, as DayOfWeek counts.
  String ShortDayNames[7];
  String LongDayNames[7];
  String CurrencyString;
  /// Windows' LOCALE_ICURRENCY (0..3) and LOCALE_INEGCURR (0..15) placement codes.
  int CurrencyFormat = 0;
  int NegCurrFormat = 0;
  int CurrencyDecimals = 2;
};

/// Settings of the user's default locale, read with GetLocaleInfoW once per process.
const TFormatSettings& FormatSettings();
/// Reads the settings of the given Windows locale identifier (LCID).
TFormatSettings GetLocaleFormatSettings(unsigned long lcid);

/// Converts a Windows date pattern (d, M, y, g, quoted text) to the platform's specifiers.
String TranslateDateFormat(const String& windowsPattern);
/// Converts a Windows time pattern (h, H, m, s, t, quoted text): minutes become "n"/"nn",
/// the AM/PM marker "AMPM", and "H" (24-hour) becomes "h", which FormatDateTime writes as
/// 24-hour whenever the pattern has no AM/PM specifier.
String TranslateTimeFormat(const String& windowsPattern);

}  // namespace kwlog::vcl
