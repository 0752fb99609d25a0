// Which of the two test locales this run uses (the test runs once per locale).
#pragma once

#include <cstdlib>
#include <cstring>

namespace kwtest {

inline bool German() {
  const char* locale = std::getenv("KW_LOCALE");
  return locale && std::strncmp(locale, "de", 2) == 0;
}

/// The text for the locale of this run.
inline const wchar_t* ByLocale(const wchar_t* english, const wchar_t* german) {
  return German() ? german : english;
}

}  // namespace kwtest
