#include <windows.h>

#include "examples/demo/Screenshot.h"

#include "platform/forms/Graphics.h"

namespace kwdemo {

void SaveWindowScreenshot(void* Wnd, const kwlog::vcl::String& FileName) {
  HWND wnd = static_cast<HWND>(Wnd);
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r = {};
  GetWindowRect(wnd, &r);
  kwlog::vcl::TBitmap bitmap;
  bitmap.SetPixelFormat(kwlog::vcl::pf24bit);
  bitmap.SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(static_cast<HDC>(bitmap.Canvas()->Handle()), 0, 0, r.right - r.left, r.bottom - r.top,
         screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  bitmap.SaveToFile(FileName);
}

}  // namespace kwdemo
