// Bitmaps, icons, pictures, colours, beeps and message dialogs.
#include <windows.h>

#include "platform/forms/BmpFile.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Graphics.h"
#include "tests/platform/forms/FormsFixture.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog::vcl;
using kwtest::FormsTest;

TEST_F(FormsTest, BitmapFromResourceKeepsItsFormatThroughSaveAndLoad) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  bitmap.LoadFromResourceName(GetModuleHandleW(nullptr), L"KW_TEST_MARKER");
  EXPECT_FALSE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_EQ(bitmap.Height(), 16);
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap.TransparentColor(), clFuchsia) << "bottom-left pixel by default";
  EXPECT_EQ(bitmap.Canvas()->Pixel(3, 3), clRed);
  // An explicit colour replaces the one taken from the corner pixel. It does not repaint anything:
  // after the reload, pixel (1, 0) is still fuchsia.
  bitmap.SetTransparentColor(clRed);
  EXPECT_EQ(bitmap.TransparentColor(), clRed);

  std::wstring path = kwtest::ScratchDir(L"bmp") + L"marker.bmp";
  bitmap.SaveToFile(path);
  std::string bytes = kwtest::ReadFileBytes(path);
  // Guarantees that both headers are there before the bit depth is read at offset 28.
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(bytes.data() + 28), 8);
  TBitmap loaded;
  loaded.LoadFromFile(path);
  EXPECT_EQ(loaded.PixelFormat(), pf8bit);
  EXPECT_EQ(loaded.Canvas()->Pixel(1, 0), clFuchsia);
  EXPECT_EQ(loaded.Canvas()->Pixel(12, 12), clRed);
  // A resource that does not exist raises instead of leaving an empty bitmap.
  EXPECT_THROW(bitmap.LoadFromResourceName(nullptr, L"NO_SUCH_BITMAP"), EResNotFound);
}

TEST_F(FormsTest, NewBitmapsHaveTheirSizeFormatAndHandle) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(20, 10);
  EXPECT_NE(bitmap.Handle(), nullptr);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  HDC dc = static_cast<HDC>(bitmap.Canvas()->Handle());
  // Draws with plain GDI through the canvas handle, then reads the last pixel, (19, 9), back
  // through the canvas to show that both work on the same bitmap.
  EXPECT_TRUE(PatBlt(dc, 0, 0, 20, 10, BLACKNESS));
  EXPECT_EQ(bitmap.Canvas()->Pixel(19, 9), clBlack);
  TBitmap copy;
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.Width(), 20);
  // Assign must give the copy a GDI handle of its own, so that neither object depends on the
  // lifetime of the other.
  EXPECT_NE(copy.Handle(), bitmap.Handle());
  EXPECT_THROW(TBitmap().SaveToFile(kwtest::ScratchDir(L"bmp") + L"empty.bmp"),
               EInvalidGraphicOperation);
}

// The second argument is the offset of the pixels within the 40 bytes. The file header adds 14
// bytes, giving 54. Offset 40, right at the end, is still accepted, while 41 lies beyond the data
// and raises.
TEST(BmpFile, PixelsMustStartInsideTheBitmap) {
  const std::string dib(40, '\0');
  EXPECT_EQ(BmpFileBytes(dib, 40).size(), 54U);
  EXPECT_THROW(BmpFileBytes(dib, 41), EInvalidGraphicOperation);
}

TEST_F(FormsTest, IconsAndPictures) {
  TIcon icon;
  icon.SetHandle(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_ERROR)));
  EXPECT_FALSE(icon.Empty());
  EXPECT_EQ(icon.Width(), GetSystemMetrics(SM_CXICON));
  TPicture picture;
  picture.Assign(&icon);
  ASSERT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
  EXPECT_NE(picture.Icon()->Handle(), icon.Handle()) << "a copy";
  // This check has to follow those on the icon, because the call itself throws the icon away and
  // puts an empty bitmap in its place.
  EXPECT_TRUE(picture.Bitmap()->Empty()) << "asking for the bitmap replaces the icon";
  TPicture other;
  other.Bitmap()->SetSize(4, 4);
  // Assigning a picture takes over the graphic it holds, and assigning null clears it. An object
  // that is no graphic, such as a font, raises.
  picture.Assign(&other);
  EXPECT_EQ(picture.Width(), 4);
  picture.Assign(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  TFont font;
  EXPECT_THROW(picture.Assign(&font), EConvertError);
}

TEST_F(FormsTest, ColoursResolveAndKeepTheirNames) {
  EXPECT_EQ(ColorToRGB(clFuchsia), 0xFF00FFu);
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clHighlightText), GetSysColor(COLOR_HIGHLIGHTTEXT));
  // Takes each colour to its name and back, covering fixed colours as well as system colours,
  // which have to keep their identity instead of turning into the current RGB value.
  for (TColor c : {clBlue, clWindowText, clHighlightText, clBtnFace, clWindow, clActiveCaption}) {
    String name;
    ASSERT_TRUE(ColorToIdent(c, name));
    TColor back = 0;
    ASSERT_TRUE(IdentToColor(name, back));
    EXPECT_EQ(back, c) << name;
  }
  String none;
  // A colour without a name is reported by the return value, not by an exception.
  EXPECT_FALSE(ColorToIdent(0x123456, none));
}

TEST_F(FormsTest, MessageBeepReportsTheSound) {
  std::vector<unsigned> beeps;
  // The listener captures a local vector by reference, so it must be removed before the test ends.
  SetMessageBeepListener([&](unsigned type) { beeps.push_back(type); });
  // Qualified because windows.h declares a global function of the same name.
  kwlog::vcl::MessageBeep(0x10);
  SetMessageBeepListener(nullptr);
  EXPECT_EQ(beeps, std::vector<unsigned>{0x10});
}

TEST_F(FormsTest, MessageDlgIsModalAndReturnsThePressedButton) {
  struct TCase {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    const wchar_t* Caption;
    const wchar_t* Press;
    int Expected;
  };
  const TCase cases[] = {
      {mtError, {mbOK}, L"Error", L"OK", mrOk},
      {mtConfirmation, {mbYes, mbNo}, L"Confirm", L"No", mrNo},
      {mtWarning, {mbOK, mbCancel}, L"Warning", L"Cancel", mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    // #32770 is the window class of standard Windows dialogs. The answer is prepared first because
    // MessageDlg blocks until a button is pressed.
    kwtest::ModalAnswer answer(L"#32770", c.Caption, kwtest::PressButton(c.Press));
    EXPECT_EQ(MessageDlg(L"Mail could not be sent", c.Type, c.Buttons, 0), c.Expected);
    ASSERT_TRUE(answer.Answered());
    auto texts = answer.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Mail could not be sent"), texts.end());
  }
  // Yes together with OK is a set of buttons the dialog does not offer, so the call raises before
  // anything is shown.
  EXPECT_THROW(MessageDlg(L"x", mtError, {mbYes, mbOK}, 0), EInvalidOperation);
}

}  // namespace
