/*
 * Turns a server's answer into a decision about the report, and a count of failures into a waiting
 * time. Results depend on the arguments alone; the caller passes in the current time. After a
 * failed attempt RetryAfterMs reads the header, as plain digits first and then as a date, and its
 * result goes into RetryPauseMs.
 */
#include "src/core/UploadPolicy.h"

#include <algorithm>
#include <array>

namespace kwlog::upload {

namespace {

bool Digits(std::wstring_view Text, int& Value) {
  // Nine digits at most: 999999999 still fits an int, so the loop below cannot overflow.
  if (Text.empty() || Text.size() > 9) return false;
  Value = 0;
  for (wchar_t c : Text) {
    if (c < L'0' || c > L'9') return false;
    Value = Value * 10 + (c - L'0');
  }
  return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts a leap day last. 1970-01-01 becomes y = 1969 with era
  // 4, yoe 369 and doy 306: 584388 + 134685 + 92 - 3 + 306 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// IMF-fixdate, the one form servers must send: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<std::int64_t> HttpDateUnixMs(std::wstring_view Text) {
  static constexpr std::array<std::wstring_view, 12> Months = {L"Jan", L"Feb", L"Mar", L"Apr",
                                                               L"May", L"Jun", L"Jul", L"Aug",
                                                               L"Sep", L"Oct", L"Nov", L"Dec"};
  if (Text.size() != 29 || Text.substr(3, 2) != L", " || Text.substr(25) != L" GMT") return {};
  int day, year, hour, minute, second;
  if (!Digits(Text.substr(5, 2), day) || !Digits(Text.substr(12, 4), year) ||
      !Digits(Text.substr(17, 2), hour) || !Digits(Text.substr(20, 2), minute) ||
      !Digits(Text.substr(23, 2), second) || Text[16] != L' ' || Text[19] != L':' ||
      Text[22] != L':')
    return {};
  const auto month = std::find(Months.begin(), Months.end(), Text.substr(8, 3));
  // Second 60 is let through for a leap second.
  if (month == Months.end() || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return {};
  const int m = static_cast<int>(month - Months.begin()) + 1;
  const std::int64_t seconds =
      DaysFromCivil(year, m, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 1000;
}

}  // namespace

TUploadVerdict VerdictOf(int StatusCode) {
  if (StatusCode >= 200 && StatusCode <= 299) return TUploadVerdict::Sent;
  if (StatusCode >= 400 && StatusCode <= 499 && StatusCode != 429) return TUploadVerdict::Rejected;
  return TUploadVerdict::Retry;
}

std::int64_t RetryPauseMs(int Failures, std::optional<std::int64_t> RetryAfterMs,
                          const TRetryPauses& Pauses) {
  std::int64_t pause = Pauses.FirstMs;
  // Doubling ends at the longest pause, so a high count cannot overflow. With 1 min and 1 h, the
  // sixth failure gives 32 min and the seventh 64, cut to 60.
  for (int i = 1; i < Failures && pause < Pauses.LongestMs; ++i) pause *= 2;
  pause = std::min(pause, Pauses.LongestMs);
  if (RetryAfterMs) pause = std::max(pause, std::min(*RetryAfterMs, Pauses.LongestMs));
  return pause;
}

std::optional<std::int64_t> RetryAfterMs(const vcl::String& Header, std::int64_t NowUnixMs) {
  const vcl::String text = vcl::Trim(Header);
  int seconds = 0;
  if (Digits(text, seconds)) return std::int64_t{seconds} * 1000;
  const std::optional<std::int64_t> at = HttpDateUnixMs(text);
  if (!at) return {};
  return std::max<std::int64_t>(0, *at - NowUnixMs);
}

}  // namespace kwlog::upload
