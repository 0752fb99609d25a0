// What the upload worker does with a server's answer, and how long it pauses before it
// tries again: pure decisions over status codes, failure counts and Retry-After. Internal
// to the log core.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/rtl/Strings.h"

namespace kwlog::upload {

enum class TUploadVerdict {
  Sent,      ///< 2xx: the server has the report; it leaves the queue
  Rejected,  ///< 4xx other than 429: it will never take this report; kept under "rejected"
  Retry      ///< no answer, 429, 5xx and anything else: kept, tried again after a pause
};

/// StatusCode 0 stands for no answer at all (timeout, connection or certificate failure).
TUploadVerdict VerdictOf(int StatusCode);

/// The pause after a failed attempt: the first pause, doubled with every further failure
/// in a row, up to the longest.
struct TRetryPauses {
  std::int64_t FirstMs = 60 * 1000;
  std::int64_t LongestMs = 60 * 60 * 1000;
};

/// The pause after the Failures-th failure in a row (1 for the first): at least what the
/// server asked for in Retry-After, but never more than the longest pause.
std::int64_t RetryPauseMs(int Failures, std::optional<std::int64_t> RetryAfterMs,
                          const TRetryPauses& Pauses);

/// A Retry-After header: delay-seconds, or an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT")
/// taken against NowUnixMs (milliseconds since 1970 UTC); a date in the past gives 0.
/// Nothing for a missing or malformed header.
std::optional<std::int64_t> RetryAfterMs(const vcl::String& Header, std::int64_t NowUnixMs);

}  // namespace kwlog::upload
