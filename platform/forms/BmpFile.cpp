/*
 * Builds a BMP file in memory by putting a file header in front of a bitmap that is already
 * packed, and can hand the result over to be written in one piece.
 */
#include <windows.h>

#include "platform/forms/BmpFile.h"

#include <limits>

#include "platform/classes/Streams.h"

namespace kwlog::vcl {

std::string BmpFileBytes(std::string_view Dib, std::uint32_t PixelsOffset) {
  const std::uint64_t size = sizeof(BITMAPFILEHEADER) + static_cast<std::uint64_t>(Dib.size());
  // The sum is kept in 64 bits so that it cannot wrap before this test; bfSize holds only 32.
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw EInvalidGraphicOperation(L"A bitmap of " +
                                   IntToStr(static_cast<std::int64_t>(Dib.size())) +
                                   L" bytes is too large for a BMP file");
  if (PixelsOffset > Dib.size())
    throw EInvalidGraphicOperation(L"The pixels of a bitmap of " +
                                   IntToStr(static_cast<std::int64_t>(Dib.size())) +
                                   L" bytes cannot start at byte " + IntToStr(PixelsOffset));
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  header.bfSize = static_cast<DWORD>(size);
  // bfOffBits counts from the start of the file, so the 14 header bytes are added: pixels at byte
  // 40 of Dib give 54.
  header.bfOffBits = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + PixelsOffset);
  std::string file(reinterpret_cast<const char*>(&header), sizeof(header));
  file.append(Dib);
  return file;
}

void SaveBmpFile(const String& FileName, std::string_view Dib, std::uint32_t PixelsOffset) {
  SaveWholeFile(FileName, BmpFileBytes(Dib, PixelsOffset));
}

}  // namespace kwlog::vcl
