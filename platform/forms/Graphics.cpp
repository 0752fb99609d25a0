/*
 * Wraps GDI fonts, bitmaps and icons in objects that own their handles and report changes through
 * OnChange. A font makes its handle on first use and drops it on change, while a bitmap's pixels
 * live in a handle that TakeHandle swaps whenever the image is loaded, resized or converted. The
 * canvas only borrows that handle, so the bitmap code has it let go before the handle is read,
 * copied or deleted. A picture owns a private copy of one graphic and passes that graphic's
 * changes on as its own.
 */
#include <windows.h>

#include "platform/forms/Graphics.h"

#include "platform/forms/BmpFile.h"
#include "platform/forms/WindowClass.h"
#include "platform/rtl/ScopeExit.h"

#include <algorithm>
#include <vector>

#undef MessageBeep

namespace kwlog::vcl {

namespace {

// Both lookups below scan this table from the top and stop at the first match, so among entries of
// equal value the earliest name would be the one reported.
const TIdentMap kColorNames = {
    {clBlack, L"clBlack"},
    {clMaroon, L"clMaroon"},
    {clGreen, L"clGreen"},
    {clOlive, L"clOlive"},
    {clNavy, L"clNavy"},
    {clPurple, L"clPurple"},
    {clTeal, L"clTeal"},
    {clGray, L"clGray"},
    {clSilver, L"clSilver"},
    {clRed, L"clRed"},
    {clLime, L"clLime"},
    {clYellow, L"clYellow"},
    {clBlue, L"clBlue"},
    {clFuchsia, L"clFuchsia"},
    {clAqua, L"clAqua"},
    {clWhite, L"clWhite"},
    {clScrollBar, L"clScrollBar"},
    {clBackground, L"clBackground"},
    {clActiveCaption, L"clActiveCaption"},
    {clInactiveCaption, L"clInactiveCaption"},
    {clMenu, L"clMenu"},
    {clWindow, L"clWindow"},
    {clWindowFrame, L"clWindowFrame"},
    {clMenuText, L"clMenuText"},
    {clWindowText, L"clWindowText"},
    {clCaptionText, L"clCaptionText"},
    {clActiveBorder, L"clActiveBorder"},
    {clInactiveBorder, L"clInactiveBorder"},
    {clAppWorkSpace, L"clAppWorkSpace"},
    {clHighlight, L"clHighlight"},
    {clHighlightText, L"clHighlightText"},
    {clBtnFace, L"clBtnFace"},
    {clBtnShadow, L"clBtnShadow"},
    {clGrayText, L"clGrayText"},
    {clBtnText, L"clBtnText"},
    {clInactiveCaptionText, L"clInactiveCaptionText"},
    {clBtnHighlight, L"clBtnHighlight"},
    {cl3DDkShadow, L"cl3DDkShadow"},
    {cl3DLight, L"cl3DLight"},
    {clInfoText, L"clInfoText"},
    {clInfoBk, L"clInfoBk"},
    {clNone, L"clNone"},
    {clDefault, L"clDefault"},
};

std::function<void(unsigned)>& BeepListener() {
  static std::function<void(unsigned)> listener;
  return listener;
}

// The mapping loses detail: pf15bit shares 16 bits with pf16bit, and pfDevice is stored as 32
// bits. FormatOf cannot undo that, which is why Recreate puts the requested format back itself.
WORD BitsOf(TPixelFormat Format) {
  switch (Format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    case pf32bit:
    case pfDevice:
      break;
  }
  return 32;
}

TPixelFormat FormatOf(WORD Bits) {
  switch (Bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf16bit;
    case 24:
      return pf24bit;
    default:
      return pf32bit;
  }
}

// A grey-scale palette for the indexed formats of new bitmaps.
void FillPalette(BITMAPINFO* Info, int Colors) {
  for (int i = 0; i < Colors; ++i) {
    // Spreads the levels evenly from black to white: with 16 colours index 1 gives 1 * 255 / 15 =
    // 17 and index 15 gives 255. The test on Colors keeps a single-entry palette from dividing by
    // zero.
    auto level = static_cast<BYTE>(Colors > 1 ? i * 255 / (Colors - 1) : 0);
    Info->bmiColors[i] = RGBQUAD{level, level, level, 0};
  }
}

// The header is followed by a palette of varying length, so it lives in a byte buffer. Resizing
// Bytes may move it: call Info() again afterwards instead of keeping the pointer.
struct TDibInfo {
  std::vector<unsigned char> Bytes;
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(Bytes.data()); }
};

// Sizes the buffer for header and palette only: 8 bits give 1 << 8 = 256 entries, so 40 + 256 * 4
// = 1064 bytes, while 24 bits need just the 40-byte header. Fields not set here stay zero.
TDibInfo MakeInfo(int Width, int Height, WORD Bits) {
  int colors = Bits <= 8 ? 1 << Bits : 0;
  TDibInfo dib;
  dib.Bytes.assign(sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD), 0);
  BITMAPINFOHEADER& h = dib.Info()->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = Width;
  // A positive height means the rows are stored bottom-up.
  h.biHeight = Height;
  h.biPlanes = 1;
  h.biBitCount = Bits;
  h.biCompression = BI_RGB;
  h.biClrUsed = colors;
  return dib;
}

}  // namespace

