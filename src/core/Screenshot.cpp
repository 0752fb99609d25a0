#include <windows.h>

#include "src/core/Screenshot.h"

#include <memory>

#include "platform/forms/Graphics.h"
#include "platform/forms/Screen.h"

namespace kwlog {

namespace {

// A new unique name in the temporary folder: the system creates it, we take it over
// with our own extension.
vcl::String TempScreenshotName(TKwLScreenshotFormat Format) {
  wchar_t folder[MAX_PATH + 1] = L"";
  wchar_t name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, folder) ||
      !GetTempFileNameW(folder, vcl::String(KwLScreenshotPrefix).c_str(), 0, name))
    throw vcl::EFCreateError(L"Cannot create a temporary file in \"" + vcl::String(folder) + L"\"");
  vcl::DeleteFile(name);
  return vcl::ChangeFileExt(name, Format == sfJpeg ? L".jpg" : L".bmp");
}

/// The display's device context for one capture.
class TScreenDC {
 public:
  TScreenDC() : FDC(GetDC(nullptr)) {
    if (!FDC) throw vcl::EOutOfResources(L"Out of system resources");
  }
  ~TScreenDC() { ReleaseDC(nullptr, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC Handle() const { return FDC; }

 private:
  HDC FDC;
};

void CaptureTo(const vcl::String& FileName, TKwLScreenshotFormat Format) {
  vcl::TOwned<vcl::TBitmap> bitmap(new vcl::TBitmap());
  const int width = vcl::Screen->Width(), height = vcl::Screen->Height();
  bitmap->SetSize(width, height);
  TScreenDC screen;
  if (!BitBlt(static_cast<HDC>(bitmap->Canvas()->Handle()), 0, 0, width, height, screen.Handle(), 0,
              0, SRCCOPY))
    throw vcl::EInvalidGraphicOperation(L"Cannot capture the screen");
  if (Format == sfJpeg) throw vcl::Exception(vcl::String(SKwLJpegNotSupported));
  bitmap->SaveToFile(FileName);
}

}  // namespace

TScreenshotFile::TScreenshotFile(TKwLScreenshotFormat Format)
    : FFileName(TempScreenshotName(Format)) {
  try {
    CaptureTo(FFileName, Format);
  } catch (...) {
    vcl::DeleteFile(FFileName);
    throw;
  }
}

TScreenshotFile::~TScreenshotFile() { vcl::DeleteFile(FFileName); }

}  // namespace kwlog
