#include "src/exceptions/LogDlg.h"

#include "src/exceptions/LogDlgLayout.h"
#include "src/exceptions/LogDlgOnScreen.h"

#include <algorithm>

#include "platform/classes/Published.h"
#include "platform/forms/Screen.h"

namespace kwlog {

void TfrmKwLogErrorDialog::Publish(vcl::TPublisher<TfrmKwLogErrorDialog>& p) {
  using T = TfrmKwLogErrorDialog;
  p.Field(L"btnClose", &T::btnClose);
  p.Field(L"btnEmail", &T::btnEmail);
  p.Field(L"cbAttachScreenshot", &T::cbAttachScreenshot);
  p.Field(L"btnGoWEB", &T::btnGoWEB);
  p.Field(L"pnlHeader", &T::pnlHeader);
  p.Field(L"imgError", &T::imgError);
  p.Field(L"lblHeader", &T::lblHeader);
  p.Field(L"lblProductSite", &T::lblProductSite);
  p.Field(L"gbExceptionReason", &T::gbExceptionReason);
  p.Field(L"lblErrorText", &T::lblErrorText);
  p.Method(L"btnGoWEBClick", &T::btnGoWEBClick);
  p.Method(L"btnEmailClick", &T::btnEmailClick);
}

TfrmKwLogErrorDialog::~TfrmKwLogErrorDialog() = default;

TfrmKwLogErrorDialog* ErrorDialogOnScreen() {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    auto* dialog = dynamic_cast<TfrmKwLogErrorDialog*>(vcl::Screen->Forms(i));
    if (dialog && dialog->Showing()) return dialog;
  }
  return nullptr;
}

void TfrmKwLogErrorDialog::btnGoWEBClick(vcl::TObject* Sender) { OnActivateWeb(Sender); }

void TfrmKwLogErrorDialog::btnEmailClick(vcl::TObject* Sender) {
  OnActivateEMail(Sender, cbAttachScreenshot->Checked() && cbAttachScreenshot->Visible());
}

namespace {

// Room around a push button's caption (its frame and focus rectangle) and beside a check
// box's caption (the box and the gap to the text).
constexpr vcl::TSize ButtonPadding{8, 3};
constexpr int CheckBoxGlyph = 13;
constexpr int CheckBoxTextGap = 6;
// A group box's caption starts this far from its frame's left corner.
constexpr int GroupCaptionIndent = 8;

vcl::TSize CaptionExtent(const vcl::TControl& Control) {
  return vcl::TextExtent(*Control.Font(), Control.Caption());
}

// A blank row under the last line keeps its descenders off the label's bottom edge.
vcl::TSize WrappedLabelNeeds(const vcl::TLabel& Label) {
  vcl::TSize text = vcl::TextExtent(*Label.Font(), Label.Caption(), Label.Width());
  return {text.Width, text.Height + 1};
}

vcl::TSize ButtonNeeds(const vcl::TControl& Button) {
  vcl::TSize text = CaptionExtent(Button);
  return {text.Width + 2 * ButtonPadding.Width, text.Height + 2 * ButtonPadding.Height};
}

vcl::TSize CheckBoxNeeds(const vcl::TControl& Box) {
  vcl::TSize text = CaptionExtent(Box);
  return {CheckBoxGlyph + CheckBoxTextGap + text.Width + 2,
          std::max(text.Height, CheckBoxGlyph) + 4};
}

TKwLDialogControl Part(const vcl::TControl& Control, vcl::TSize Needs) {
  return {Control.BoundsRect(), Control.Visible(), Needs};
}

void Place(vcl::TControl& Control, const vcl::TRect& R) {
  Control.SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

}  // namespace

void TfrmKwLogErrorDialog::FitToText() {
  TKwLDialogLayout layout;
  layout[dpHeader] = Part(*lblHeader, WrappedLabelNeeds(*lblHeader));
  layout[dpLink] = Part(*lblProductSite, CaptionExtent(*lblProductSite));
  layout[dpHeaderPanel] = Part(*pnlHeader, {});
  layout[dpReason] = Part(*gbExceptionReason,
                          {CaptionExtent(*gbExceptionReason).Width + 2 * GroupCaptionIndent, 0});
  layout[dpMessage] = Part(*lblErrorText, {});
  layout[dpEmail] = Part(*btnEmail, ButtonNeeds(*btnEmail));
  layout[dpWeb] = Part(*btnGoWEB, ButtonNeeds(*btnGoWEB));
  layout[dpClose] = Part(*btnClose, ButtonNeeds(*btnClose));
  layout[dpScreenshot] = Part(*cbAttachScreenshot, CheckBoxNeeds(*cbAttachScreenshot));
  layout[dpClient] = {{0, 0, ClientWidth(), ClientHeight()}, true, {}};
  const TKwLDialogLayout fitted = FitDialogLayout(layout);
  SetClientWidth(fitted[dpClient].Bounds.Width());
  SetClientHeight(fitted[dpClient].Bounds.Height());
  pnlHeader->SetHeight(fitted[dpHeaderPanel].Bounds.Height());
  Place(*lblHeader, fitted[dpHeader].Bounds);
  Place(*lblProductSite, fitted[dpLink].Bounds);
  Place(*gbExceptionReason, fitted[dpReason].Bounds);
  Place(*lblErrorText, fitted[dpMessage].Bounds);
  Place(*btnEmail, fitted[dpEmail].Bounds);
  Place(*btnGoWEB, fitted[dpWeb].Bounds);
  Place(*btnClose, fitted[dpClose].Bounds);
  Place(*cbAttachScreenshot, fitted[dpScreenshot].Bounds);
}

KW_REGISTER_CLASS(TfrmKwLogErrorDialog, vcl::TForm)

}  // namespace kwlog
