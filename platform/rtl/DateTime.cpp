/*
 * Converts between calendar fields, day-count doubles and text. Encoding turns a date into a day
 * number counted from year 1 and subtracts kDateDelta; decoding goes through Stamp, which rounds
 * to whole milliseconds before it separates day and time. Because both parts share that rounding,
 * they agree near midnight. Formatting decodes the value once, then walks the format string token
 * by token and expands composite specifiers by recursion into the formats of the settings.
 */
#include <windows.h>

#include "platform/rtl/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

namespace kwlog::vcl {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;

bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Takes m from 1 to 12, since it indexes the table unchecked. February has 29 days in 2000 and
  // 2024 but 28 in 1900.
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 (day 1) of the proleptic Gregorian calendar; 1899-12-30 is 693594.
constexpr std::int64_t kDateDelta = 693594;

std::int64_t DayNumber(int y, int m, int d) {
  std::int64_t days = d;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  std::int64_t py = y - 1;
  // Past years count 365 days each, plus their leap days. For 1899-12-30, 1898 * 365 + 474 - 18 +
  // 4 = 693230, and the 364 days of 1899 bring it to 693594.
  return days + py * 365 + py / 4 - py / 100 + py / 400;
}

// Peels off spans of 400, 100, 4 and 1 years, then walks the months with what is left. Expects n
// to be at least 1.
void SplitDayNumber(std::int64_t n, int& y, int& m, int& d) {
  std::int64_t t = n - 1;
  std::int64_t y400 = t / 146097;
  t %= 146097;
  // The last day of a 400-year cycle would otherwise count as a fifth century, as 146096 / 36524
  // is 4. Capped at 3, day 146097 becomes 0400-12-31. The cap on y1 does the same for 31 December
  // of a leap year.
  std::int64_t y100 = std::min<std::int64_t>(t / 36524, 3);
  t -= y100 * 36524;
  std::int64_t y4 = t / 1461;
  t %= 1461;
  std::int64_t y1 = std::min<std::int64_t>(t / 365, 3);
  t -= y1 * 365;
  y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  for (m = 1; t >= DaysInMonth(y, m); ++m) t -= DaysInMonth(y, m);
  d = static_cast<int>(t) + 1;
}

// Whole days and milliseconds of the day, rounded to the nearest millisecond.
struct TStamp {
  std::int64_t Day;
  std::int64_t MSec;
};

TStamp Stamp(TDateTime dt) {
  // Rounding absorbs the error of the double, and may carry a time just short of midnight into the
  // next day.
  std::int64_t ms = std::llround(dt * kMSecsPerDay);
  // Division truncates toward zero and the time uses the absolute value, because the fraction of a
  // negative value still counts forward from midnight. So -1.25 is -108000000 ms, which gives day
  // -1 (1899-12-29) and 21600000 ms, or 06:00.
  return {ms / kMSecsPerDay + kDateDelta, std::llabs(ms) % kMSecsPerDay};
}

String Number(int value, int minDigits) {
  String s = std::to_wstring(value);
  // Pads only; a longer number is not cut.
  if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), L'0');
  return s;
}

// Setting bit 0x20 lowers ASCII letters and leaves the slash as it is, so word must be in lower
// case.
bool StartsWithNoCase(const String& s, size_t i, const wchar_t* word) {
  for (size_t k = 0; word[k]; ++k)
    if (i + k >= s.size() || (s[i + k] | 0x20) != word[k]) return false;
  return true;
}

// Writes one format; nested for c, ddddd, dddddd, t and tt.
class TDateFormatter {
 public:
  explicit TDateFormatter(TDateTime dt) : FSettings(FormatSettings()) {
    TStamp st = Stamp(dt);
    SplitDayNumber(st.Day, FYear, FMonth, FDay);
    // Adding 7 keeps the remainder within 0 to 6 for negative days too. Day 693594 leaves 6 and so
    // gives 7, a Saturday.
    FDayOfWeek = static_cast<int>(((st.Day % 7) + 7) % 7) + 1;
    FHour = static_cast<int>(st.MSec / 3600000);
    FMin = static_cast<int>(st.MSec / 60000 % 60);
    FSec = static_cast<int>(st.MSec / 1000 % 60);
    FMSec = static_cast<int>(st.MSec % 1000);
  }

