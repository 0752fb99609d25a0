// Event sources registered with their message files in the real registry of the test
// prefix, and the message-table DLLs the tests built.
#pragma once

#include <string>

namespace kwtest {

/// Windows paths of the built message DLLs: the first holds only message 1, the second
/// every test message (see tests/support/eventmessages).
std::wstring FirstMessageFile();
std::wstring SecondMessageFile();

/// Registers Source under Log (HKLM\SYSTEM\CurrentControlSet\Services\EventLog) with the
/// "EventMessageFile" value Files for its lifetime; removes the source's key afterwards.
class TRegisteredSource {
 public:
  TRegisteredSource(const std::wstring& Log, const std::wstring& Source, const std::wstring& Files);
  ~TRegisteredSource();
  TRegisteredSource(const TRegisteredSource&) = delete;
  TRegisteredSource& operator=(const TRegisteredSource&) = delete;

 private:
  std::wstring FKey;
};

}  // namespace kwtest
