#include <windows.h>

#include "src/watchers/FileChanges.h"

#include <cstring>
#include <optional>
#include <utility>

namespace kwlog::folderwatch {

namespace {

/// One record as it lies in the buffer: its action, its name, and where the next begins.
struct TRecord {
  DWORD Action = 0;
  vcl::String Name;
  std::size_t Next = 0;  ///< 0 for the last record
};

constexpr std::size_t HeaderBytes = offsetof(FILE_NOTIFY_INFORMATION, FileName);

// The record at Offset, or nothing when it runs past the end. A next record said to lie
// past the end, or inside this record's header, is one that cannot be read.
std::optional<TRecord> RecordAt(const unsigned char* Records, std::size_t Bytes,
                                std::size_t Offset) {
  if (Offset >= Bytes || Bytes - Offset < HeaderBytes) return std::nullopt;
  FILE_NOTIFY_INFORMATION header;
  std::memcpy(&header, Records + Offset, HeaderBytes);
  if (header.FileNameLength % sizeof(wchar_t) != 0 ||
      header.FileNameLength > Bytes - Offset - HeaderBytes)
    return std::nullopt;
  TRecord record;
  record.Action = header.Action;
  record.Name.resize(header.FileNameLength / sizeof(wchar_t));
  std::memcpy(record.Name.data(), Records + Offset + HeaderBytes, header.FileNameLength);
  if (header.NextEntryOffset != 0)
    record.Next = header.NextEntryOffset < HeaderBytes || header.NextEntryOffset > Bytes - Offset
                      ? Bytes
                      : Offset + header.NextEntryOffset;
  return record;
}

std::optional<TKwFileAction> SingleAction(DWORD Action) {
  switch (Action) {
    case FILE_ACTION_ADDED:
    case FILE_ACTION_RENAMED_NEW_NAME:
      return faAdded;
    case FILE_ACTION_REMOVED:
    case FILE_ACTION_RENAMED_OLD_NAME:
      return faRemoved;
    case FILE_ACTION_MODIFIED:
      return faModified;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<TFileChange> DecodeFileChanges(const void* Records, std::size_t Bytes) {
  const auto* bytes = static_cast<const unsigned char*>(Records);
  std::vector<TFileChange> changes;
  std::optional<vcl::String> oldName;
  auto flushOldName = [&] {
    if (oldName) changes.push_back({faRemoved, *std::exchange(oldName, std::nullopt), {}});
  };
  std::size_t offset = 0;
  do {
    const std::optional<TRecord> record = RecordAt(bytes, Bytes, offset);
    if (!record) {
      flushOldName();
      changes.push_back({faOverflow, {}, {}});
      return changes;
    }
    if (record->Action == FILE_ACTION_RENAMED_NEW_NAME && oldName) {
      changes.push_back({faRenamed, record->Name, *std::exchange(oldName, std::nullopt)});
    } else {
      flushOldName();
      if (record->Action == FILE_ACTION_RENAMED_OLD_NAME)
        oldName = record->Name;
      else if (const auto action = SingleAction(record->Action))
        changes.push_back({*action, record->Name, {}});
    }
    offset = record->Next;
  } while (offset != 0);
  flushOldName();
  return changes;
}

}  // namespace kwlog::folderwatch