  void Append(const String& f, int depth) {
    wchar_t last = 0;
    for (size_t i = 0; i < f.size();) {
      wchar_t c = f[i];
      wchar_t token = static_cast<wchar_t>(c >= L'a' && c <= L'z' ? c - 32 : c);
      // M means minutes when the last letter seen was an hour. Separators and quoted text leave
      // last alone, so hh:mm works; the N stored below makes a later M a month again.
      if (token == L'M' && last == L'H') token = L'N';
      if (token >= L'A' && token <= L'Z') last = token;
      i = Token(f, i, token, depth);
    }
  }

  String Result() const { return FOut; }

 private:
  size_t Count(const String& f, size_t i) const {
    size_t j = i + 1;
    while (j < f.size() && (f[j] | 0x20) == (f[i] | 0x20)) ++j;
    return j - i;
  }

  void Nested(const String& f, int depth) {
    // The formats in the settings may hold composite specifiers themselves, even their own, so
    // expansion stops after two levels instead of recursing without end.
    if (depth < 2) Append(f, depth + 1);
  }

  // Looks ahead from behind an hour for an AM/PM specifier. The next unquoted h ends the search,
  // as does an unquoted a that starts something else.
  bool TwelveHour(const String& f, size_t i) const {
    bool quoted = false;
    for (; i < f.size(); ++i) {
      wchar_t c = f[i];
      if (c == L'\'' || c == L'"') quoted = !quoted;
      if (quoted) continue;
      if (c == L'a' || c == L'A')
        return StartsWithNoCase(f, i, L"am/pm") || StartsWithNoCase(f, i, L"a/p") ||
               StartsWithNoCase(f, i, L"ampm");
      if (c == L'h' || c == L'H') return false;
    }
    return false;
  }

  size_t AmPm(const String& f, size_t i) {
    bool pm = FHour >= 12;
    if (StartsWithNoCase(f, i, L"am/pm")) {
      bool upper = f[i] == L'A';
      FOut += pm ? (upper ? L"PM" : L"pm") : (upper ? L"AM" : L"am");
      return i + 5;
    }
    if (StartsWithNoCase(f, i, L"a/p")) {
      bool upper = f[i] == L'A';
      FOut += pm ? (upper ? L'P' : L'p') : (upper ? L'A' : L'a');
      return i + 3;
    }
    if (StartsWithNoCase(f, i, L"ampm")) {
      FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
      return i + 4;
    }
    // An a that begins none of these specifiers is copied as plain text.
    FOut += f[i];
    return i + 1;
  }

  size_t Quoted(const String& f, size_t i) {
    size_t end = f.find(f[i], i + 1);
    // Without a closing quote the rest of the format is text. The returned index then lies past
    // the end, which stops the loop in Append.
    if (end == String::npos) end = f.size();
    FOut += f.substr(i + 1, end - i - 1);
    return end + 1;
  }

