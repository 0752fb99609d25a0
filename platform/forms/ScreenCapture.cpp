/*
 * Copies pixels from the display into a bitmap; a window capture is a screen capture of that
 * window's rectangle.
 */
#include <windows.h>

#include "platform/forms/ScreenCapture.h"

namespace kwlog::vcl {

namespace {

/// The display's device context for one capture.
class TScreenDC {
 public:
  // Throwing here skips the destructor, so ReleaseDC runs only for a context that was obtained,
  // including when the copy fails later.
  TScreenDC() : FDC(GetDC(nullptr)) {
    if (!FDC) throw EOutOfResources(L"Out of system resources");
  }
  ~TScreenDC() { ReleaseDC(nullptr, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC Handle() const { return FDC; }

 private:
  HDC FDC;
};

}  // namespace

void CaptureScreen(TBitmap& Bitmap, const TRect& Area) {
  Bitmap.SetSize(Area.Width(), Area.Height());
  TScreenDC screen;
  if (!BitBlt(static_cast<HDC>(Bitmap.Canvas()->Handle()), 0, 0, Area.Width(), Area.Height(),
              screen.Handle(), Area.Left, Area.Top, SRCCOPY))
    throw EInvalidGraphicOperation(L"Cannot capture the screen");
}

void CaptureWindow(TBitmap& Bitmap, void* Wnd) {
  const HWND wnd = static_cast<HWND>(Wnd);
  if (!IsWindowVisible(wnd)) throw EInvalidGraphicOperation(L"The window is not on screen");
  // RDW_UPDATENOW makes the painting happen before the call returns; without it the copy could
  // read stale pixels.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r = {};
  GetWindowRect(wnd, &r);
  CaptureScreen(Bitmap, TRect{r.left, r.top, r.right, r.bottom});
}

}  // namespace kwlog::vcl
