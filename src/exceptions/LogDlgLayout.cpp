#include "src/exceptions/LogDlgLayout.h"

#include <algorithm>

namespace kwlog {

namespace {

using TLayout = TKwLDialogLayout;
using vcl::TRect;

// The stored gap between the mail and the web button; the close button keeps it too.
constexpr int ButtonGap = 5;
// The buttons of the row left of the close button, from left to right.
constexpr TKwLDialogPart RowButtons[] = {dpEmail, dpWeb, dpUpload};

TRect Moved(TRect R, int DX, int DY) {
  return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

TRect Grown(TRect R, vcl::TSize Needs) {
  R.Right = R.Left + std::max(R.Width(), Needs.Width);
  R.Bottom = R.Top + std::max(R.Height(), Needs.Height);
  return R;
}

void MoveAndGrow(const TLayout& In, TLayout& Out, TKwLDialogPart Part, int DX, int DY) {
  Out[Part].Bounds = Grown(Moved(In[Part].Bounds, DX, DY), In[Part].Needs);
}

// The header and the link below it; the panel keeps its margin under the link. Returns by
// how much the panel grew, which moves everything under it.
int FitHeaderPanel(const TLayout& In, TLayout& Out) {
  MoveAndGrow(In, Out, dpHeader, 0, 0);
  const int headerGrowth = Out[dpHeader].Bounds.Bottom - In[dpHeader].Bounds.Bottom;
  MoveAndGrow(In, Out, dpLink, 0, headerGrowth);
  const int linkMargin = In[dpHeaderPanel].Bounds.Bottom - In[dpLink].Bounds.Bottom;
  TRect& panel = Out[dpHeaderPanel].Bounds;
  panel.Bottom = std::max(panel.Bottom + headerGrowth, Out[dpLink].Bounds.Bottom + linkMargin);
  return panel.Bottom - In[dpHeaderPanel].Bounds.Bottom;
}

// The buttons move down by DY and share one height; a button moves right by as much as the
// right edge of the shown button before it moved (a wider mail button pushes the web button
// beside it, and both the "Send report" button). Returns by how much the row grew in height.
int FitButtonRow(const TLayout& In, TLayout& Out, int DY) {
  const int height = In[dpClose].Bounds.Height();
  int rowHeight = height;
  for (TKwLDialogPart p : {dpEmail, dpWeb, dpUpload, dpClose})
    if (In[p].Shown) rowHeight = std::max(rowHeight, In[p].Needs.Height);
  const int rowGrowth = rowHeight - height;
  for (TKwLDialogPart p : {dpEmail, dpWeb, dpUpload, dpClose}) {
    MoveAndGrow(In, Out, p, 0, DY);
    Out[p].Bounds.Bottom = Out[p].Bounds.Top + In[p].Bounds.Height() + rowGrowth;
  }
  for (size_t i = 1; i < std::size(RowButtons); ++i) {
    const TRect& stored = In[RowButtons[i]].Bounds;
    int push = 0;
    for (size_t before = 0; before < i; ++before) {
      const TKwLDialogPart p = RowButtons[before];
      if (In[p].Shown && stored.Left >= In[p].Bounds.Right)
        push = std::max(push, Out[p].Bounds.Right - In[p].Bounds.Right);
    }
    Out[RowButtons[i]].Bounds = Moved(Out[RowButtons[i]].Bounds, push, 0);
  }
  return rowGrowth;
}

// The width every shown part needs with its stored margin to the right edge, the close
// button after the others with the gap between buttons.
int NeededWidth(const TLayout& In, const TLayout& Out) {
  const TRect& client = In[dpClient].Bounds;
  const int headerMargin = client.Right - In[dpHeader].Bounds.Right;
  const int closeMargin = client.Right - In[dpClose].Bounds.Right;
  int width = client.Width();
  width = std::max(width, Out[dpHeader].Bounds.Right + headerMargin);
  width = std::max(width, Out[dpLink].Bounds.Right + headerMargin);
  width = std::max(width, In[dpReason].Bounds.Left + In[dpReason].Needs.Width + client.Right -
                              In[dpReason].Bounds.Right);
  int rowRight = 0;
  for (TKwLDialogPart p : RowButtons)
    if (In[p].Shown) rowRight = std::max(rowRight, Out[p].Bounds.Right + ButtonGap);
  width = std::max(width, rowRight + Out[dpClose].Bounds.Width() + closeMargin);
  if (In[dpScreenshot].Shown) width = std::max(width, Out[dpScreenshot].Bounds.Right + closeMargin);
  return width;
}

// The panel, the reason box with its message and the client area widen together; the close
// button keeps its place at the right edge.
void FitWidth(const TLayout& In, TLayout& Out) {
  const int width = NeededWidth(In, Out);
  const int growth = width - In[dpClient].Bounds.Width();
  for (TKwLDialogPart p : {dpHeaderPanel, dpReason, dpMessage, dpClient})
    Out[p].Bounds.Right += growth;
  TRect& close = Out[dpClose].Bounds;
  close =
      Moved(close, width - (In[dpClient].Bounds.Right - In[dpClose].Bounds.Right) - close.Right, 0);
}

}  // namespace

TKwLDialogLayout FitDialogLayout(const TKwLDialogLayout& Layout) {
  TLayout out = Layout;
  const int panelGrowth = FitHeaderPanel(Layout, out);
  out[dpReason].Bounds = Moved(Layout[dpReason].Bounds, 0, panelGrowth);
  const int rowGrowth = FitButtonRow(Layout, out, panelGrowth);
  MoveAndGrow(Layout, out, dpScreenshot, 0, panelGrowth + rowGrowth);
  FitWidth(Layout, out);
  int heightGrowth = panelGrowth + rowGrowth;
  if (Layout[dpScreenshot].Shown)
    heightGrowth += out[dpScreenshot].Bounds.Height() - Layout[dpScreenshot].Bounds.Height();
  out[dpClient].Bounds.Bottom += heightGrowth;
  return out;
}

}  // namespace kwlog