const TIdentMap& ColorIdents() { return kColorNames; }

const TIdentMap& CharsetIdents() {
  static const TIdentMap charsets = {
      {ANSI_CHARSET, L"ANSI_CHARSET"},       {DEFAULT_CHARSET, L"DEFAULT_CHARSET"},
      {SYMBOL_CHARSET, L"SYMBOL_CHARSET"},   {SHIFTJIS_CHARSET, L"SHIFTJIS_CHARSET"},
      {GB2312_CHARSET, L"GB2312_CHARSET"},   {CHINESEBIG5_CHARSET, L"CHINESEBIG5_CHARSET"},
      {OEM_CHARSET, L"OEM_CHARSET"},         {EASTEUROPE_CHARSET, L"EASTEUROPE_CHARSET"},
      {RUSSIAN_CHARSET, L"RUSSIAN_CHARSET"}, {GREEK_CHARSET, L"GREEK_CHARSET"},
      {TURKISH_CHARSET, L"TURKISH_CHARSET"}, {BALTIC_CHARSET, L"BALTIC_CHARSET"},
  };
  return charsets;
}

std::uint32_t ColorToRGB(TColor Color) {
  // The low byte is the system colour index: clBtnFace is 0xFF00000F and asks GetSysColor for
  // index 15.
  if ((Color & clSystemColor) == clSystemColor) return GetSysColor(Color & 0xFF);
  // Drops the top byte, so the special values turn into plain colours too: clNone (0x1FFFFFFF)
  // becomes white and clDefault (0x20000000) black. Callers that treat them specially must test
  // before converting.
  return static_cast<std::uint32_t>(Color) & 0xFFFFFF;
}

// Leaves Ident untouched when the colour has no name, so the caller can fall back to writing the
// number.
bool ColorToIdent(TColor Color, String& Ident) {
  for (const auto& entry : kColorNames) {
    if (entry.Value == Color) {
      Ident = entry.Name;
      return true;
    }
  }
  return false;
}

bool IdentToColor(const String& Ident, TColor& Color) {
  for (const auto& entry : kColorNames) {
    // Names match without regard to case.
    if (_wcsicmp(entry.Name, Ident.c_str()) == 0) {
      Color = static_cast<TColor>(entry.Value);
      return true;
    }
  }
  return false;
}

// ---- TFont

TFont::~TFont() { ReleaseHandle(); }

