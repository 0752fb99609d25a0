// The committed palette pictures: each a bottom-up 24 by 24 BMP of the depth the package
// declares, with its whole palette, padded rows and a fuchsia background; and each comes
// back byte for byte when its resource bytes are made a file again, as kwpackage does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/support/common/TestPaths.h"
#include "tools/kwpackage/PackageInfo.h"

namespace {

// The standard 16-colour palette in Windows' order, as RGBQUAD bytes: blue, green, red, 0.
const unsigned char kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
constexpr unsigned kFuchsia = 13;

struct TPicture {
  const char* File;
  int Bits;
};

const TPicture kPictures[] = {{"TKWEXCEPTIONLOG.bmp", 4},   {"TKWAPPLOG.bmp", 4},
                              {"TKWDATASETLOG.bmp", 4},     {"TKWFILELOG.bmp", 4},
                              {"TKWNTEVENTLOG.bmp", 4},     {"TKWREGISTRYLOG.bmp", 4},
                              {"TKWLCHECKPROCESSOR.bmp", 8}};

unsigned PixelAt(const std::string& Rows, std::size_t Stride, int Bits, int X, int Row) {
  const auto byte = static_cast<unsigned char>(Rows[Row * Stride + X * Bits / 8]);
  return Bits == 8 ? byte : (X % 2 == 0 ? byte >> 4 : byte & 0x0F);
}

TEST(PaletteBitmaps, AreTwentyFourSquareWithTheirWholePalette) {
  for (const TPicture& p : kPictures) {
    SCOPED_TRACE(p.File);
    const std::string bmp =
        kwtest::ReadFileBytes(kwtest::SourcePath(std::string("src/package/palette/") + p.File));
    ASSERT_GT(bmp.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    std::memcpy(&file, bmp.data(), sizeof(file));
    std::memcpy(&info, bmp.data() + sizeof(file), sizeof(info));
    const std::size_t entries = 1U << p.Bits, stride = 24 * p.Bits / 8;
    EXPECT_EQ(stride % 4, 0U);  // rows need no padding at either depth
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(file.bfSize, bmp.size());
    EXPECT_EQ(file.bfOffBits, sizeof(file) + sizeof(info) + 4 * entries);
    EXPECT_EQ(info.biSize, sizeof(info));
    EXPECT_EQ(info.biWidth, 24);
    EXPECT_EQ(info.biHeight, 24);  // positive: rows run bottom-up
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, p.Bits);
    EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(info.biClrUsed, entries);
    EXPECT_EQ(info.biSizeImage, stride * 24);
    ASSERT_EQ(bmp.size(), file.bfOffBits + stride * 24);

    // The first sixteen entries are the standard colours at either depth.
    for (unsigned i = 0; i < 16; ++i) {
      const char* q = bmp.data() + sizeof(file) + sizeof(info) + 4 * i;
      EXPECT_EQ(std::string(q, 4),
                std::string({static_cast<char>(kVga[i][2]), static_cast<char>(kVga[i][1]),
                             static_cast<char>(kVga[i][0]), 0}))
          << "entry " << i;
    }
    // Corners are background; the glyph itself has colours of its own.
    const std::string rows = bmp.substr(file.bfOffBits);
    std::set<unsigned> colours;
    for (int row = 0; row < 24; ++row)
      for (int x = 0; x < 24; ++x) colours.insert(PixelAt(rows, stride, p.Bits, x, row));
    for (auto [x, row] : {std::pair{0, 0}, {23, 0}, {0, 23}, {23, 23}})
      EXPECT_EQ(PixelAt(rows, stride, p.Bits, x, row), kFuchsia) << x << "," << row;
    EXPECT_GE(colours.size(), 4U);

    const kwpackage::TDibInfo dib = kwpackage::ReadDibInfo(bmp.substr(sizeof(file)));
    EXPECT_EQ(dib.Width, 24);
    EXPECT_EQ(dib.Height, 24);
    EXPECT_EQ(dib.BitsPerPixel, p.Bits);
    EXPECT_EQ(kwpackage::DibToBmpFile(bmp.substr(sizeof(file))), bmp);
  }
}

}  // namespace
