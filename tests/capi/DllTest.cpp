// KwLogC.dll in this process: its exports against its header, its version resource, logs
// shared by threads, rollover (also changed while threads write), the last error per thread,
// and crash reporting fed by the platform's message loop with the report handed to on_report.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/rtl/Exceptions.h"
#include "src/capi/include/kwlog/kwlogc.h"
#include "tests/support/common/TestPaths.h"

namespace {

HMODULE KwLogC() { return GetModuleHandleW(L"KwLogC.dll"); }

// The names of the functions the header declares.
std::vector<std::string> DeclaredFunctions() {
  const std::string header =
      kwtest::ReadFileBytes(kwtest::SourcePath("src/capi/include/kwlog/kwlogc.h"));
  const std::regex declaration(R"(KWLOG_API[^;(]*\bKWLOG_CALL\s+(kwlog_\w+)\s*\()");
  std::vector<std::string> names;
  for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it)
    names.push_back((*it)[1]);
  std::sort(names.begin(), names.end());
  return names;
}

// The names in a loaded module's export table.
std::vector<std::string> ExportedNames(HMODULE Module) {
  const auto* base = reinterpret_cast<const unsigned char*>(Module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> result;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    result.push_back(reinterpret_cast<const char*>(base + names[i]));
  std::sort(result.begin(), result.end());
  return result;
}

TEST(KwLogCDll, ExportsExactlyTheFunctionsOfItsHeaderUndecorated) {
  ASSERT_NE(KwLogC(), nullptr);
  const std::vector<std::string> declared = DeclaredFunctions();
  ASSERT_EQ(declared.size(), 10u) << "the header's declarations were not all found";
  EXPECT_EQ(ExportedNames(KwLogC()), declared);
}

TEST(KwLogCDll, HasAVersionResourceOfItsVersion) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(KwLogC(), path, MAX_PATH);
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(path, &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, kwlog_version());
}

std::string Utf8(const std::wstring& Text) { return std::string(Text.begin(), Text.end()); }

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KwLogCLogs, TakeWritesFromSeveralThreadsAtOnce) {
  const std::string path = Utf8(kwtest::ScratchDir(L"capi-threads") + L"threads.log");
  kwlog_log* log = nullptr;
  ASSERT_EQ(kwlog_log_open(path.c_str(), KWLOG_TEXT, &log), KWLOG_OK);
  constexpr int threads = 4, entries = 250;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < entries; ++i) {
        const std::string value = std::to_string(t) + " " + std::to_string(i) + "\n";
        if (kwlog_log_write(log, "entry", value.c_str()) != KWLOG_OK) ++failures;
      }
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(kwlog_log_close(log), KWLOG_OK);
  EXPECT_EQ(failures, 0);
  std::vector<int> next(threads, 0);
  const std::vector<std::string> lines =
      Lines(kwtest::ReadFileBytes(std::wstring(path.begin(), path.end())));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * entries));
  for (const std::string& line : lines) {
    const int t = std::stoi(line), i = std::stoi(line.substr(line.find(' ')));
    EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
  }
}

