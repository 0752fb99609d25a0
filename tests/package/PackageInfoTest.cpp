// The resource readers of kwpackage over hand-made bitmaps and descriptions: every kind of
// header and colour table the offset depends on, and the malformed bytes each check stops.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tools/kwpackage/PackageInfo.h"

namespace {

using kwpackage::EPackageFormat;
using kwpackage::TDibInfo;

// The fields of a bitmap header, defaulting to a valid 24 by 24 picture at 4 bits per pixel, so
// that a case names only what it changes. A row of the default takes 24 * 4 / 8 = 12 bytes, which
// makes 12 * 24 = 288 bytes of pixels after 16 * 4 = 64 bytes of colour table.
struct TDibShape {
  std::uint32_t HeaderSize = sizeof(BITMAPINFOHEADER);
  std::int32_t Width = 24, Height = 24;
  std::uint16_t Planes = 1, Bits = 4;
  std::uint32_t Compression = BI_RGB, ImageSize = 0, ColoursUsed = 0;
};

// The type of Value decides how many bytes are written, so it must be as wide as the header field.
// Offset + sizeof(T) must lie within Bytes, as nothing here checks it; memcpy allows an offset
// that is not aligned for T.
template <typename T>
void Put(std::string& Bytes, std::size_t Offset, T Value) {
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(T));
}

// A DIB of that header followed by Rest bytes of colour table and pixels.
std::string Dib(const TDibShape& s, std::size_t Rest) {
  // The filler is not zero, so header fields left unwritten below, and the masks inside a V5
  // header, hold 0x5A bytes that the reader must not trip over.
  std::string dib(s.HeaderSize + Rest, '\x5A');
  Put(dib, 0, s.HeaderSize);
  // The core header is 12 bytes long with 16-bit sizes, hence the casts. Returning here keeps the
  // writes below, which reach byte 36, out of its colour table. With any other HeaderSize,
  // HeaderSize + Rest must be at least 36, even where the header itself is stated shorter.
  if (s.HeaderSize == sizeof(BITMAPCOREHEADER)) {
    Put(dib, 4, static_cast<std::uint16_t>(s.Width));
    Put(dib, 6, static_cast<std::uint16_t>(s.Height));
    Put(dib, 8, s.Planes);
    Put(dib, 10, s.Bits);
    return dib;
  }
  Put(dib, 4, s.Width);
  Put(dib, 8, s.Height);
  Put(dib, 12, s.Planes);
  Put(dib, 14, s.Bits);
  Put(dib, 16, s.Compression);
  Put(dib, 20, s.ImageSize);
  Put(dib, 32, s.ColoursUsed);
  return dib;
}

// Height is kept apart from Shape.Height because a top-down bitmap states -24 and must be read as
// 24 rows.
struct TGoodCase {
  const char* Name;
  TDibShape Shape;
  std::size_t Table, Pixels;  // bytes of colour table (with masks) and of pixels
  int Height;
};

// Pixel sizes count rows padded to four bytes: 5 pixels at 24 bits are 15 bytes, stored as 16, so
// three rows take 48. Bit fields after a plain header add three masks of 4 bytes, 12 in all, while
// a V5 header already contains them. Run-length data has no fixed row size, so its stated
// ImageSize of 30 counts.
const TGoodCase kGoodCases[] = {
    {"4 bpp, 16 colours", {.ColoursUsed = 16}, 64, 12 * 24, 24},
    {"4 bpp, table size left to the depth", {}, 64, 12 * 24, 24},
    {"8 bpp, 256 colours", {.Bits = 8, .ColoursUsed = 256}, 1024, 24 * 24, 24},
    {"8 bpp, two colours used", {.Bits = 8, .ColoursUsed = 2}, 8, 24 * 24, 24},
    {"1 bpp rows padded to four bytes", {.Bits = 1}, 8, 4 * 24, 24},
    {"24 bpp, no table", {.Width = 5, .Height = 3, .Bits = 24}, 0, 16 * 3, 3},
    {"32 bpp bit fields after a plain header",
     {.Bits = 32, .Compression = BI_BITFIELDS},
     12,
     96 * 24,
     24},
    {"32 bpp bit fields inside a V5 header",
     {.HeaderSize = sizeof(BITMAPV5HEADER), .Bits = 32, .Compression = BI_BITFIELDS},
     0,
     96 * 24,
     24},
    {"top-down rows", {.Height = -24, .Bits = 8}, 1024, 24 * 24, 24},
    {"core header, three-byte entries",
     {.HeaderSize = sizeof(BITMAPCOREHEADER), .Bits = 8},
     256 * 3,
     24 * 24,
     24},
    {"run-length pixels of the stated size",
     {.Bits = 8, .Compression = BI_RLE8, .ImageSize = 30},
     1024,
     30,
     24},
};

TEST(PackageInfo, ReadsSizeDepthAndWhereThePixelsStart) {
  for (const TGoodCase& c : kGoodCases) {
    SCOPED_TRACE(c.Name);
    // The bitmap has exactly the bytes its header calls for, so a reader that asks for even one
    // too many refuses it here.
    const TDibInfo info = kwpackage::ReadDibInfo(Dib(c.Shape, c.Table + c.Pixels));
    EXPECT_EQ(info.Width, c.Shape.Width);
    EXPECT_EQ(info.Height, c.Height);
    EXPECT_EQ(info.BitsPerPixel, c.Shape.Bits);
    // For the core header this is 12 + 256 * 3 = 780.
    EXPECT_EQ(info.PixelsOffset, c.Shape.HeaderSize + c.Table);
    // One byte fewer is a truncated resource.
    EXPECT_THROW(kwpackage::ReadDibInfo(Dib(c.Shape, c.Table + c.Pixels - 1)), EPackageFormat);
  }
}

