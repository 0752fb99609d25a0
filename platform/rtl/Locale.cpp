/*
 * Builds format settings from the values Windows holds for a locale, using fallbacks where a query
 * fails. Date and time patterns are rewritten from Windows notation into the platform's, quoted
 * literals included. The settings for the user's default locale are built on first use and then
 * shared by later callers.
 */
#include <windows.h>

#include "platform/rtl/Locale.h"

namespace kwlog::vcl {

namespace {

String LocaleText(LCID lcid, LCTYPE type, const wchar_t* fallback) {
  wchar_t buf[256];
  int n = GetLocaleInfoW(lcid, type, buf, 256);
  // The count includes the terminating null. A value that is present but empty gives n = 1 and so
  // an empty string, not the fallback.
  return n > 0 ? String(buf, static_cast<size_t>(n - 1)) : String(fallback);
}

wchar_t LocaleChar(LCID lcid, LCTYPE type, wchar_t fallback) {
  String s = LocaleText(lcid, type, L"");
  return s.empty() ? fallback : s[0];
}

int LocaleInt(LCID lcid, LCTYPE type, int fallback) {
  String s = LocaleText(lcid, type, L"");
  if (s.empty() || s[0] < L'0' || s[0] > L'9') return fallback;
  return static_cast<int>(std::wcstol(s.c_str(), nullptr, 10));
}

// Copies a quoted Windows literal ('...', '' for a quote) as platform quoted text.
size_t CopyQuoted(const String& in, size_t i, String& out) {
  String text;
  for (++i; i < in.size(); ++i) {
    if (in[i] == L'\'') {
      if (i + 1 < in.size() && in[i + 1] == L'\'') {
        text += L'\'';
        ++i;
        continue;
      }
      break;
    }
    text += in[i];
  }
  out += L'"' + text + L'"';
  // Just past the closing quote; for an unterminated literal this is in.size() + 1, which still
  // ends the callers' loops.
  return i + 1;
}

size_t RunLength(const String& s, size_t i) {
  size_t j = i;
  while (j < s.size() && s[j] == s[i]) ++j;
  return j - i;
}

void ReadNames(LCID lcid, TFormatSettings& fs) {
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = LocaleText(lcid, LOCALE_SABBREVMONTHNAME1 + i, L"");
    fs.LongMonthNames[i] = LocaleText(lcid, LOCALE_SMONTHNAME1 + i, L"");
  }
  // Windows counts days from Monday (LOCALE_SDAYNAME1), the platform from Sunday.
  for (int i = 0; i < 7; ++i) {
    // Monday (i = 0) goes to slot 1 and Sunday (i = 6) wraps to slot 0.
    fs.ShortDayNames[(i + 1) % 7] = LocaleText(lcid, LOCALE_SABBREVDAYNAME1 + i, L"");
    fs.LongDayNames[(i + 1) % 7] = LocaleText(lcid, LOCALE_SDAYNAME1 + i, L"");
  }
}

String ShortTimePattern(LCID lcid, const String& longPattern) {
  String shortPattern = LocaleText(lcid, LOCALE_SSHORTTIME, L"");
  if (!shortPattern.empty()) return shortPattern;
  size_t s = longPattern.find(L's');
  if (s == String::npos || s == 0) return longPattern;
  size_t e = s + RunLength(longPattern, s);
  // Cuts the seconds and the one character before them: "h:mm:ss tt" becomes "h:mm tt".
  return longPattern.substr(0, s - 1) + longPattern.substr(e);
}

}  // namespace

String TranslateDateFormat(const String& in) {
  String out;
  for (size_t i = 0; i < in.size();) {
    if (in[i] == L'\'') {
      i = CopyQuoted(in, i, out);
    } else if (in[i] == L'g') {
      // Runs of g, the era in Windows patterns, are dropped.
      i += RunLength(in, i);
    } else {
      out += in[i] == L'M' ? L'm' : in[i];
      ++i;
    }
  }
  return out;
}

// Turns "h:mm:ss tt" into "h:nn:ss AMPM": minutes are written n, and hour, minute and second runs
// shrink to at most two letters. Both H and h become h, so only AMPM still marks a 12-hour clock.
String TranslateTimeFormat(const String& in) {
  String out;
  for (size_t i = 0; i < in.size();) {
    wchar_t c = in[i];
    size_t n = RunLength(in, i);
    if (c == L'\'') {
      i = CopyQuoted(in, i, out);
      continue;
    }
    if (c == L'H' || c == L'h')
      out.append(n > 1 ? 2 : 1, L'h');
    else if (c == L'm')
      out.append(n > 1 ? 2 : 1, L'n');
    else if (c == L's')
      out.append(n > 1 ? 2 : 1, L's');
    else if (c == L't')
      out += L"AMPM";
    else
      out.append(n, c);
    i += n;
  }
  return out;
}

TFormatSettings GetLocaleFormatSettings(unsigned long lcid) {
  TFormatSettings fs;
  fs.DecimalSeparator = LocaleChar(lcid, LOCALE_SDECIMAL, L'.');
  fs.ThousandSeparator = LocaleChar(lcid, LOCALE_STHOUSAND, L',');
  fs.DateSeparator = LocaleChar(lcid, LOCALE_SDATE, L'/');
  fs.TimeSeparator = LocaleChar(lcid, LOCALE_STIME, L':');
  fs.ShortDateFormat = TranslateDateFormat(LocaleText(lcid, LOCALE_SSHORTDATE, L"M/d/yy"));
  fs.LongDateFormat = TranslateDateFormat(LocaleText(lcid, LOCALE_SLONGDATE, L"MMMM d, yyyy"));
  String longTime = LocaleText(lcid, LOCALE_STIMEFORMAT, L"h:mm:ss tt");
  fs.LongTimeFormat = TranslateTimeFormat(longTime);
  // Passes the untranslated long pattern, since ShortTimePattern works on Windows notation and its
  // result is translated here.
  fs.ShortTimeFormat = TranslateTimeFormat(ShortTimePattern(lcid, longTime));
  fs.TimeAMString = LocaleText(lcid, LOCALE_S1159, L"am");
  fs.TimePMString = LocaleText(lcid, LOCALE_S2359, L"pm");
  ReadNames(lcid, fs);
  fs.CurrencyString = LocaleText(lcid, LOCALE_SCURRENCY, L"");
  fs.CurrencyFormat = LocaleInt(lcid, LOCALE_ICURRENCY, 0);
  fs.NegCurrFormat = LocaleInt(lcid, LOCALE_INEGCURR, 0);
  fs.CurrencyDecimals = LocaleInt(lcid, LOCALE_ICURRDIGITS, 2);
  return fs;
}

const TFormatSettings& FormatSettings() {
  // Initialised once, even with concurrent first calls; a later change of the user's locale is not
  // picked up.
  static const TFormatSettings settings = GetLocaleFormatSettings(GetUserDefaultLCID());
  return settings;
}

}  // namespace kwlog::vcl
