// Bitmap headers, BMP files and the description, from resource bytes alone.
#include "tools/kwpackage/PackageInfo.h"

#include <windows.h>

#include "platform/forms/BmpFile.h"

#include <cstdlib>
#include <cstring>

namespace kwpackage {

namespace {

// Copies the bytes out because a header inside a string_view need not be aligned for T. Nothing
// here checks bounds, so the caller must first make sure that Offset plus sizeof(T) lies within
// Bytes.
template <typename T>
T ReadAt(std::string_view Bytes, std::size_t Offset) {
  T value;
  std::memcpy(&value, Bytes.data() + Offset, sizeof(T));
  return value;
}

// What the colour table and pixels need, from either kind of header.
struct THeader {
  std::uint32_t Size = 0;
  // Signed 64-bit, so that a negative height survives and its absolute value can be taken without
  // overflow.
  std::int64_t Width = 0, Height = 0;
  std::uint16_t Planes = 0, Bits = 0;
  std::uint32_t Compression = BI_RGB, ImageSize = 0, ColoursUsed = 0;
};

THeader ReadHeader(std::string_view Dib) {
  if (Dib.size() < sizeof(std::uint32_t))
    throw EPackageFormat("bitmap of " + std::to_string(Dib.size()) + " bytes has no header");
  THeader h;
  h.Size = ReadAt<std::uint32_t>(Dib, 0);
  // Accepts the 12-byte core header or anything from 40 bytes up; longer headers begin with the
  // BITMAPINFOHEADER fields, which are all that is read of them.
  if (h.Size != sizeof(BITMAPCOREHEADER) && h.Size < sizeof(BITMAPINFOHEADER))
    throw EPackageFormat("unknown bitmap header of " + std::to_string(h.Size) + " bytes");
  // Must precede the reads below, which rely on the whole header lying inside Dib.
  if (h.Size > Dib.size())
    throw EPackageFormat("bitmap header of " + std::to_string(h.Size) + " bytes in a bitmap of " +
                         std::to_string(Dib.size()) + " bytes");
  if (h.Size == sizeof(BITMAPCOREHEADER)) {
    auto core = ReadAt<BITMAPCOREHEADER>(Dib, 0);
    h.Width = core.bcWidth;
    h.Height = core.bcHeight;
    h.Planes = core.bcPlanes;
    h.Bits = core.bcBitCount;
    // A core header has no compression or colour count, so those fields keep their defaults:
    // BI_RGB and zero.
    return h;
  }
  auto info = ReadAt<BITMAPINFOHEADER>(Dib, 0);
  h.Width = info.biWidth;
  h.Height = info.biHeight;
  h.Planes = info.biPlanes;
  h.Bits = info.biBitCount;
  h.Compression = info.biCompression;
  h.ImageSize = info.biSizeImage;
  h.ColoursUsed = info.biClrUsed;
  return h;
}

// Bytes between the header and the pixels: the colour table, and the three bit masks that
// follow a plain BITMAPINFOHEADER when the pixels are bit fields.
std::uint64_t ColourTableBytes(const THeader& h) {
  const bool core = h.Size == sizeof(BITMAPCOREHEADER);
  // Relies on CheckShape having limited Bits; above 8 bits no table is implied, though a stated
  // ColoursUsed still counts as entries.
  const std::uint64_t full = h.Bits <= 8 ? 1U << h.Bits : 0;
  if (!core && h.ColoursUsed > 0 && full > 0 && h.ColoursUsed > full)
    throw EPackageFormat("colour table of " + std::to_string(h.ColoursUsed) + " entries at " +
                         std::to_string(h.Bits) + " bits per pixel");
  // A count of zero means the full table: 4 bits with ColoursUsed 0 gives 16 entries, 64 bytes as
  // RGBQUAD.
  const std::uint64_t entries = !core && h.ColoursUsed > 0 ? h.ColoursUsed : full;
  // Longer headers hold the masks within themselves, so adding 12 bytes for those would put the
  // pixels too far on.
  const bool masks = h.Size == sizeof(BITMAPINFOHEADER) && h.Compression == BI_BITFIELDS;
  return entries * (core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD)) + (masks ? 12 : 0);
}

void CheckShape(const THeader& h) {
  // A negative height passes, since it marks rows stored from the top down.
  if (h.Width <= 0 || h.Height == 0)
    throw EPackageFormat("bitmap of " + std::to_string(h.Width) + " by " +
                         std::to_string(h.Height) + " pixels");
  if (h.Planes != 1)
    throw EPackageFormat("bitmap with " + std::to_string(h.Planes) + " colour planes");
  switch (h.Bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      throw EPackageFormat("bitmap of " + std::to_string(h.Bits) + " bits per pixel");
  }
  const bool rle =
      (h.Compression == BI_RLE8 && h.Bits == 8) || (h.Compression == BI_RLE4 && h.Bits == 4);
  const bool fields = h.Compression == BI_BITFIELDS && (h.Bits == 16 || h.Bits == 32);
  if (h.Compression != BI_RGB && !rle && !fields)
    throw EPackageFormat("bitmap compression " + std::to_string(h.Compression) + " at " +
                         std::to_string(h.Bits) + " bits per pixel");
}

// Pixel bytes the header asks for: whole rows padded to four bytes, or for run-length
// encoded pixels the size the header states. With 32-bit sizes and at most 32 bits per
// pixel, rows times stride stays below 2^64.
std::uint64_t PixelBytes(const THeader& h) {
  if (h.Compression == BI_RLE4 || h.Compression == BI_RLE8) return h.ImageSize;
  // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, 16 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.Width) * h.Bits + 31) / 32 * 4;
  return stride * static_cast<std::uint64_t>(std::llabs(h.Height));
}

}  // namespace

TDibInfo ReadDibInfo(std::string_view Dib) {
  const THeader h = ReadHeader(Dib);
  CheckShape(h);
  // Summed in 64 bits, so a huge ColoursUsed cannot wrap round to a small offset.
  const std::uint64_t offset = h.Size + ColourTableBytes(h);
  // Clamped at zero because the unsigned subtraction would wrap when the table runs past the end.
  const std::uint64_t available = Dib.size() > offset ? Dib.size() - offset : 0;
  if (offset > Dib.size() || PixelBytes(h) > available)
    throw EPackageFormat("bitmap of " + std::to_string(Dib.size()) +
                         " bytes is too short for its colour table and pixels");
  return {static_cast<int>(h.Width), static_cast<int>(std::llabs(h.Height)), h.Bits,
          static_cast<std::uint32_t>(offset)};
}

std::string DibToBmpFile(std::string_view Dib) {
  return kwlog::vcl::BmpFileBytes(Dib, ReadDibInfo(Dib).PixelsOffset);
}

std::wstring DecodeDescription(std::string_view Raw) {
  std::wstring text;
  // Takes whole byte pairs, low byte first; an odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < Raw.size(); i += 2) {
    const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(Raw[i]) |
                                           static_cast<unsigned char>(Raw[i + 1]) << 8);
    // Anything after the first zero is dropped, and a leading zero gives an empty description, not
    // an error.
    if (unit == 0) return text;
    text.push_back(unit);
  }
  throw EPackageFormat("the description is not UTF-16 text with a terminating zero");
}

std::wstring PictureResourceName(std::wstring_view ClassName) {
  std::wstring name(ClassName);
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (wchar_t& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return name;
}

}  // namespace kwpackage