TEST(KwLogCLogs, CloseWhileAnotherThreadWritesLetsTheWriteEndAndRefusesTheNext) {
  const std::wstring file = kwtest::ScratchDir(L"capi-close") + L"closed.log";
  const std::string path = Utf8(file);
  kwlog_log* log = nullptr;
  ASSERT_EQ(kwlog_log_open(path.c_str(), KWLOG_TEXT, &log), KWLOG_OK);
  std::atomic<int> written{0};
  std::atomic<int> lastStatus{KWLOG_OK};
  std::thread writer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const int status = kwlog_log_write(log, "entry", "x\n");
      lastStatus = status;
      if (status != KWLOG_OK) break;
      ++written;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (written < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(kwlog_log_close(log), KWLOG_OK);
  writer.join();
  EXPECT_EQ(lastStatus, KWLOG_ERROR_HANDLE);
  EXPECT_EQ(Lines(kwtest::ReadFileBytes(file)).size(), static_cast<std::size_t>(written.load()));
}

// The text of a log and its rolled-over files, oldest first ("name.N.log" ... "name.1.log",
// then "name.log"); how many rolled-over files there are goes to Rolled.
std::string RolledText(const std::wstring& Folder, const std::wstring& Name, int& Rolled) {
  auto exists = [](const std::wstring& Path) {
    return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  Rolled = 0;
  while (exists(Folder + Name + L"." + std::to_wstring(Rolled + 1) + L".log")) ++Rolled;
  std::string text;
  for (int n = Rolled; n >= 1; --n)
    text += kwtest::ReadFileBytes(Folder + Name + L"." + std::to_wstring(n) + L".log");
  return text + kwtest::ReadFileBytes(Folder + Name + L".log");
}

// 100 bytes: the number in four digits, dots, a line end.
std::string Entry(int Number) {
  const std::string digits = std::to_string(10000 + Number).substr(1);
  return digits + std::string(95, '.') + "\n";
}

TEST(KwLogCRollover, RollsOverAtTheSizeKeepsMaxFilesAndChangesNothingWhenRefused) {
  const std::wstring folder = kwtest::ScratchDir(L"capi-rollover");
  kwlog_log* log = nullptr;
  ASSERT_EQ(kwlog_log_open(Utf8(folder + L"rolled.log").c_str(), KWLOG_TEXT, &log), KWLOG_OK);
  ASSERT_EQ(kwlog_log_set_rollover(log, 1024, 2), KWLOG_OK) << kwlog_last_error();
  for (int n = 1; n <= 40; ++n) ASSERT_EQ(kwlog_log_write(log, "e", Entry(n).c_str()), KWLOG_OK);
  int rolled = 0;
  std::string expected;
  for (int n = 11; n <= 40; ++n) expected += Entry(n);  // ten to a file, the oldest ten gone
  EXPECT_EQ(RolledText(folder, L"rolled", rolled), expected);
  EXPECT_EQ(rolled, 2);
  // A refused call keeps both settings: ten more entries still roll over at 1024 bytes.
  EXPECT_EQ(kwlog_log_set_rollover(log, 4096, 0), KWLOG_ERROR_ARGUMENT);
  for (int n = 41; n <= 50; ++n) ASSERT_EQ(kwlog_log_write(log, "e", Entry(n).c_str()), KWLOG_OK);
  expected.clear();
  for (int n = 21; n <= 50; ++n) expected += Entry(n);
  EXPECT_EQ(RolledText(folder, L"rolled", rolled), expected);
  EXPECT_EQ(rolled, 2);
  EXPECT_EQ(kwlog_log_close(log), KWLOG_OK);
}

TEST(KwLogCRollover, ChangesWhileOtherThreadsWriteLoseNoEntry) {
  const std::wstring folder = kwtest::ScratchDir(L"capi-rollover-threads");
  kwlog_log* log = nullptr;
  ASSERT_EQ(kwlog_log_open(Utf8(folder + L"busy.log").c_str(), KWLOG_TEXT, &log), KWLOG_OK);
  constexpr int threads = 4, entries = 250;
  std::atomic<int> failures{0}, writing{threads}, changes{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < entries; ++i) {
        const std::string value = std::to_string(t) + " " + std::to_string(i) + "\n";
        if (kwlog_log_write(log, "entry", value.c_str()) != KWLOG_OK) ++failures;
      }
      --writing;
    });
  std::thread changer([&] {
    for (unsigned long long size = 1024; writing > 0; size = size == 1024 ? 2048 : 1024, ++changes)
      if (kwlog_log_set_rollover(log, size, 99) != KWLOG_OK) ++failures;
  });
  for (std::thread& writer : writers) writer.join();
  changer.join();
  EXPECT_EQ(kwlog_log_close(log), KWLOG_OK);
  EXPECT_EQ(failures, 0);
  EXPECT_GT(changes, 0);
  int rolled = 0;
  const std::vector<std::string> lines = Lines(RolledText(folder, L"busy", rolled));
  EXPECT_GT(rolled, 1);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * entries));
  std::vector<int> next(threads, 0);
  for (const std::string& line : lines) {
    const int t = std::stoi(line), i = std::stoi(line.substr(line.find(' ')));
    EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
  }
}

TEST(KwLogCLastError, BelongsToTheThreadThatFailed) {
  EXPECT_EQ(kwlog_log_write(nullptr, "entry", "value"), KWLOG_ERROR_HANDLE);
  std::string fresh, own;
  std::thread other([&] {
    fresh = kwlog_last_error();
    kwlog_log_close(nullptr);
    own = kwlog_last_error();
  });
  other.join();
  EXPECT_EQ(fresh, "");
  EXPECT_EQ(own, "kwlog_log_close: log is NULL");
  EXPECT_STREQ(kwlog_last_error(), "kwlog_log_write: log is NULL");
  kwlog_log* log = nullptr;
  ASSERT_EQ(kwlog_log_open("ok.log", KWLOG_TEXT, &log), KWLOG_OK);
  EXPECT_STREQ(kwlog_last_error(), "kwlog_log_write: log is NULL") << "a success keeps it";
  kwlog_log_close(log);
}

struct TReports {
  std::vector<std::string> Texts;
};

void KWLOG_CALL Record(const char* Report, void* User) {
  static_cast<TReports*>(User)->Texts.emplace_back(Report);
}

TEST(KwLogCCrash, ReportsWhatTheMessageLoopHandsOverAndGivesItToOnReport) {
  const std::wstring file = kwtest::ScratchDir(L"capi-crash") + L"crash.txt";
  const std::string path = Utf8(file);
  TReports reports;
  kwlog_crash_config config{};
  config.size = sizeof config;
  config.log_path = path.c_str();
  config.format = KWLOG_XML;
  config.sections = 1u << 3 | 1u << 4;  // the class name and the message
  config.on_report = &Record;
  config.user = &reports;
  ASSERT_EQ(kwlog_crash_install(&config), KWLOG_OK) << kwlog_last_error();
  try {
    throw kwlog::vcl::EConvertError(L"'abc' is not a valid integer value");
  } catch (kwlog::vcl::Exception&) {
    kwlog::vcl::Application->HandleException(nullptr);
  }
  EXPECT_EQ(kwlog_crash_uninstall(), KWLOG_OK);
  EXPECT_FALSE(kwlog::vcl::Application->OnException().Assigned()) << "the hook was left";
  ASSERT_EQ(reports.Texts.size(), 1u);
  const std::string& report = reports.Texts[0];
  EXPECT_NE(report.find("<CLASSNAME>Classname: EConvertError</CLASSNAME>"), std::string::npos)
      << report;
  EXPECT_NE(report.find("'abc' is not a valid integer value"), std::string::npos) << report;
  const std::string log = kwtest::ReadFileBytes(file);  // the name kept as given
  EXPECT_NE(log.find("  <ERROR>" + report + "\r\n  </ERROR>\r\n</DATA>"), std::string::npos) << log;
}

}  // namespace