  size_t Token(const String& f, size_t i, wchar_t token, int depth) {
    size_t n = Count(f, i);
    switch (token) {
      case L'C':
        Nested(FSettings.ShortDateFormat, depth);
        if (FHour || FMin || FSec || FMSec) {
          FOut += L' ';
          Nested(FSettings.LongTimeFormat, depth);
        }
        return i + 1;
      case L'D':
        Days(n, depth);
        return i + n;
      case L'M':
        Months(n);
        return i + n;
      case L'Y':
        FOut += n <= 2 ? Number(FYear % 100, 2) : Number(FYear, 4);
        return i + n;
      case L'H': {
        int h = FHour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (TwelveHour(f, i + n)) h = h % 12 == 0 ? 12 : h % 12;
        FOut += Number(h, n >= 2 ? 2 : 1);
        return i + n;
      }
      case L'N':
      case L'S':
        FOut += Number(token == L'N' ? FMin : FSec, n >= 2 ? 2 : 1);
        return i + n;
      case L'Z':
        // One or two letters write the milliseconds unpadded: 5 gives 5, while zzz gives 005.
        FOut += Number(FMSec, n >= 3 ? 3 : 1);
        return i + n;
      case L'T':
        Nested(n >= 2 ? FSettings.LongTimeFormat : FSettings.ShortTimeFormat, depth);
        // Uses up two letters at most, so ttt is the long time followed by the short one.
        return i + (n >= 2 ? 2 : 1);
      case L'A':
        return AmPm(f, i);
      case L'/':
        FOut += FSettings.DateSeparator;
        return i + 1;
      case L':':
        FOut += FSettings.TimeSeparator;
        return i + 1;
      case L'\'':
      case L'"':
        return Quoted(f, i);
      default:
        FOut += f[i];
        return i + 1;
    }
  }

  void Days(size_t n, int depth) {
    switch (n) {
      case 1:
      case 2:
        FOut += Number(FDay, static_cast<int>(n));
        break;
      case 3:
        FOut += FSettings.ShortDayNames[FDayOfWeek - 1];
        break;
      case 4:
        FOut += FSettings.LongDayNames[FDayOfWeek - 1];
        break;
      case 5:
        Nested(FSettings.ShortDateFormat, depth);
        break;
      default:
        Nested(FSettings.LongDateFormat, depth);
    }
  }

  void Months(size_t n) {
    if (n <= 2)
      FOut += Number(FMonth, static_cast<int>(n));
    else if (n == 3)
      FOut += FSettings.ShortMonthNames[FMonth - 1];
    else
      FOut += FSettings.LongMonthNames[FMonth - 1];
  }

  const TFormatSettings& FSettings;
  String FOut;
  int FYear, FMonth, FDay, FDayOfWeek, FHour, FMin, FSec, FMSec;
};

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  // The month is tested before DaysInMonth is called, which would otherwise index outside its
  // table.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError(L"Invalid argument to date encode");
  return static_cast<double>(DayNumber(year, month, day) - kDateDelta);
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    throw EConvertError(L"Invalid argument to time encode");
  // The sum is made in milliseconds and divided once: 18:00 gives 64800000 / 86400000 = 0.75.
  return (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / kMSecsPerDay;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  // A time that rounds up to 24:00 moves the date to the next day, matching the 0:00 that
  // DecodeTime then reports.
  SplitDayNumber(Stamp(dt).Day, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  std::int64_t ms = Stamp(dt).MSec;
  hour = static_cast<int>(ms / 3600000);
  min = static_cast<int>(ms / 60000 % 60);
  sec = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
  std::int64_t day = Stamp(dt).Day;
  return static_cast<int>(((day % 7) + 7) % 7) + 1;
}

TDateTime Now() {
  SYSTEMTIME t;
  // One clock reading serves both halves; two readings could straddle midnight.
  GetLocalTime(&t);
  return EncodeDate(t.wYear, t.wMonth, t.wDay) +
         EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

TDateTime Date() { return std::floor(Now()); }

String FormatDateTime(const String& format, TDateTime dt) {
  TDateFormatter f(dt);
  f.Append(format.empty() ? String(L"c") : format, 0);
  return f.Result();
}

String DateTimeToStr(TDateTime dt) { return FormatDateTime(L"c", dt); }
String DateToStr(TDateTime dt) { return FormatDateTime(L"ddddd", dt); }
String TimeToStr(TDateTime dt) { return FormatDateTime(L"tt", dt); }

}  // namespace kwlog::vcl
