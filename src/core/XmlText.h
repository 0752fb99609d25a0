// Text as the content of an element of an XML log: every logger that writes text of its own
// into the XML format escapes it here, so that no value can make the log unreadable.
#pragma once

#include "platform/rtl/Strings.h"

namespace kwlog {

/// Replaces &, < and > by their entities and every character XML 1.0 does not allow
/// (control characters other than tab, CR and LF, unpaired surrogates, U+FFFE, U+FFFF)
/// by U+FFFD, so that the text is element content any XML reader takes.
vcl::String XmlEscape(const vcl::String& Text);

}  // namespace kwlog
