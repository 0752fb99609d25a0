/*
 * Picks a name in the temporary folder, then captures the primary display and saves it there. The
 * destructor deletes the file, so whoever reads it has to finish before the object goes.
 */
#include <windows.h>

#include "src/core/Screenshot.h"

#include <memory>

#include "platform/forms/Graphics.h"
#include "platform/forms/Screen.h"
#include "platform/forms/ScreenCapture.h"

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
  // The system has already created a file under its own extension. The name returned below differs
  // from it, so that file would otherwise stay behind.
  vcl::DeleteFile(name);
  return vcl::ChangeFileExt(name, Format == sfJpeg ? L".jpg" : L".bmp");
}

void CaptureTo(const vcl::String& FileName, TKwLScreenshotFormat Format) {
  vcl::TOwned<vcl::TBitmap> bitmap(new vcl::TBitmap());
  vcl::CaptureScreen(*bitmap, vcl::TRect{0, 0, vcl::Screen->Width(), vcl::Screen->Height()});
  if (Format == sfJpeg) throw vcl::Exception(vcl::String(SKwLJpegNotSupported));
  bitmap->SaveToFile(FileName);
}

}  // namespace

TScreenshotFile::TScreenshotFile(TKwLScreenshotFormat Format)
    : FFileName(TempScreenshotName(Format)) {
  // A constructor that throws gets no destructor call, so a partly written file has to be deleted
  // here.
  try {
    CaptureTo(FFileName, Format);
  } catch (...) {
    vcl::DeleteFile(FFileName);
    throw;
  }
}

TScreenshotFile::~TScreenshotFile() { vcl::DeleteFile(FFileName); }

}  // namespace kwlog
