// Kernel handles owned by a scope or an object.
#pragma once

#include <utility>

namespace kwlog::vcl {

/// One kernel handle (file, event, thread, process, mutex, change notification, ...), closed
/// when its owner goes. Win32 calls give "no handle" two spellings: null and
/// INVALID_HANDLE_VALUE; both count as empty, so the result of any creating call can be
/// taken as it is. Move-only.
class THandle {
 public:
  THandle() = default;
  explicit THandle(void* Handle) : FHandle(Handle) {}
  ~THandle() { Close(); }
  THandle(THandle&& Other) noexcept : FHandle(Other.Release()) {}
  THandle& operator=(THandle&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

  void* Get() const { return Valid() ? FHandle : nullptr; }
  bool Valid() const;
  explicit operator bool() const { return Valid(); }
  /// Closes the handle held and takes Handle in its place.
  void Reset(void* Handle = nullptr) {
    Close();
    FHandle = Handle;
  }
  /// Gives the handle up without closing it.
  void* Release() { return std::exchange(FHandle, nullptr); }

 private:
  void Close();
  void* FHandle = nullptr;
};

}  // namespace kwlog::vcl
