/*
 * Closes a kernel handle at most once, treating null and INVALID_HANDLE_VALUE as empty.
 */
#include <windows.h>

#include "platform/rtl/Handles.h"

namespace kwlog::vcl {

bool THandle::Valid() const { return FHandle && FHandle != INVALID_HANDLE_VALUE; }

void THandle::Close() {
  if (Valid()) CloseHandle(FHandle);
  FHandle = nullptr;
}

}  // namespace kwlog::vcl
