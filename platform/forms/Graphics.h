// Colours, fonts and images: bitmaps, icons and the picture that holds either.
#pragma once

#include <cstdint>

#include "platform/classes/Component.h"
#include "platform/forms/Messages.h"

namespace kwlog::vcl {

template <class T>
class TPublisher;

/// An RGB value (0x00BBGGRR) or, with the top byte 0xFF, a system colour index.
using TColor = std::int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

/// The RGB value of a colour, system colours resolved through the current scheme.
std::uint32_t ColorToRGB(TColor Color);
/// Colour name as form files store it ("clBtnFace"); false for colours without a name.
bool ColorToIdent(TColor Color, String& Ident);
bool IdentToColor(const String& Ident, TColor& Color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
using TFontCharset = std::uint8_t;

/// A logical font. Any change raises OnChange; Handle is the matching GDI font.
class TFont : public TPersistent {
  KW_CLASS(TFont)
 public:
  static void Publish(TPublisher<TFont>& p);
  TFont() = default;
  ~TFont() override;

  void Assign(TPersistent* Source) override;
  const String& Name() const { return FName; }
  void SetName(const String& Value);
  /// Character height in pixels; negative as in a LOGFONT (the usual stored form).
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  /// Size in points at the screen's resolution.
  int Size() const;
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  /// The GDI font (HFONT), made on first use and remade after a change.
  void* Handle();
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  void Changed();
  void ReleaseHandle();

  String FName = L"MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = 1;
  void* FHandle = nullptr;
  TNotifyEvent FOnChange;
};

/// Base of the images a picture holds.
class TGraphic : public TPersistent {
  KW_CLASS(TGraphic)
 public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  /// Draws the image into a device context (HDC), scaled to Rect.
  virtual void Draw(void* DC, const TRect& Rect) = 0;
  /// A new, empty image of the same class.
  virtual TOwned<TGraphic> NewSameClass() const = 0;
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void Changed();

 private:
  bool FTransparent = false;
  TNotifyEvent FOnChange;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

/// Drawing surface of a bitmap: a memory device context with the bitmap selected.
class TCanvas : public TObject {
  KW_CLASS(TCanvas)
 public:
  ~TCanvas() override;
  /// The device context (HDC) for GDI calls such as BitBlt.
  void* Handle();
  TColor Pixel(int X, int Y);
  void SetPixel(int X, int Y, TColor Color);

 private:
  friend class TBitmap;
  void Select(void* Bitmap);
  void Release();
  void* FDC = nullptr;
  void* FBitmap = nullptr;
  void* FOldBitmap = nullptr;
};

/// A device-independent bitmap (DIB section) with a pixel format of its own.
class TBitmap : public TGraphic {
  KW_CLASS(TBitmap)
 public:
  TBitmap() = default;
  ~TBitmap() override;

  void Assign(TPersistent* Source) override;
  bool Empty() const override;
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetSize(int AWidth, int AHeight);
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  /// The GDI bitmap (HBITMAP); null while empty.
  void* Handle() const { return FHandle; }
  /// Takes over an HBITMAP (freed with this bitmap).
  void SetHandle(void* Value);
  TCanvas* Canvas();
  /// Loads a bitmap resource (RT_BITMAP) of a module (HINSTANCE; null for the executable);
  /// raises EResNotFound when the module has none of that name.
  void LoadFromResourceName(void* Instance, const String& ResName);
  /// Writes a Windows bitmap (BMP) file in the bitmap's own pixel format.
  void SaveToFile(const String& FileName);
  void LoadFromFile(const String& FileName);
  /// The colour drawn as see-through when Transparent; by default the bottom-left pixel.
  TColor TransparentColor();
  void SetTransparentColor(TColor Value);
  void Draw(void* DC, const TRect& Rect) override;
  TOwned<TGraphic> NewSameClass() const override { return TOwned<TGraphic>(new TBitmap()); }

 private:
  void Recreate(int AWidth, int AHeight, TPixelFormat Format);
  void TakeHandle(void* Bitmap);

  void* FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  TColor FTransparentColor = clDefault;
  TOwned<TCanvas> FCanvas;
};

/// An icon (HICON), owned by the object.
class TIcon : public TGraphic {
  KW_CLASS(TIcon)
 public:
  TIcon() = default;
  ~TIcon() override;

  void Assign(TPersistent* Source) override;
  bool Empty() const override { return FHandle == nullptr; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void* Handle() const { return FHandle; }
  /// Takes a copy of an HICON (shared system icons from LoadIconW included).
  void SetHandle(void* Value);
  void Draw(void* DC, const TRect& Rect) override;
  TOwned<TGraphic> NewSameClass() const override { return TOwned<TGraphic>(new TIcon()); }

 private:
  void* FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};

/// Holds one graphic of any class; Bitmap and Icon switch it to that class on demand.
class TPicture : public TPersistent {
  KW_CLASS(TPicture)
 public:
  TPicture() = default;

  /// Copies a picture or graphic; null clears the picture.
  void Assign(TPersistent* Source) override;
  TGraphic* Graphic() const { return FGraphic.get(); }
  /// Stores a copy of Value (null clears).
  void SetGraphic(TGraphic* Value);
  /// The graphic as a bitmap; replaces any other graphic by a new empty bitmap.
  TBitmap* Bitmap();
  TIcon* Icon();
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  template <class T>
  T* ForceGraphic();
  void Replace(TOwned<TGraphic> Value);
  void GraphicChanged(TObject* Sender);

  TOwned<TGraphic> FGraphic;
  TNotifyEvent FOnChange;
};

/// The size Text takes when drawn in Font: a line per line break, or with WrapWidth above 0
/// broken at blanks into lines of at most that width (a longer word stays whole and widens
/// the result). An '&' marks an accelerator, as in captions, and takes no room.
TSize TextExtent(TFont& Font, const String& Text, int WrapWidth = 0);

/// Plays a system sound (MB_ICONERROR = 0x10, ...) asynchronously.
void MessageBeep(unsigned Type);
/// Test aid: is called with the type of every MessageBeep after the sound was started.
void SetMessageBeepListener(std::function<void(unsigned)> Listener);

}  // namespace kwlog::vcl