// Copies the font's description but neither its GDI handle nor its OnChange handler; the handle is
// made anew on demand. Unlike the setters, this raises OnChange even when nothing differs.
void TFont::Assign(TPersistent* Source) {
  if (auto* font = dynamic_cast<TFont*>(Source)) {
    FName = font->FName;
    FHeight = font->FHeight;
    FColor = font->FColor;
    FStyle = font->FStyle;
    FCharset = font->FCharset;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::SetName(const String& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

int TFont::Size() const {
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // Negative heights give positive point sizes: at 96 pixels per inch a height of -11 is 11 * 72 /
  // 96 = 8.25, rounded to 8.
  return -MulDiv(FHeight, 72, ppi);
}

void TFont::SetSize(int Value) {
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // The reverse of Size: 8 points at 96 pixels per inch are 10.67 pixels, rounded to 11 and stored
  // as -11. Rounding means that several heights can share one point size.
  SetHeight(-MulDiv(Value, ppi, 72));
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

// The font keeps ownership of the handle. The next change deletes it, so callers should ask again
// instead of storing it.
void* TFont::Handle() {
  if (!FHandle) {
    LOGFONTW lf = {};
    lf.lfHeight = FHeight;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfQuality = DEFAULT_QUALITY;
    // Cuts a long name to LF_FACESIZE - 1 characters and always terminates it, as the LOGFONT
    // field has a fixed size.
    lstrcpynW(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
    FHandle = CreateFontIndirectW(&lf);
  }
  return FHandle;
}

void TFont::Changed() {
  // The stale handle goes before the event is raised, so a handler that calls Handle already gets
  // the new font.
  ReleaseHandle();
  FOnChange(this);
}

void TFont::ReleaseHandle() {
  if (FHandle) DeleteObject(static_cast<HFONT>(FHandle));
  FHandle = nullptr;
}

// ---- TGraphic

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::Changed() { FOnChange(this); }

// ---- TCanvas

TCanvas::~TCanvas() {
  // Puts the original bitmap back first, so that the device context is not deleted with the
  // borrowed bitmap still selected.
  Release();
  if (FDC) DeleteDC(static_cast<HDC>(FDC));
}

// Creates the device context and selects the bitmap only when needed. A non-null FOldBitmap means
// that the bitmap is selected now; it is what the context held before. After a Release the context
// stays alive but without the bitmap, so call Handle again before drawing.
void* TCanvas::Handle() {
  if (!FDC) FDC = CreateCompatibleDC(nullptr);
  if (FBitmap && !FOldBitmap)
    FOldBitmap = SelectObject(static_cast<HDC>(FDC), static_cast<HBITMAP>(FBitmap));
  return FDC;
}

TColor TCanvas::Pixel(int X, int Y) {
  return static_cast<TColor>(GetPixel(static_cast<HDC>(Handle()), X, Y));
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  ::SetPixel(static_cast<HDC>(Handle()), X, Y, ColorToRGB(Color));
}

// Only notes the bitmap, without taking ownership; the next Handle call selects it. Null detaches
// the canvas from any bitmap.
void TCanvas::Select(void* Bitmap) {
  Release();
  FBitmap = Bitmap;
}

// Takes the bitmap out of the context but keeps FBitmap, so the next Handle call selects the same
// one again. Calling it twice does no harm, since FOldBitmap is cleared.
void TCanvas::Release() {
  if (FDC && FOldBitmap) SelectObject(static_cast<HDC>(FDC), static_cast<HGDIOBJ>(FOldBitmap));
  FOldBitmap = nullptr;
}

// ---- TBitmap

TBitmap::~TBitmap() {
  // The canvas gives the bitmap back to the system before the bitmap is deleted.
  FCanvas.reset();
  if (FHandle) DeleteObject(static_cast<HBITMAP>(FHandle));
}

// A null Source or an empty bitmap leaves this one empty. Otherwise the pixels are duplicated, so
// the two bitmaps never share a handle.
void TBitmap::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TBitmap*>(Source);
  if (!other && Source) {
    TGraphic::Assign(Source);
    return;
  }
  if (other == this) return;
  HANDLE copy = nullptr;
  if (other && other->FHandle) {
    if (other->FCanvas) other->FCanvas->Release();
    // Zero sizes keep the source's dimensions, and the flag makes the copy a DIB section.
    copy = CopyImage(other->FHandle, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  }
  FTransparentColor = other ? other->FTransparentColor : clDefault;
  TakeHandle(copy);
  // Runs after the new handle is in place, because the base setter raises OnChange itself when the
  // flag differs and handlers should see the new image.
  TGraphic::SetTransparent(other && other->Transparent());
  Changed();
}

bool TBitmap::Empty() const { return FHandle == nullptr || FWidth == 0 || FHeight == 0; }

void TBitmap::SetWidth(int Value) { SetSize(Value, FHeight); }
void TBitmap::SetHeight(int Value) { SetSize(FWidth, Value); }

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  Recreate(AWidth, AHeight, FPixelFormat);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  FPixelFormat = Value;
  // An empty bitmap only remembers the format, which then applies when it gets a size.
  if (!Empty()) Recreate(FWidth, FHeight, Value);
}

void TBitmap::SetHandle(void* Value) {
  TakeHandle(Value);
  Changed();
}

// The canvas is made once and kept: when the bitmap's handle changes, TakeHandle points the same
// canvas at the new one.
TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas.reset(new TCanvas());
    FCanvas->Select(FHandle);
  }
  return FCanvas.get();
}

void TBitmap::LoadFromResourceName(void* Instance, const String& ResName) {
  HINSTANCE module = Instance ? static_cast<HINSTANCE>(Instance) : GetModuleHandleW(nullptr);
  HANDLE bmp = LoadImageW(module, ResName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  // Thrown before SetHandle, so a failed load leaves the current image as it was.
  if (!bmp) throw EResNotFound(L"Resource " + ResName + L" not found");
  SetHandle(bmp);
}

void TBitmap::SaveToFile(const String& FileName) {
  if (Empty()) throw EInvalidGraphicOperation(L"Cannot save an empty bitmap");
  // GetDIBits requires that the bitmap is not selected into a device context.
  if (FCanvas) FCanvas->Release();
  DIBSECTION ds = {};
  WORD bits = 32;
  // GetObjectW fills a whole DIBSECTION only for DIB sections. Any other bitmap returns a smaller
  // size and is saved with 32 bits.
  if (GetObjectW(FHandle, sizeof(ds), &ds) == sizeof(ds)) bits = ds.dsBm.bmBitsPixel;
  TDibInfo dib = MakeInfo(FWidth, FHeight, bits);
  const std::size_t pixelsAt = dib.Bytes.size();
  // Each row is padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // = 4 units, so 16 bytes for 15 bytes of data.
  const std::size_t stride = ((FWidth * bits + 31) / 32) * 4;
  dib.Bytes.resize(pixelsAt + stride * FHeight);
  HDC dc = GetDC(nullptr);
  // Info() is called after the resize, as the buffer may have moved. For indexed formats this call
  // also fills in the palette ahead of the pixels.
  int lines = GetDIBits(dc, static_cast<HBITMAP>(FHandle), 0, FHeight, dib.Bytes.data() + pixelsAt,
                        dib.Info(), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != FHeight) throw EInvalidGraphicOperation(L"Cannot read the bitmap's pixels");
  dib.Info()->bmiHeader.biSizeImage = static_cast<DWORD>(dib.Bytes.size() - pixelsAt);
  SaveBmpFile(FileName,
              std::string_view(reinterpret_cast<const char*>(dib.Bytes.data()), dib.Bytes.size()),
              static_cast<std::uint32_t>(pixelsAt));
}

void TBitmap::LoadFromFile(const String& FileName) {
  HANDLE bmp = LoadImageW(nullptr, FileName.c_str(), IMAGE_BITMAP, 0, 0,
                          LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!bmp) throw EInvalidGraphic(L"Bitmap image is not valid: " + FileName);
  SetHandle(bmp);
}

TColor TBitmap::TransparentColor() {
  if (FTransparentColor != clDefault || Empty()) return FTransparentColor;
  // Rows count from the top here, so FHeight - 1 is the bottom row.
  return Canvas()->Pixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  Changed();
}

void TBitmap::Draw(void* DC, const TRect& Rect) {
  if (Empty()) return;
  HDC src = static_cast<HDC>(Canvas()->Handle());
  HDC dst = static_cast<HDC>(DC);
  if (Transparent()) {
    TransparentBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), src, 0, 0, FWidth,
                   FHeight, ColorToRGB(TransparentColor()));
  } else {
    // Drops surplus rows and columns when shrinking instead of blending them, which keeps colours
    // unmixed.
    SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), src, 0, 0, FWidth, FHeight,
               SRCCOPY);
  }
}

