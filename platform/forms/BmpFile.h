// Windows bitmap (BMP) files: a file header in front of a packed device-independent bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// The bytes of a BMP file holding Dib, a packed device-independent bitmap (its header, its
/// colour table or bit masks, then its pixels) whose pixels start PixelsOffset bytes into it:
/// a BITMAPFILEHEADER, then Dib unchanged. Raises EInvalidGraphicOperation when the file
/// would be larger than a BMP file can say (4 GiB) or PixelsOffset lies past Dib's end.
std::string BmpFileBytes(std::string_view Dib, std::uint32_t PixelsOffset);

/// Writes the BMP file of Dib (see BmpFileBytes) to FileName, created anew; raises the file
/// stream's errors when it cannot be written.
void SaveBmpFile(const String& FileName, std::string_view Dib, std::uint32_t PixelsOffset);

}  // namespace kwlog::vcl
