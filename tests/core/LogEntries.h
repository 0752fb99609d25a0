// Reading logs back in the tests of many writers: the entries of an XML or a text log, and
// the check that every writer's entries are all there, once each, in its own order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "src/core/LogBase.h"

namespace kwlog {

/// One entry as the test writers write it: the value is the name, '-' and a number counting
/// from 0 per name.
struct TEntry {
  std::string Name, Value;
};

/// The entries of an XML log written by this suite; fails the test at the first byte that is
/// not the header, a whole entry or the final closing tag.
std::vector<TEntry> ParseXmlLog(const std::string& Bytes);
/// The entries of a text log whose values are "NAME-N\r\n"; fails the test at a torn line.
std::vector<TEntry> ParseTextLog(const std::string& Bytes);
std::vector<TEntry> ParseLog(const std::string& Bytes, TKwLogFormatting Format);

/// Each writer's values appear in the order it wrote them, numbered from 0 without a gap or
/// a repeat, as many as ExpectedCounts says.
void ExpectEachOnceInOrder(const std::vector<TEntry>& Entries,
                           const std::map<std::string, int>& ExpectedCounts);

}  // namespace kwlog