void TBitmap::Recreate(int AWidth, int AHeight, TPixelFormat Format) {
  // Lets width and height be set one after the other: SetWidth(100) on a new bitmap stores 100 x 0
  // without a handle, and SetHeight(50) then creates 100 x 50. Setting either to zero discards the
  // pixels.
  if (AWidth <= 0 || AHeight <= 0) {
    TakeHandle(nullptr);
    FWidth = std::max(AWidth, 0);
    FHeight = std::max(AHeight, 0);
    Changed();
    return;
  }
  WORD bits = BitsOf(Format);
  TDibInfo dib = MakeInfo(AWidth, AHeight, bits);
  if (bits <= 8) FillPalette(dib.Info(), 1 << bits);
  void* pixels = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bmp) throw EOutOfResources(L"Out of system resources");
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  // Existing pixels are copied unscaled from the top-left corner, so a smaller size crops the
  // image. GDI converts them to the new depth.
  if (FHandle) {
    // A bitmap can be selected into only one device context at a time, so the canvas must let go
    // before src can take it.
    if (FCanvas) FCanvas->Release();
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(src, FHandle);
    BitBlt(dc, 0, 0, AWidth, AHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, oldSrc);
    DeleteDC(src);
  } else {
    PatBlt(dc, 0, 0, AWidth, AHeight, WHITENESS);
  }
  // The new bitmap has to leave this temporary context before the canvas can select it.
  SelectObject(dc, old);
  DeleteDC(dc);
  TPixelFormat keep = Format;
  TakeHandle(bmp);
  // TakeHandle derived the format from the bit count, which would turn pf15bit into pf16bit and
  // pfDevice into pf32bit; this restores the requested one.
  FPixelFormat = keep;
  Changed();
}