// Message is the whole text of the exception, not a part of it.
struct TBadCase {
  const char* Name;
  std::string Dib;
  const char* Message;
};

TEST(PackageInfo, RefusesMalformedBitmapsNamingTheFault) {
  // Where the fault is in a field, enough bytes usually follow that length is not the first
  // complaint: 352 is the 64 + 288 of the default shape. In the huge case a row is 4 * 0x7FFFFFFF
  // bytes and all rows come to 2^64 - 2^34 + 4, which fits no signed 64-bit number, so a wrapped
  // product could look small enough to accept.
  const TBadCase cases[] = {
      {"no header", std::string("\x28\0", 2), "bitmap of 2 bytes has no header"},
      {"unknown header", Dib({.HeaderSize = 20}, 400), "unknown bitmap header of 20 bytes"},
      {"header past the end", Dib({}, 0).substr(0, 30),
       "bitmap header of 40 bytes in a bitmap of 30 bytes"},
      {"no width", Dib({.Width = 0}, 64), "bitmap of 0 by 24 pixels"},
      {"no rows", Dib({.Height = 0}, 64), "bitmap of 24 by 0 pixels"},
      {"two planes", Dib({.Planes = 2}, 352), "bitmap with 2 colour planes"},
      {"odd depth", Dib({.Bits = 3}, 352), "bitmap of 3 bits per pixel"},
      {"RLE8 at 4 bpp", Dib({.Compression = BI_RLE8}, 352),
       "bitmap compression 1 at 4 bits per pixel"},
      {"JPEG", Dib({.Bits = 24, .Compression = BI_JPEG}, 2000),
       "bitmap compression 4 at 24 bits per pixel"},
      {"table larger than the depth", Dib({.ColoursUsed = 17}, 400),
       "colour table of 17 entries at 4 bits per pixel"},
      // The largest sizes a header can state, far past the bytes there are.
      {"huge", Dib({.Width = 0x7FFFFFFF, .Height = 0x7FFFFFFF, .Bits = 32}, 16),
       "bitmap of 56 bytes is too short for its colour table and pixels"},
  };
  for (const TBadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      kwpackage::ReadDibInfo(c.Dib);
      // Reached only when nothing was thrown; an exception of another type is not caught below and
      // fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const EPackageFormat& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(PackageInfo, BmpFileHeaderPointsPastTheColourTable) {
  // OffBits is the 14 bytes of the file header plus the DIB header and the table or masks: 14 + 40
  // + 64 = 118 for the first case.
  const struct {
    TDibShape Shape;
    std::size_t Rest;
    std::uint32_t OffBits;
  } cases[] = {{{.ColoursUsed = 16}, 64 + 288, 14 + 40 + 64},
               {{.Bits = 8}, 1024 + 576, 14 + 40 + 1024},
               {{.Bits = 32, .Compression = BI_BITFIELDS}, 12 + 2304, 14 + 40 + 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shape.Bits);
    const std::string dib = Dib(c.Shape, c.Rest);
    const std::string bmp = kwpackage::DibToBmpFile(dib);
    // An assertion that stops the test, because the copy below needs a whole file header in bmp.
    ASSERT_EQ(bmp.size(), sizeof(BITMAPFILEHEADER) + dib.size());
    BITMAPFILEHEADER file;
    std::memcpy(&file, bmp.data(), sizeof(file));
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(file.bfSize, bmp.size());
    EXPECT_EQ(file.bfReserved1 | file.bfReserved2, 0);
    EXPECT_EQ(file.bfOffBits, c.OffBits);
    EXPECT_EQ(bmp.substr(sizeof(file)), dib);
  }
  // 10 bytes cannot hold the 64 of the colour table, so a truncated DIB is refused rather than
  // wrapped in a file header.
  EXPECT_THROW(kwpackage::DibToBmpFile(Dib({}, 10)), EPackageFormat);
}

TEST(PackageInfo, DescriptionIsTheTextBeforeItsTerminatingZero) {
  using namespace std::string_literals;
  // The texts are UTF-16, low byte first: 3B 26 is U+263B. The s suffix keeps the embedded zeros,
  // at which a plain literal would end.
  const struct {
    std::string Raw;
    std::wstring Text;
  } cases[] = {
      {"D\0e\0!\0\0\0"s, L"De!"},
      {"\0\0"s, L""},
      {"a\0\0\0b\0\0\0"s, L"a"},                     // what follows the zero is not text
      {"\xFC\0\x3B\x26\0\0\x01"s, L"\u00FC\u263B"},  // a stray byte after the zero
  };
  for (const auto& c : cases) EXPECT_EQ(kwpackage::DecodeDescription(c.Raw), c.Text);
  // No bytes at all, two characters without a terminator, and a terminator cut in half. In the
  // last, the two zero bytes in a row belong to different characters, so searching for a zero pair
  // byte by byte would wrongly accept it.
  for (const std::string& raw : {""s, "a\0b\0"s, "a\0\0"s})
    EXPECT_THROW(kwpackage::DecodeDescription(raw), EPackageFormat) << raw.size();
}

TEST(PackageInfo, PictureNameIsTheClassNameInUpperCase) {
  EXPECT_EQ(kwpackage::PictureResourceName(L"TKwLCheckProcessor"), L"TKWLCHECKPROCESSOR");
  EXPECT_EQ(kwpackage::PictureResourceName(L"TKWAPPLOG"), L"TKWAPPLOG");
  // Only the letters a to z change; U+00E4 stays as it is although it has an upper case.
  EXPECT_EQ(kwpackage::PictureResourceName(L"T\u00e4_1z"), L"T\u00e4_1Z");
}

}  // namespace
