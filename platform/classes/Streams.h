// Byte streams: the abstract TStream, files on CreateFileW, memory, resources, strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classes/Object.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"

namespace kwlog::vcl {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };
inline constexpr TSeekOrigin soFromBeginning = soBeginning;
inline constexpr TSeekOrigin soFromCurrent = soCurrent;
inline constexpr TSeekOrigin soFromEnd = soEnd;

/// Open modes of TFileStream: one access mode or fmCreate, or-ed with one sharing mode.
inline constexpr unsigned fmCreate = 0xFF00;
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;
inline constexpr unsigned fmShareCompat = 0x0000;
inline constexpr unsigned fmShareExclusive = 0x0010;
inline constexpr unsigned fmShareDenyWrite = 0x0020;
inline constexpr unsigned fmShareDenyRead = 0x0030;
inline constexpr unsigned fmShareDenyNone = 0x0040;

/// Abstract byte stream with a position.
class TStream : public TObject {
  KW_CLASS(TStream)
 public:
  /// Reads up to Count bytes; returns how many were read (0 at the end).
  virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
  /// Writes up to Count bytes; returns how many were written.
  virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
  /// Moves the position and returns the new one.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  /// Reads exactly Count bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* Buffer, std::int32_t Count);
  /// Writes exactly Count bytes or raises EWriteError "Stream write error".
  void WriteBuffer(const void* Buffer, std::int32_t Count);

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize);
  /// Copies Count bytes from Source's position; Count 0 copies all of Source from its
  /// start. Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream* Source, std::int64_t Count);
};

/// Stream over an operating-system file handle (not closed by this class).
class THandleStream : public TStream {
  KW_CLASS(THandleStream)
 public:
  explicit THandleStream(void* AHandle) : FHandle(AHandle) {}
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;
  /// The Win32 file handle.
  void* Handle() const { return FHandle; }

 protected:
  void* FHandle;
};

/// Raises EFCreateError (Create) or EFOpenError for FileName, with the full path and the
/// system's text for ErrorCode, as a file stream does when it cannot open its file.
[[noreturn]] void RaiseFileError(const String& FileName, bool Create, unsigned long ErrorCode);

/// A file opened or created with CreateFileW. Failures raise EFOpenError or
/// EFCreateError: "Cannot open file \"X\". <system text>" with X the full path.
class TFileStream : public THandleStream {
  KW_CLASS(TFileStream)
 public:
  TFileStream(const String& AFileName, unsigned Mode);
  const String& FileName() const { return FFileName; }

 private:
  String FFileName;
  /// Owns the handle that the base class reads and writes through.
  THandle FFile;
};

/// Files larger than this are refused by LoadWholeFile: one read of a stream moves at most
/// this many bytes, and the readers that hold a file whole index it with 32-bit counts.
inline constexpr std::int64_t kMaxWholeFileSize = 0x7FFFFFFF;

/// The whole content of FileName. Raises the file stream's EFOpenError when it cannot be
/// opened, EReadError naming the file and its size when it is larger than
/// kMaxWholeFileSize, and EOutOfMemory naming the file when no buffer of its size can be
/// had.
std::string LoadWholeFile(const String& FileName);
/// Writes Bytes to FileName (created anew), in pieces that one write can move.
void SaveWholeFile(const String& FileName, std::string_view Bytes);

/// Stream held in memory; grows as it is written.
class TMemoryStream : public TStream {
  KW_CLASS(TMemoryStream)
 public:
  TMemoryStream() = default;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FSize); }
  void SetSize(std::int64_t NewSize) override;

  void* Memory() { return FData.data(); }
  const void* Memory() const { return FData.data(); }
  void Clear();
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const String& FileName);
  void SaveToStream(TStream* Stream);
  void SaveToFile(const String& FileName);

 protected:
  /// Content as set by a descendant (read-only streams fill it once).
  void SetContent(const void* Data, std::size_t Count);
  std::size_t ContentSize() const { return FSize; }

 private:
  std::string FData;
  std::size_t FSize = 0;
  std::size_t FPosition = 0;
};

/// The module (executable or DLL) holding the code of Instance's class, where the class's
/// resources are: the forms of a package DLL are stored in that DLL.
void* FindClassHInstance(const TObject* Instance);

/// Read-only stream over a resource of a loaded module. Raises EResNotFound
/// "Resource X not found" when the module has no such resource.
class TResourceStream : public TMemoryStream {
  KW_CLASS(TResourceStream)
 public:
  /// Instance is the module handle (HINSTANCE); ResType a name or MAKEINTRESOURCE value.
  TResourceStream(void* Instance, const String& ResName, const wchar_t* ResType);
  /// Resource identified by number.
  TResourceStream(void* Instance, int ResID, const wchar_t* ResType);
  /// Raises EStreamError "Can't write to a read-only resource stream".
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;

 private:
  void Initialize(void* Instance, const wchar_t* Name, const wchar_t* ResType, const String& Shown);
};

/// Memory stream over text, kept as UTF-8 bytes.
class TStringStream : public TMemoryStream {
  KW_CLASS(TStringStream)
 public:
  TStringStream() = default;
  explicit TStringStream(const String& AString);
  /// The bytes written so far, decoded as UTF-8.
  String DataString() const;
  /// The raw bytes.
  std::string Bytes() const;
  void WriteString(const String& AString);
};

}  // namespace kwlog::vcl
