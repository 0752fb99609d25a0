// The fields of one event-log record as the service returns it (the EVENTLOGRECORD
// layout), read from its bytes without ever reading past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog::eventlog {

/// Size of the record's fixed part; a shorter block holds no record.
inline constexpr std::size_t kRecordFixedSize = 56;

/// A view of a record's bytes; the bytes stay owned by the caller. Every field of a block
/// shorter than the fixed part reads as empty or 0, and strings end at the block's end.
class TEventRecordView {
 public:
  TEventRecordView(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}

  bool HoldsRecord() const { return FData && FSize >= kRecordFixedSize; }
  /// Seconds since 1970-01-01 00:00 UTC.
  std::uint32_t TimeGenerated() const { return Dword(12); }
  std::uint32_t EventID() const { return Dword(20); }
  std::uint16_t EventType() const { return Word(24); }
  std::uint16_t NumStrings() const { return Word(26); }
  vcl::String SourceName() const { return TextAt(kRecordFixedSize); }
  /// The name behind the source name.
  vcl::String ComputerName() const;
  /// Insertion string Index (from 0); empty when the record has no such string.
  vcl::String InsertionString(std::uint32_t Index) const;
  /// All insertion strings present in the record, in record order.
  std::vector<vcl::String> InsertionStrings() const;
  /// The user SID inside the block, or null when the record carries none.
  const void* UserSid() const;

 private:
  std::uint32_t Dword(std::size_t Offset) const;
  std::uint16_t Word(std::size_t Offset) const;
  /// Characters of the zero-terminated text at Offset; Next receives the offset behind it.
  vcl::String TextAt(std::size_t Offset, std::size_t* Next = nullptr) const;

  const std::uint8_t* FData;
  std::size_t FSize;
};

}  // namespace kwlog::eventlog
