/*
 * Moves bytes between callers and files, memory, module resources and UTF-8 text through one small
 * interface. Descendants supply Read, Write and Seek; TStream builds Size, CopyFrom and the
 * exact-count ReadBuffer and WriteBuffer on them, turning a short transfer into an exception.
 * Reading and writing share one position, so code that writes and then wants to read its data back
 * has to move the position first. File streams own their handle, while resource and string streams
 * keep their content in TMemoryStream's buffer.
 */
#include <windows.h>

#include "platform/classes/Streams.h"
#include "platform/rtl/Modules.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kwlog::vcl {

namespace {

// The stream modes name what others are denied, Windows wants what they are allowed, so
// fmShareDenyWrite becomes FILE_SHARE_READ. fmShareCompat, fmShareExclusive and a bare fmCreate
// reach the default, which shares nothing.
DWORD ShareFlags(unsigned mode) {
  switch (mode & 0xF0) {
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case fmShareDenyRead:
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

DWORD AccessFlags(unsigned mode) {
  switch (mode & 0x03) {
    case fmOpenWrite:
      return GENERIC_WRITE;
    case fmOpenReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

constexpr std::int32_t CopyChunk = 0xF000;

}  // namespace

// Calls Read once and does not retry: fewer bytes than asked for is an error, even if some did
// arrive and moved the position.
void TStream::ReadBuffer(void* Buffer, std::int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(L"Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(L"Stream write error");
}

// Measures by seeking to the end, then puts the position back, so callers may ask for the size
// between two reads.
std::int64_t TStream::Size() {
  std::int64_t pos = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) {}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  // The buffer is no larger than the copy needs. With Count 100000 the loop moves 61440 bytes,
  // then 38560. If Source ends early, ReadBuffer raises and the chunks already written stay in
  // this stream.
  std::vector<char> buffer(static_cast<size_t>(std::min<std::int64_t>(Count, CopyChunk)));
  std::int64_t done = 0;
  while (done < Count) {
    auto n = static_cast<std::int32_t>(std::min<std::int64_t>(Count - done, CopyChunk));
    Source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

// A failed ReadFile and the end of the file both return 0; ReadBuffer is what turns either into an
// exception.
std::int32_t THandleStream::Read(void* Buffer, std::int32_t Count) {
  DWORD done = 0;
  if (Count <= 0 || !ReadFile(FHandle, Buffer, static_cast<DWORD>(Count), &done, nullptr)) return 0;
  return static_cast<std::int32_t>(done);
}

std::int32_t THandleStream::Write(const void* Buffer, std::int32_t Count) {
  DWORD done = 0;
  if (Count <= 0 || !WriteFile(FHandle, Buffer, static_cast<DWORD>(Count), &done, nullptr))
    return 0;
  return static_cast<std::int32_t>(done);
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  LARGE_INTEGER distance;
  LARGE_INTEGER result;
  distance.QuadPart = Offset;
  // Indexed by TSeekOrigin, so the entries must stay in the order soBeginning, soCurrent, soEnd.
  static constexpr DWORD methods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (!SetFilePointerEx(FHandle, distance, &result, methods[Origin])) return -1;
  return result.QuadPart;
}

void THandleStream::SetSize(std::int64_t NewSize) {
  std::int64_t pos = Position();
  // SetEndOfFile cuts or extends the file at the current position, so that has to be moved first.
  // Afterwards a position of 2 with NewSize 4 is restored, while a position of 10 stays at the new
  // end, 4.
  SetPosition(NewSize);
  if (!SetEndOfFile(FHandle)) RaiseLastWin32Error();
  if (pos < NewSize) SetPosition(pos);
}

void RaiseFileError(const String& FileName, bool Create, unsigned long ErrorCode) {
  const String path = ExpandFileName(FileName), reason = SysErrorMessage(ErrorCode);
  if (Create) throw EFCreateError(L"Cannot create file \"" + path + L"\". " + reason);
  throw EFOpenError(L"Cannot open file \"" + path + L"\". " + reason);
}

TFileStream::TFileStream(const String& AFileName, unsigned Mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(ExpandFileName(AFileName)) {
  // fmCreate is several bits, so they are compared as a whole. Creating ignores the access bits
  // and empties an existing file.
  bool create = (Mode & fmCreate) == fmCreate;
  DWORD access = create ? GENERIC_READ | GENERIC_WRITE : AccessFlags(Mode);
  FHandle = CreateFileW(AFileName.c_str(), access, ShareFlags(Mode), nullptr,
                        create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // GetLastError is evaluated here, before RaiseFileError makes system calls that could replace
  // the code.
  if (FHandle == INVALID_HANDLE_VALUE) RaiseFileError(AFileName, create, GetLastError());
  FFile.Reset(FHandle);
}

std::string LoadWholeFile(const String& FileName) {
  // Denying writers keeps the size measured below valid until the read is done.
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  const std::int64_t size = file.Size();
  if (size > kMaxWholeFileSize)
    throw EReadError(L"File \"" + file.FileName() + L"\" is too large to read whole (" +
                     IntToStr(size) + L" bytes, at most " + IntToStr(kMaxWholeFileSize) + L")");
  std::string bytes;
  try {
    // A Seek that failed gives a size of -1, which must not turn into a huge unsigned length. The
    // limit checked above makes the later cast to 32 bits exact.
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(L"Out of memory reading \"" + file.FileName() + L"\" (" + IntToStr(size) +
                       L" bytes)");
  }
  if (!bytes.empty()) file.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

void SaveWholeFile(const String& FileName, std::string_view Bytes) {
  // 1 GiB, which fits the signed 32-bit count of WriteBuffer; 2.5 GiB go out as two full pieces
  // and a half one.
  constexpr std::size_t kPiece = 0x40000000;
  TFileStream file(FileName, fmCreate);
  for (std::size_t done = 0; done < Bytes.size(); done += kPiece) {
    const std::size_t n = std::min(kPiece, Bytes.size() - done);
    file.WriteBuffer(Bytes.data() + done, static_cast<std::int32_t>(n));
  }
}

std::int32_t TMemoryStream::Read(void* Buffer, std::int32_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  size_t n = std::min(static_cast<size_t>(Count), FSize - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, n);
  FPosition += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t TMemoryStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  size_t end = FPosition + static_cast<size_t>(Count);
  // Grows by at least half so that many small writes do not reallocate each time: 10 bytes added
  // to a full 100 make the buffer 150 long and FSize 110. FData may therefore be longer than the
  // content, and FSize is the length that counts.
  if (end > FData.size()) FData.resize(std::max(end, FData.size() + FData.size() / 2));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  FSize = std::max(FSize, end);
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == soCurrent) base = static_cast<std::int64_t>(FPosition);
  if (Origin == soEnd) base = static_cast<std::int64_t>(FSize);
  // A position before the start becomes 0, but one past the end is kept: Read then returns 0, and
  // Write fills the gap with zero bytes.
  FPosition = static_cast<size_t>(std::max<std::int64_t>(0, base + Offset));
  return static_cast<std::int64_t>(FPosition);
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  FSize = static_cast<size_t>(std::max<std::int64_t>(0, NewSize));
  FData.resize(FSize);
  FPosition = std::min(FPosition, FSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::SetContent(const void* Data, std::size_t Count) {
  FData.assign(static_cast<const char*>(Data), Count);
  FSize = Count;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  std::int64_t size = Stream->Size();
  // Sizes the buffer first, so that ReadBuffer can fill it directly without going through Write.
  SetSize(size);
  if (size) Stream->ReadBuffer(FData.data(), static_cast<std::int32_t>(size));
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TMemoryStream::SaveToStream(TStream* Stream) {
  if (FSize) Stream->WriteBuffer(FData.data(), static_cast<std::int32_t>(FSize));
}

void TMemoryStream::SaveToFile(const String& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(&file);
}

void* FindClassHInstance(const TObject* Instance) {
  // An object's first word points at its class's virtual table, which lies in the module
  // that defines the class.
  void* module = ModuleOfAddress(*reinterpret_cast<const void* const*>(Instance));
  return module ? module : GetModuleHandleW(nullptr);
}

TResourceStream::TResourceStream(void* Instance, const String& ResName, const wchar_t* ResType) {
  Initialize(Instance, ResName.c_str(), ResType, ResName);
}

TResourceStream::TResourceStream(void* Instance, int ResID, const wchar_t* ResType) {
  Initialize(Instance, MAKEINTRESOURCEW(ResID), ResType, IntToStr(ResID));
}

// Shown is the name for the error message, needed because Name may be a number packed into a
// pointer by MAKEINTRESOURCEW and not readable text.
void TResourceStream::Initialize(void* Instance, const wchar_t* Name, const wchar_t* ResType,
                                 const String& Shown) {
  auto module = static_cast<HMODULE>(Instance);
  HRSRC info = FindResourceW(module, Name, ResType);
  HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) throw EResNotFound(L"Resource " + Shown + L" not found");
  // Copies the bytes with SetContent, since Write raises in this class.
  SetContent(bytes, SizeofResource(module, info));
}

std::int32_t TResourceStream::Write(const void*, std::int32_t) {
  throw EStreamError(L"Can't write to a read-only resource stream");
}

TStringStream::TStringStream(const String& AString) {
  WriteString(AString);
  // Rewinds so that reading starts at the text; a write made now overwrites it from the first
  // byte.
  SetPosition(0);
}

String TStringStream::DataString() const { return FromUtf8(Bytes()); }

std::string TStringStream::Bytes() const {
  // Takes ContentSize bytes, leaving out the spare room that Write may have added.
  return std::string(static_cast<const char*>(Memory()), ContentSize());
}

void TStringStream::WriteString(const String& AString) {
  std::string bytes = ToUtf8(AString);
  WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

}  // namespace kwlog::vcl
