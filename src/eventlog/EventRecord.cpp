// Bounded reads of the EVENTLOGRECORD layout.
#include "src/eventlog/EventRecord.h"

#include <cstring>

namespace kwlog::eventlog {

namespace {

// Byte positions in the fixed part of EVENTLOGRECORD; the two offsets stored there count from the
// start of the record.
constexpr std::size_t kStringOffsetAt = 36;
constexpr std::size_t kUserSidLengthAt = 40;
constexpr std::size_t kUserSidOffsetAt = 44;

}  // namespace

std::uint32_t TEventRecordView::Dword(std::size_t Offset) const {
  if (!HoldsRecord()) return 0;
  std::uint32_t value;
  // Copied bytewise because the data need not be aligned. Offset is not checked here, so it must
  // be that of a fixed field.
  std::memcpy(&value, FData + Offset, sizeof value);
  return value;
}

std::uint16_t TEventRecordView::Word(std::size_t Offset) const {
  if (!HoldsRecord()) return 0;
  std::uint16_t value;
  std::memcpy(&value, FData + Offset, sizeof value);
  return value;
}

vcl::String TEventRecordView::TextAt(std::size_t Offset, std::size_t* Next) const {
  vcl::String text;
  std::size_t at = Offset;
  if (HoldsRecord()) {
    for (; at + 1 < FSize; at += 2) {
      wchar_t c = static_cast<wchar_t>(FData[at] | (FData[at + 1] << 8));
      if (c == L'\0') break;
      text += c;
    }
  }
  // Next is the position after the terminator: "ab" at 56 ends at 60 and gives 62. Text cut off by
  // the end of the data gives a position beyond FSize, which stops the callers' loops.
  if (Next) *Next = at + 2;
  return text;
}

vcl::String TEventRecordView::ComputerName() const {
  std::size_t next = 0;
  // Read only for its end: the source name comes first, the computer name right after it.
  TextAt(kRecordFixedSize, &next);
  return TextAt(next);
}

std::vector<vcl::String> TEventRecordView::InsertionStrings() const {
  std::vector<vcl::String> strings;
  std::size_t at = Dword(kStringOffsetAt);
  for (std::uint16_t i = 0; i < NumStrings() && at < FSize; ++i) strings.push_back(TextAt(at, &at));
  return strings;
}

vcl::String TEventRecordView::InsertionString(std::uint32_t Index) const {
  if (Index >= NumStrings()) return {};
  std::size_t at = Dword(kStringOffsetAt);
  for (std::uint32_t i = 0; i < Index && at < FSize; ++i) TextAt(at, &at);
  return at < FSize ? TextAt(at) : vcl::String();
}

const void* TEventRecordView::UserSid() const {
  const std::size_t length = Dword(kUserSidLengthAt);
  const std::size_t offset = Dword(kUserSidOffsetAt);
  // Testing offset first keeps the subtraction from wrapping, and subtracting avoids a sum that
  // could overflow.
  if (length == 0 || offset > FSize || length > FSize - offset) return nullptr;
  return FData + offset;
}

}  // namespace kwlog::eventlog
