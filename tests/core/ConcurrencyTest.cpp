// Many writers on one XML log: threads of one process through several loggers, and two
// processes at once. Each test leaves its log at a known path for xmllint to check.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/common/RunProcess.h"
#include "tests/support/common/TestPaths.h"

namespace kwlog {
namespace {

struct Entry {
  std::string name, value;
};

// Splits an XML log into its entries; fails the test at the first byte that is not
// header, a whole entry or the final closing tag.
std::vector<Entry> ParseLog(const std::string& bytes) {
  std::vector<Entry> entries;
  const std::string header(KwLXmlHeader), close(KwLXmlClose);
  EXPECT_EQ(bytes.compare(0, header.size(), header), 0) << "header";
  size_t at = header.size();
  while (at < bytes.size() && bytes.compare(at, 3, "  <") == 0) {
    const size_t nameEnd = bytes.find('>', at);
    const std::string name = bytes.substr(at + 3, nameEnd - at - 3);
    const std::string tail = "\r\n  </" + name + ">\r\n";
    const size_t valueEnd = bytes.find(tail, nameEnd);
    if (nameEnd == std::string::npos || valueEnd == std::string::npos) break;
    const std::string value = bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    if (value.find('<') != std::string::npos || value.find('\n') != std::string::npos) break;
    entries.push_back({name, value});
    at = valueEnd + tail.size();
  }
  EXPECT_EQ(bytes.substr(at), close) << "torn or stray bytes at offset " << at;
  return entries;
}

// Each writer's values appear in the order it wrote them, none twice, as many as it
// wrote; a refused write leaves a gap in its numbers.
void ExpectEachOnceInOrder(const std::vector<Entry>& entries,
                           const std::map<std::string, int>& expectedCounts) {
  std::map<std::string, int> last, seen;
  for (const Entry& e : entries) {
    const std::string prefix = e.name + "-";
    ASSERT_EQ(e.value.rfind(prefix, 0), 0u) << e.name << " holds " << e.value;
    const int n = std::stoi(e.value.substr(prefix.size()));
    auto it = last.find(e.name);
    ASSERT_TRUE(it == last.end() || n > it->second) << e.value << " after " << it->second;
    last[e.name] = n;
    ++seen[e.name];
  }
  EXPECT_EQ(seen, expectedCounts);
}

std::wstring KnownPath(const char* variable) {
  const char* path = std::getenv(variable);
  if (!path || !*path) throw std::runtime_error(std::string(variable) + " is not set");
  const std::wstring win = kwtest::WinPath(path);
  DeleteFileW(win.c_str());
  return win;
}

TEST(Concurrency, EightThreadsThroughFourLoggersIntoOneXmlLog) {
  constexpr int kThreads = 8, kEntries = 2000;
  const std::wstring path = KnownPath("KW_THREADS_XML");
  std::vector<TKwLogBase*> loggers;
  for (int i = 0; i < 4; ++i) {
    loggers.push_back(NewLogger());
    loggers.back()->SetLogFile(path);
    loggers.back()->SetFormatting(kwlfXML);
  }
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::wstring name = L"T" + std::to_wstring(t);
      try {
        for (int i = 0; i < kEntries; ++i)
          loggers[t % 4]->WriteAsString(name, name + L"-" + std::to_wstring(i));
      } catch (const vcl::Exception& e) {
        errors[t] = vcl::ToUtf8(e.Message());
      }
    });
  for (auto& th : threads) th.join();
  for (TKwLogBase* log : loggers) log->Free();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  std::map<std::string, int> counts;
  for (int t = 0; t < kThreads; ++t) counts["T" + std::to_string(t)] = kEntries;
  ExpectEachOnceInOrder(ParseLog(kwtest::ReadFileBytes(path)), counts);
}

struct Writer {
  std::wstring result;
  kwtest::TProcess process;
};

std::wstring WriterCommand(const std::wstring& log, int count, const std::wstring& tag,
                           const std::wstring& result) {
  const char* exe = std::getenv("KW_CORE_LOG_WRITER");
  if (!exe || !*exe) throw std::runtime_error("KW_CORE_LOG_WRITER is not set");
  return L"\"" + kwtest::WinPath(exe) + L"\" \"" + log + L"\" " + std::to_wstring(count) + L" " +
         tag + L" \"" + result + L"\"";
}

Writer StartWriter(const std::wstring& log, int count, const std::wstring& tag) {
  std::wstring result = kwtest::ScratchDir(L"writer") + L"result.txt";
  Writer w{result, kwtest::TProcess(WriterCommand(log, count, tag, result))};
  if (!w.process.Started()) throw std::runtime_error("cannot start the log writer");
  return w;
}

// Every call either appends its whole entry or is refused with the open error naming the
// file; the log never holds a torn entry.
TEST(Concurrency, TwoProcessesWritingOneLog) {
  constexpr int kEntries = 3000;
  const std::wstring path = KnownPath("KW_PROCESSES_XML");
  Writer writers[] = {StartWriter(path, kEntries, L"A"), StartWriter(path, kEntries, L"B")};
  std::map<std::string, int> counts;
  int refused = 0;
  for (Writer& w : writers) {
    unsigned long code = 1;
    ASSERT_TRUE(w.process.Wait(240000, code));
    ASSERT_EQ(code, 0u);
    int ok = -1, no = -1, other = -1;
    ASSERT_EQ(sscanf(kwtest::ReadFileBytes(w.result).c_str(), "ok=%d refused=%d other=%d", &ok, &no,
                     &other),
              3);
    EXPECT_EQ(ok + no, kEntries);
    EXPECT_EQ(other, 0) << "only the open error naming the file may refuse a write";
    counts[&w == writers ? "A" : "B"] = ok;
    refused += no;
  }
  std::printf("two processes: %d of %d writes refused while the other held the log\n", refused,
              2 * kEntries);
  ExpectEachOnceInOrder(ParseLog(kwtest::ReadFileBytes(path)), counts);
}

}  // namespace
}  // namespace kwlog
