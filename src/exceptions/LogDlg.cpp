/*
 * Forwards the clicks of the crash dialog to its event members and fits the dialog to its texts.
 * The handlers only pass on the sender and, for mail and upload, the state of the screenshot box.
 * Fitting runs in three steps: the current bounds, visibility and text needs of the controls are
 * gathered into a layout table, FitDialogLayout computes new bounds from it, and these are written
 * back to the form. It reads captions and fonts from the live controls, so these must be loaded
 * and filled in first.
 */
#include "src/exceptions/LogDlg.h"

#include "src/exceptions/LogDlgLayout.h"
#include "src/exceptions/LogDlgOnScreen.h"

#include <algorithm>

#include "platform/classes/Published.h"
#include "platform/forms/Screen.h"

namespace kwlog {

// Ties each member to the name by which the stored form refers to it. Renaming a control or
// handler means changing the string and the stored form together.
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
  p.Field(L"btnSendReport", &T::btnSendReport);
  p.Method(L"btnGoWEBClick", &T::btnGoWEBClick);
  p.Method(L"btnEmailClick", &T::btnEmailClick);
  p.Method(L"btnSendReportClick", &T::btnSendReportClick);
}

TfrmKwLogErrorDialog::~TfrmKwLogErrorDialog() = default;

// Returns the first dialog in the screen's form list that is showing, or null. One that exists but
// is hidden is passed over, and the cast yields null for forms of other classes.
TfrmKwLogErrorDialog* ErrorDialogOnScreen() {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    auto* dialog = dynamic_cast<TfrmKwLogErrorDialog*>(vcl::Screen->Forms(i));
    if (dialog && dialog->Showing()) return dialog;
  }
  return nullptr;
}

// Sender is passed through unchanged, so the receiver can tell which control was clicked.
void TfrmKwLogErrorDialog::btnGoWEBClick(vcl::TObject* Sender) { OnActivateWeb(Sender); }

void TfrmKwLogErrorDialog::btnEmailClick(vcl::TObject* Sender) {
  OnActivateEMail(Sender, cbAttachScreenshot->Checked() && cbAttachScreenshot->Visible());
}

void TfrmKwLogErrorDialog::btnSendReportClick(vcl::TObject* Sender) {
  OnActivateUpload(Sender, cbAttachScreenshot->Checked() && cbAttachScreenshot->Visible());
}

namespace {

// Room around a push button's caption (its frame and focus rectangle) and beside a check
// box's caption (the box and the gap to the text).
constexpr vcl::TSize ButtonPadding{8, 3};
constexpr int CheckBoxGlyph = 13;
constexpr int CheckBoxTextGap = 6;
// Room of a check box's focus rectangle around its caption, in all.
constexpr vcl::TSize CheckBoxFocusRoom{2, 4};
// A group box's caption starts this far from its frame's left corner.
constexpr int GroupCaptionIndent = 8;

vcl::TSize CaptionExtent(const vcl::TControl& Control) {
  return vcl::TextExtent(*Control.Font(), Control.Caption());
}

// A blank row under the last line keeps its descenders off the label's bottom edge.
vcl::TSize WrappedLabelNeeds(const vcl::TLabel& Label) {
  // Passing the label's present width makes long text wrap, so extra text adds height.
  vcl::TSize text = vcl::TextExtent(*Label.Font(), Label.Caption(), Label.Width());
  return {text.Width, text.Height + 1};
}

vcl::TSize ButtonNeeds(const vcl::TControl& Button) {
  vcl::TSize text = CaptionExtent(Button);
  // Padding counts on both sides: a caption of 60 by 13 needs 76 by 19.
  return {text.Width + 2 * ButtonPadding.Width, text.Height + 2 * ButtonPadding.Height};
}

vcl::TSize CheckBoxNeeds(const vcl::TControl& Box) {
  vcl::TSize text = CaptionExtent(Box);
  // The taller of glyph and text sets the height: a caption of 100 by 11 needs 121 by 17.
  return {CheckBoxGlyph + CheckBoxTextGap + text.Width + CheckBoxFocusRoom.Width,
          std::max(text.Height, CheckBoxGlyph) + CheckBoxFocusRoom.Height};
}

// The visibility flag lets the layout leave hidden buttons out of the row's height and width.
TKwLDialogControl Part(const vcl::TControl& Control, vcl::TSize Needs) {
  return {Control.BoundsRect(), Control.Visible(), Needs};
}

void Place(vcl::TControl& Control, const vcl::TRect& R) {
  Control.SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

// The dialog as it stands, with what each text needs in its control's font.
TKwLDialogLayout MeasuredLayout(const TfrmKwLogErrorDialog& D) {
  TKwLDialogLayout layout;
  layout[dpHeader] = Part(*D.lblHeader, WrappedLabelNeeds(*D.lblHeader));
  layout[dpLink] = Part(*D.lblProductSite, CaptionExtent(*D.lblProductSite));
  layout[dpHeaderPanel] = Part(*D.pnlHeader, {});
  layout[dpReason] = Part(*D.gbExceptionReason,
                          {CaptionExtent(*D.gbExceptionReason).Width + 2 * GroupCaptionIndent, 0});
  // The message sets no size of its own; it widens along with the reason box.
  layout[dpMessage] = Part(*D.lblErrorText, {});
  layout[dpEmail] = Part(*D.btnEmail, ButtonNeeds(*D.btnEmail));
  layout[dpWeb] = Part(*D.btnGoWEB, ButtonNeeds(*D.btnGoWEB));
  layout[dpUpload] = Part(*D.btnSendReport, ButtonNeeds(*D.btnSendReport));
  layout[dpClose] = Part(*D.btnClose, ButtonNeeds(*D.btnClose));
  layout[dpScreenshot] = Part(*D.cbAttachScreenshot, CheckBoxNeeds(*D.cbAttachScreenshot));
  // Starting at 0, 0 makes Right and Bottom equal the client width and height.
  layout[dpClient] = {{0, 0, D.ClientWidth(), D.ClientHeight()}, true, {}};
  return layout;
}

void ApplyLayout(TfrmKwLogErrorDialog& D, const TKwLDialogLayout& Layout) {
  // The form is resized before the controls are placed, so their final bounds hold whatever the
  // resize does to them.
  D.SetClientWidth(Layout[dpClient].Bounds.Width());
  D.SetClientHeight(Layout[dpClient].Bounds.Height());
  // Only the height is taken from the layout here, not the panel's position or width.
  D.pnlHeader->SetHeight(Layout[dpHeaderPanel].Bounds.Height());
  Place(*D.lblHeader, Layout[dpHeader].Bounds);
  Place(*D.lblProductSite, Layout[dpLink].Bounds);
  Place(*D.gbExceptionReason, Layout[dpReason].Bounds);
  Place(*D.lblErrorText, Layout[dpMessage].Bounds);
  Place(*D.btnEmail, Layout[dpEmail].Bounds);
  Place(*D.btnGoWEB, Layout[dpWeb].Bounds);
  Place(*D.btnSendReport, Layout[dpUpload].Bounds);
  Place(*D.btnClose, Layout[dpClose].Bounds);
  Place(*D.cbAttachScreenshot, Layout[dpScreenshot].Bounds);
}

}  // namespace

// The layout only grows sizes, so a later call with shorter texts does not shrink the dialog
// again.
void TfrmKwLogErrorDialog::FitToText() {
  ApplyLayout(*this, FitDialogLayout(MeasuredLayout(*this)));
}

KW_REGISTER_CLASS(TfrmKwLogErrorDialog, vcl::TForm)

}  // namespace kwlog
