/*
 * Draws panels and pictures with GDI. Property setters store a value and invalidate the window,
 * and the next paint reads the fields afresh. In TImage, a change of the picture and a change of
 * AutoSize both run through PictureChanged, which adjusts the graphic and the control's size
 * before the repaint.
 */
#include <windows.h>

#include "platform/forms/ExtCtrls.h"

namespace kwlog::vcl {

namespace {

UINT EdgeOf(TBevelCut Cut) {
  switch (Cut) {
    case bvLowered:
      return BDR_SUNKENOUTER;
    case bvRaised:
      return BDR_RAISEDINNER;
    default:
      return 0;
  }
}

}  // namespace

// ---- TPanel

void TPanel::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  Invalidate();
}

void TPanel::SetBevelWidth(int Value) {
  FBevelWidth = Value;
  Invalidate();
}

void TPanel::SetBorderStyle(TBorderStyle Value) {
  // The border is a window style set in CreateParams, so a change needs a new window; the test
  // spares that work when nothing changes.
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TPanel::SetText(const String& Value) {
  TWinControl::SetText(Value);
  Invalidate();
}

void TPanel::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.Style |= WS_BORDER;
}

void TPanel::WndProc(TMessage& Message) {
  HWND wnd = static_cast<HWND>(WindowHandle());
  switch (Message.Msg) {
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      Paint(dc);
      EndPaint(wnd, &ps);
      return;
    }
    case WM_SIZE:
      Invalidate();
      break;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

void TPanel::Paint(void* DC) {
  HDC dc = static_cast<HDC>(DC);
  RECT r;
  GetClientRect(static_cast<HWND>(WindowHandle()), &r);
  FillRect(dc, &r, static_cast<HBRUSH>(BackgroundBrush()));
  for (TBevelCut cut : {FBevelOuter, FBevelInner}) {
    if (UINT edge = EdgeOf(cut)) {
      // BF_ADJUST shrinks r after each edge, so edges nest inwards: with a width of 2 and both
      // bevels visible, four edges are drawn and the caption is laid out in what remains.
      for (int i = 0; i < FBevelWidth; ++i) DrawEdge(dc, &r, edge, BF_RECT | BF_ADJUST);
    }
  }
  if (Text().empty()) return;
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  UINT align = FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : 0;
  DrawTextW(dc, Text().c_str(), -1, &r, align | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
}

// ---- TImage

void TImage::Create(TComponent* AOwner) {
  TGraphicControl::Create(AOwner);
  SetBounds(0, 0, 105, 105);
  FPicture.reset(new TPicture());
  FPicture->SetOnChange(TNotifyEvent(this, &TImage::PictureChanged));
}

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  PictureChanged(nullptr);
}

void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  if (TGraphic* g = FPicture->Graphic()) g->SetTransparent(Value);
  Invalidate();
}

void TImage::PictureChanged(TObject*) {
  TGraphic* g = FPicture->Graphic();
  // A newly loaded graphic does not know the control's setting, so it is passed on here.
  if (g && FTransparent && !g->Transparent()) g->SetTransparent(true);
  if (FAutoSize && g && !g->Empty()) SetBounds(Left(), Top(), g->Width(), g->Height());
  Invalidate();
}

TRect TImage::DestRect() const {
  int w = FPicture->Width(), h = FPicture->Height();
  if (FStretch) return {0, 0, Width(), Height()};
  // A 32 pixel wide picture in a 105 pixel control starts at (105 - 32) / 2 = 36. A picture wider
  // than the control gets a negative start and is cut off on both sides.
  int x = FCenter ? (Width() - w) / 2 : 0;
  int y = FCenter ? (Height() - h) / 2 : 0;
  return {x, y, x + w, y + h};
}

void TImage::Paint(void* DC) {
  HDC dc = static_cast<HDC>(DC);
  RECT r;
  GetClientRect(static_cast<HWND>(WindowHandle()), &r);
  // The parent's colour makes the area around the picture blend in with what surrounds the
  // control.
  TColor back = Parent() ? Parent()->Color() : Color();
  HBRUSH brush = CreateSolidBrush(ColorToRGB(back));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  if (TGraphic* g = FPicture->Graphic(); g && !g->Empty()) g->Draw(DC, DestRect());
}

}  // namespace kwlog::vcl