// Takes ownership of Bitmap and frees the previous handle, reading size and format from the new
// one. It raises no OnChange; callers do that once their other fields are set.
void TBitmap::TakeHandle(void* Bitmap) {
  // Must come before DeleteObject, which fails for a bitmap still selected into a device context.
  if (FCanvas) FCanvas->Select(nullptr);
  if (FHandle) DeleteObject(static_cast<HBITMAP>(FHandle));
  FHandle = Bitmap;
  FWidth = FHeight = 0;
  if (FHandle) {
    DIBSECTION ds = {};
    int got = GetObjectW(FHandle, sizeof(ds), &ds);
    FWidth = ds.dsBm.bmWidth;
    FHeight = ds.dsBm.bmHeight;
    // A bitmap that is no DIB section yields only its BITMAP part, which is enough for the size,
    // and counts as pfDevice.
    FPixelFormat = got == sizeof(ds) ? FormatOf(ds.dsBm.bmBitsPixel) : pfDevice;
  }
  if (FCanvas) FCanvas->Select(FHandle);
}

// ---- TIcon

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(static_cast<HICON>(FHandle));
}

void TIcon::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TIcon*>(Source);
  if (!other && Source) {
    TGraphic::Assign(Source);
    return;
  }
  if (other != this) SetHandle(other ? other->FHandle : nullptr);
}

