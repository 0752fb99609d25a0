/*
 * Captures a window into a 24-bit bitmap and saves it, setting the pixel format before the capture
 * fills it.
 */
#include "examples/demo/Screenshot.h"

#include "platform/forms/Graphics.h"
#include "platform/forms/ScreenCapture.h"

namespace kwdemo {

void SaveWindowScreenshot(void* Wnd, const kwlog::vcl::String& FileName) {
  kwlog::vcl::TBitmap bitmap;
  bitmap.SetPixelFormat(kwlog::vcl::pf24bit);
  kwlog::vcl::CaptureWindow(bitmap, Wnd);
  bitmap.SaveToFile(FileName);
}

}  // namespace kwdemo
