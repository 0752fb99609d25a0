// The event log component: opens one log of the system event log, counts and reads its
// records with their formatted messages, and writes events under a source name.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Published.h"
#include "platform/rtl/DateTime.h"
#include "src/core/LogBase.h"

namespace kwlog {

/// Reads records by position (0 the oldest) and reports events; writes nothing to its own
/// LogFile. Failures to open or read raise EWin32Error; failures to write pass silently.
/// The Event properties describe the record held; while none is held (closed, after
/// opening, after a failed read) they give empty strings, 0, a null SID and EventTime 0.
class TKwNTEventLog : public TKwLogBase {
  KW_CLASS(TKwNTEventLog)
 public:
  /// Published in stored order after the base's: Server, Source, Log.
  static void Publish(vcl::TPublisher<TKwNTEventLog>& p);

  TKwNTEventLog() = default;
  ~TKwNTEventLog() override;
  /// Inactive, Log "Application", Source and Server empty.
  void Create(vcl::TComponent* AOwner) override;
  /// Opens (true) or closes the log; in design mode only the flag changes. Raises
  /// EWin32Error when the log does not open, EOSError when the system lacks the function.
  void SetActive(bool Value) override;

  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  /// Computer whose event log is used; empty for the local one. A change reopens the log.
  const vcl::String& Server() const { return FServer; }
  void SetServer(const vcl::String& Value);
  /// Source name that WriteToEventLog reports under.
  const vcl::String& Source() const { return FSource; }
  void SetSource(const vcl::String& Value);
  /// Name of the log read, e.g. "Application" or "System". A change reopens the log.
  const vcl::String& Log() const { return FLog; }
  void SetLog(const vcl::String& Value);

  /// Records in the open log; 0 while inactive or when the service cannot tell.
  std::uint32_t EventCount() const;
  /// Makes record n (0 the oldest, EventCount - 1 the newest) the record held; reads the
  /// log only when another record is held. Raises EWin32Error, holding no record, on failure.
  void ReadEvent(std::uint32_t n);
  /// Reports one event with Value as its one string and the low 16 bits of Category; works
  /// open or closed; every failure passes silently. A Value longer than 511 characters is
  /// cut to its first 511, as the event buffer holds 512 with the terminating zero.
  void WriteToEventLog(const vcl::String& Value, std::uint16_t EventType, std::uint32_t Category,
                       std::uint32_t EventID);

  vcl::String EventSource() const;
  vcl::String EventComputer() const;
  /// The full identifier, severity and facility bits included.
  std::uint32_t EventID() const;
  std::uint32_t EventStringCount() const;
  /// The user SID inside the record held, valid until the next read or Close; null when
  /// the record carries no SID.
  const void* EventSID() const;
  std::uint16_t EventType() const;
  /// The record's message from its source's message files on the local computer, inserts
  /// filled with the record's strings; empty when no message file holds it.
  vcl::String EventMessageText() const;
  /// TimeGenerated as a date-time in UTC (no time-zone shift).
  vcl::TDateTime EventTime() const;
  /// Insertion string Index (from 0); empty from EventStringCount on.
  vcl::String EventString(std::uint32_t Index) const { return GetEventString(Index); }

 protected:
  void SeekRecord(std::uint32_t n);
  vcl::String GetEventString(std::uint32_t Index) const;

 private:
  static constexpr std::int32_t kNoRecord = -2;
  bool RecordHeld() const { return FCurrentRecordNo != kNoRecord; }
  void DropRecord();
  /// Stores Value in Field, closing and reopening an open log around it; equal does nothing.
  void ChangeSetting(vcl::String& Field, const vcl::String& Value);
  void OpenHandle();
  void CloseHandle();

  std::uintptr_t FHandle = 0;
  vcl::String FLog;
  vcl::String FServer;
  vcl::String FSource;
  std::int32_t FCurrentRecordNo = kNoRecord;
  std::vector<std::uint8_t> FCurrentRecord;
};

}  // namespace kwlog
