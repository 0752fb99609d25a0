// Geometry and window-message records shared by the application object and the controls.
#pragma once

#include <cstdint>

namespace kwlog::vcl {

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TSize {
  int Width = 0;
  int Height = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

/// A message as it comes from the queue; laid out exactly like the Win32 MSG record.
struct TMsg {
  void* hwnd = nullptr;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  TPoint pt;
};

/// A message as a window procedure sees it; Result is what the procedure returns.
struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

}  // namespace kwlog::vcl
