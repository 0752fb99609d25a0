/*
 * Splits the bytes of a log into name and value pairs and checks their numbering. Both parsers
 * walk the bytes with one offset and stop at the first piece that is not whole; they report it as
 * a test failure and still return the entries read so far. The order check relies on the entries
 * arriving in file order.
 */
#include "tests/core/LogEntries.h"

#include <gtest/gtest.h>

namespace kwlog {

std::vector<TEntry> ParseXmlLog(const std::string& Bytes) {
  std::vector<TEntry> entries;
  const std::string header(KwLXmlHeader), close(KwLXmlClose);
  EXPECT_EQ(Bytes.compare(0, header.size(), header), 0) << "header";
  size_t at = header.size();
  while (at < Bytes.size() && Bytes.compare(at, 3, "  <") == 0) {
    const size_t nameEnd = Bytes.find('>', at);
    if (nameEnd == std::string::npos) break;
    const std::string name = Bytes.substr(at + 3, nameEnd - at - 3);
    const std::string tail = "\r\n  </" + name + ">\r\n";
    const size_t valueEnd = Bytes.find(tail, nameEnd);
    if (valueEnd == std::string::npos) break;
    const std::string value = Bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    // A '<' or line feed in the value means the search ran past a torn entry and found the closing
    // tag of a later one with the same name.
    if (value.find('<') != std::string::npos || value.find('\n') != std::string::npos) break;
    entries.push_back({name, value});
    at = valueEnd + tail.size();
  }
  EXPECT_EQ(Bytes.substr(at), close) << "torn or stray bytes at offset " << at;
  return entries;
}

std::vector<TEntry> ParseTextLog(const std::string& Bytes) {
  std::vector<TEntry> entries;
  for (size_t at = 0; at < Bytes.size();) {
    const size_t end = Bytes.find("\r\n", at);
    const size_t dash = Bytes.find('-', at);
    // A dash beyond the line end belongs to a later line. In "A-0\r\n" the dash is at 1 and the
    // end at 3, which gives name "A" and value "A-0".
    if (end == std::string::npos || dash == std::string::npos || dash > end) {
      ADD_FAILURE() << "torn or stray bytes at offset " << at << ": " << Bytes.substr(at, 40);
      break;
    }
    entries.push_back({Bytes.substr(at, dash - at), Bytes.substr(at, end - at)});
    at = end + 2;
  }
  return entries;
}

std::vector<TEntry> ParseLog(const std::string& Bytes, TKwLogFormatting Format) {
  return Format == kwlfXML ? ParseXmlLog(Bytes) : ParseTextLog(Bytes);
}

void ExpectEachOnceInOrder(const std::vector<TEntry>& Entries,
                           const std::map<std::string, int>& ExpectedCounts) {
  std::map<std::string, int> seen;
  for (const TEntry& e : Entries) {
    const std::string prefix = e.Name + "-";
    ASSERT_EQ(e.Value.rfind(prefix, 0), 0u) << e.Name << " holds " << e.Value;
    const int n = std::stoi(e.Value.substr(prefix.size()));
    // A name not seen yet counts as 0, so its first value must end in 0; a gap or a repeat fails
    // here.
    ASSERT_EQ(n, seen[e.Name]) << e.Value << " out of turn";
    ++seen[e.Name];
  }
  EXPECT_EQ(seen, ExpectedCounts);
}

}  // namespace kwlog
