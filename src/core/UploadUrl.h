// The address of a crash-collection server, taken apart for the HTTP client. Internal to the
// log core.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kwlog::upload {

/// An http or https address: scheme, host, port and the request target.
struct TUploadUrl {
  bool Secure = false;
  vcl::String Host;
  std::uint16_t Port = 80;
  /// Path and query as the request line carries them, at least "/".
  vcl::String Target;
};

/// Parses "http://host[:port][/path][?query]" or the same with https (scheme in any case).
/// Raises EConvertError naming Text for anything else: another scheme, no host, user
/// information, a bad port, blanks or control characters.
TUploadUrl ParseUploadUrl(const vcl::String& Text);

}  // namespace kwlog::upload
