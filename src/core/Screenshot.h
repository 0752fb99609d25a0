// The screenshot of a mail send: the primary display captured into a temporary BMP file
// that lives as long as this object.
#pragma once

#include "platform/rtl/Strings.h"
#include "src/core/LogBase.h"

namespace kwlog {

class TScreenshotFile {
 public:
  /// Captures the display and saves it under a new "KWL" name in the temporary folder.
  /// Raises the JPEG message for sfJpeg, with nothing written; any platform failure
  /// propagates with no file left behind.
  explicit TScreenshotFile(TKwLScreenshotFormat Format);
  /// Deletes the file; a failed deletion is ignored.
  ~TScreenshotFile();
  TScreenshotFile(const TScreenshotFile&) = delete;
  TScreenshotFile& operator=(const TScreenshotFile&) = delete;

  const vcl::String& FileName() const { return FFileName; }

 private:
  vcl::String FFileName;
};

}  // namespace kwlog
