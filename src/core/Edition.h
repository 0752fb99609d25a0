// The package edition a library is built for (kwlog_library's EDITION). Include it only
// from .cpp files: a header that depended on it would differ between two libraries.
#pragma once

#ifndef KWLOG_EDITION
#error "KWLOG_EDITION is set by the build for each library"
#endif

namespace kwlog {

/// 230, 240, 250, 260 or 270.
inline constexpr int Edition = KWLOG_EDITION;

}  // namespace kwlog
