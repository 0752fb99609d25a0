// What kwpackage reads out of a package's resources, apart from loading it: the palette
// pictures' headers, their BMP files and the package's description. Functions of the
// resource bytes alone, tested over hand-made bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kwpackage {

/// Resource bytes that are not what the package format says they are; the message names
/// what was wrong.
class EPackageFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Size and depth of a device-independent bitmap as an RT_BITMAP resource holds it:
/// header, colour table (or bit masks), pixels.
struct TDibInfo {
  int Width = 0;
  int Height = 0;  ///< rows, whichever way they run
  int BitsPerPixel = 0;
  std::uint32_t PixelsOffset = 0;  ///< from the start of the header to the first pixel byte
};

/// Reads and checks the header of Dib; raises EPackageFormat when the header is unknown
/// or the bytes are too few for its colour table and pixels.
TDibInfo ReadDibInfo(std::string_view Dib);

/// The complete BMP file of Dib, as the platform writes BMP files: a BITMAPFILEHEADER
/// pointing past the colour table, then Dib's bytes unchanged. Raises EPackageFormat as
/// ReadDibInfo does, and the platform's EInvalidGraphicOperation for a file over 4 GiB.
std::string DibToBmpFile(std::string_view Dib);

/// The package description: UTF-16LE text up to its terminating zero. Raises
/// EPackageFormat when there is no terminating zero.
std::wstring DecodeDescription(std::string_view Raw);

/// The resource name of a class's palette picture: the class name in upper case.
std::wstring PictureResourceName(std::wstring_view ClassName);

}  // namespace kwpackage