void TIcon::SetHandle(void* Value) {
  // Copied before the old icon is destroyed, so passing this icon's own handle works. The caller
  // keeps ownership of Value.
  HICON copy = Value ? CopyIcon(static_cast<HICON>(Value)) : nullptr;
  if (FHandle) DestroyIcon(static_cast<HICON>(FHandle));
  FHandle = copy;
  FWidth = FHeight = 0;
  ICONINFO info = {};
  if (copy && GetIconInfo(copy, &info)) {
    BITMAP bm = {};
    GetObjectW(info.hbmMask, sizeof(bm), &bm);
    FWidth = bm.bmWidth;
    // A monochrome icon has no colour bitmap; its mask holds the AND and XOR halves one above the
    // other. A 32 x 32 icon then has a mask 64 high, halved here to 32.
    FHeight = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    // GetIconInfo creates new bitmaps for the caller, so both must be deleted here or each call
    // would leak them.
    DeleteObject(info.hbmMask);
  }
  Changed();
}

void TIcon::Draw(void* DC, const TRect& Rect) {
  if (FHandle)
    DrawIconEx(static_cast<HDC>(DC), Rect.Left, Rect.Top, static_cast<HICON>(FHandle), Rect.Width(),
               Rect.Height(), 0, nullptr, DI_NORMAL);
}

// ---- TPicture

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    SetGraphic(picture->FGraphic.get());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

// The copy is complete before the old graphic is replaced, so an exception while copying leaves
// the picture unchanged. It has no handler of the picture yet, so filling it raises nothing and
// Replace reports the change once.
void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == FGraphic.get()) return;
  TOwned<TGraphic> copy;
  if (Value) {
    copy = Value->NewSameClass();
    copy->Assign(Value);
  }
  Replace(std::move(copy));
}

TBitmap* TPicture::Bitmap() { return ForceGraphic<TBitmap>(); }
TIcon* TPicture::Icon() { return ForceGraphic<TIcon>(); }

// Returns the current graphic if it already has the wanted class; otherwise its content is
// discarded for an empty one and OnChange is raised. The picture owns the result, which lasts
// until the next replacement.
template <class T>
T* TPicture::ForceGraphic() {
  if (auto* g = dynamic_cast<T*>(FGraphic.get())) return g;
  Replace(TOwned<TGraphic>(new T()));
  return static_cast<T*>(FGraphic.get());
}

// The single place where the graphic is exchanged: the move frees the old one, and the new one is
// hooked up so that later edits to it reach GraphicChanged.
void TPicture::Replace(TOwned<TGraphic> Value) {
  FGraphic = std::move(Value);
  if (FGraphic) FGraphic->SetOnChange(TNotifyEvent(this, &TPicture::GraphicChanged));
  FOnChange(this);
}

// Handlers receive the picture as sender, not the graphic inside it.
void TPicture::GraphicChanged(TObject*) { FOnChange(this); }

// ---- text

TSize TextExtent(TFont& Font, const String& Text, int WrapWidth) {
  HDC dc = GetDC(nullptr);
  TScopeExit release([dc] { ReleaseDC(nullptr, dc); });
  HGDIOBJ old = SelectObject(dc, Font.Handle());
  // Declared after the release guard and so run before it: the font is deselected while the device
  // context is still valid.
  TScopeExit deselect([dc, old] { SelectObject(dc, old); });
  RECT r{0, 0, WrapWidth > 0 ? WrapWidth : 0, 0};
  // DT_CALCRECT measures without drawing and adjusts the rectangle. As it starts at 0, 0, its
  // right and bottom edges are the size.
  DrawTextW(dc, Text.c_str(), -1, &r,
            DT_CALCRECT | DT_EXPANDTABS | (WrapWidth > 0 ? DT_WORDBREAK : 0u));
  return {static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

// ---- sounds

void MessageBeep(unsigned Type) {
  ::MessageBeep(Type);
  if (BeepListener()) BeepListener()(Type);
}

void SetMessageBeepListener(std::function<void(unsigned)> Listener) {
  // Replaces the previous listener; an empty function turns the notification off.
  BeepListener() = std::move(Listener);
}

}  // namespace kwlog::vcl
