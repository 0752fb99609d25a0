// What the markers show on screen: a screenshot of a form with two failed checks, saved
// beside the test output, holds the KWL_FAILED glyph at each marker over the form colour.
#include <windows.h>

#include "tests/checks/ChecksFixture.h"
#include "tests/support/driver/Driver.h"

namespace {

using namespace kwlog;
using namespace kwlog::vcl;

class MarkerScreenshotTest : public kwtest::ChecksTest {
 protected:
  // Pixels of the 16 by 16 marker at (left, top) of the shot that differ from the glyph
  // (its fuchsia pixels must show the form's colour); counts the glyph's own pixels too.
  int Mismatches(TBitmap* shot, int left, int top, int& glyphPixels) {
    TBitmap* glyph = Processor->DefaultPicture()->Bitmap();
    TColor back = static_cast<TColor>(ColorToRGB(Form->Color()));
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        TColor want = glyph->Canvas()->Pixel(x, y);
        if (want == clFuchsia)
          want = back;
        else
          ++glyphPixels;
        if (shot->Canvas()->Pixel(left + x, top + y) != want) ++wrong;
      }
    }
    return wrong;
  }
};

TEST_F(MarkerScreenshotTest, ScreenshotShowsTheFailedGlyphAtBothMarkers) {
  ShowForm();
  TKwLCheckProviderEdit* name = AddProvider<TKwLCheckProviderEdit>(Name);
  TKwLCheckProviderCheckbox* terms = AddProvider<TKwLCheckProviderCheckbox>(Terms);
  ASSERT_FALSE(Processor->Execute());
  kwtest::Pump();

  const wchar_t* file = L"check-markers.bmp";
  ASSERT_TRUE(kwtest::SaveScreenshot(Form->Handle(), file));
  TOwned<TBitmap> shot(new TBitmap());
  shot->LoadFromFile(file);
  RECT window;
  GetWindowRect(static_cast<HWND>(Form->Handle()), &window);
  for (TKwLCheckProvider* p :
       {static_cast<TKwLCheckProvider*>(name), static_cast<TKwLCheckProvider*>(terms)}) {
    SCOPED_TRACE(p->ClassName());
    RECT marker;
    GetWindowRect(static_cast<HWND>(p->LinkedImage()->WindowHandle()), &marker);
    int glyphPixels = 0;
    EXPECT_EQ(
        Mismatches(shot.get(), marker.left - window.left, marker.top - window.top, glyphPixels), 0);
    EXPECT_GT(glyphPixels, 100) << "the glyph fills most of the marker";
  }
}

}  // namespace
