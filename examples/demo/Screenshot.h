// Screenshots of single windows for the demo's tour.
#pragma once

#include "platform/rtl/Strings.h"

namespace kwdemo {

/// Copies what the window (HWND) shows on screen, its whole outer rectangle, into a BMP file.
void SaveWindowScreenshot(void* Wnd, const kwlog::vcl::String& FileName);

}  // namespace kwdemo
