// What the screen shows, copied into bitmaps: the whole display, a part of it, one window.
#pragma once

#include "platform/forms/Graphics.h"
#include "platform/forms/Messages.h"

namespace kwlog::vcl {

/// Copies Area of the screen (screen coordinates) into Bitmap, which takes Area's size and
/// keeps the pixel format it has. Raises EOutOfResources when the display cannot be opened
/// and EInvalidGraphicOperation "Cannot capture the screen" when it cannot be read.
void CaptureScreen(TBitmap& Bitmap, const TRect& Area);

/// Copies what the window (HWND) shows, its whole outer rectangle, into Bitmap as
/// CaptureScreen does, after it and its children have painted afresh. Raises
/// EInvalidGraphicOperation when the window is not on screen.
void CaptureWindow(TBitmap& Bitmap, void* Wnd);

}  // namespace kwlog::vcl
