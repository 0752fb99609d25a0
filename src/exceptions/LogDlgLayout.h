// Internal, not part of the installed interface: where the error dialog puts the controls
// that show text, once their texts are known. Pure, so that every rule is tested on
// rectangles alone; LogDlg.cpp measures the texts and applies the result.
#pragma once

#include <array>

#include "platform/forms/Messages.h"

namespace kwlog {

/// The parts of the error dialog that the fit moves or sizes, the client area last.
enum TKwLDialogPart {
  dpHeader,
  dpLink,
  dpHeaderPanel,
  dpReason,
  dpMessage,
  dpEmail,
  dpWeb,
  dpUpload,
  dpClose,
  dpScreenshot,
  dpClient
};
inline constexpr int KwLDialogPartCount = dpClient + 1;

/// One part: its bounds in its parent's client coordinates (the message's in the reason
/// box, the client area's at 0, 0), whether it is shown, and the smallest size that shows
/// its text whole (0 where it sets no bound).
struct TKwLDialogControl {
  vcl::TRect Bounds;
  bool Shown = true;
  vcl::TSize Needs;
};

using TKwLDialogLayout = std::array<TKwLDialogControl, KwLDialogPartCount>;

/// Grows each part to what its text needs and moves what lies below or to the right of a
/// grown part by as much, the dialog growing with them; a part whose text fits keeps its
/// bounds. Nothing shrinks, so a second fit changes nothing.
TKwLDialogLayout FitDialogLayout(const TKwLDialogLayout& Layout);

}  // namespace kwlog
