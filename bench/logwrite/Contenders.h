// What the log-write figures time: contenders run side by side in rounds, the baseline
// append, scratch logs that go back to their first content, loggers and writer threads.
#pragma once

#include <functional>
#include <string>

#include "src/core/LogBase.h"

namespace kwbench {

struct TContender {
  std::function<void()> Round;  ///< the timed work of one round
  int Appends;                  ///< how many entries one round writes
  std::function<void()> Reset;  ///< untimed, before every round
};

/// Median over rounds of appends/s of a divided by appends/s of b, a timed first in even
/// rounds and b first in odd ones.
double RateRatio(const TContender& a, const TContender& b, int rounds);

/// The append of one entry with nothing around the Win32 calls the log write makes: open or
/// create sharing reading and deletion, size, (XML) the tail read back for the closing tag,
/// the write at the place found, close.
void BaselineAppend(const std::wstring& path, const std::string& entry, bool xml);

/// A log file that a contender writes and that can be put back to its first content, at a
/// new temporary name.
class TScratchLog {
 public:
  explicit TScratchLog(std::string content);
  ~TScratchLog();
  TScratchLog(const TScratchLog&) = delete;
  TScratchLog& operator=(const TScratchLog&) = delete;
  void Reset();
  const std::wstring& Path() const { return FPath; }

 private:
  std::string FContent;
  std::wstring FPath;
};

/// Writes Bytes to Path, replacing what it held.
void ResetFile(const std::wstring& path, const std::string& bytes);

kwlog::vcl::TOwned<kwlog::TKwLogBase> Logger(kwlog::TKwLogFormatting format);
/// An XML log of about `bytes` bytes made of copies of entry.
std::string XmlLogOfSize(size_t bytes, const std::string& entry);
std::function<void()> Repeat(int times, std::function<void()> append);
/// Appends of `threads` threads writing `each` entries through one logger, started together.
std::function<void()> Together(int threads, int each, kwlog::TKwLogBase* log,
                               const std::wstring& value);

}  // namespace kwbench
