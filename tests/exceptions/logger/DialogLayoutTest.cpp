// The error dialog's fit to its texts, on the stored layout's rectangles: one named case per
// rule, each giving the texts' needs and the bounds that must change (all others keep theirs).
#include <gtest/gtest.h>

#include <map>

#include "src/exceptions/LogDlgLayout.h"

namespace kwlog {
namespace {

using vcl::TRect;

// The stored form as the exception logger leaves it with its default options: both buttons
// and the check box shown, the client area enlarged for the check box, "Send report" hidden
// for want of an upload address.
TKwLDialogLayout StoredLayout() {
  TKwLDialogLayout l;
  // Rectangles are left, top, right, bottom, so the header is 425 wide and 70 high. The texts'
  // needs in the cases are sizes, compared with these widths and heights.
  l[dpHeader] = {{56, 3, 481, 73}};
  l[dpLink] = {{56, 80, 214, 93}};
  l[dpHeaderPanel] = {{0, 0, 492, 100}};
  l[dpReason] = {{9, 104, 482, 177}};
  // These bounds count from the corner of the reason box, not of the dialog. A taller header
  // therefore moves the box from 104 to 113 and leaves this rectangle as it is, while a wider box
  // widens it by the same amount.
  l[dpMessage] = {{7, 17, 467, 67}};
  l[dpEmail] = {{8, 180, 133, 205}};
  l[dpWeb] = {{138, 180, 263, 205}};
  // Hidden, yet it keeps bounds: the fit still shifts and sizes it behind the web button, but it
  // must not push the close button or widen the dialog until it is shown.
  l[dpUpload] = {{268, 180, 393, 205}, false};
  // The right edge at 483 leaves 9 to the client edge at 492, the gap that the close button keeps
  // when the dialog widens.
  l[dpClose] = {{408, 180, 483, 205}};
  // The top is 210, 5 under the button row's bottom at 205, and the bottom leaves 5 to the
  // client's 232. Both gaps are kept when the row or the box gets taller.
  l[dpScreenshot] = {{8, 232 - 22, 258, 227}};
  l[dpClient] = {{0, 0, 492, 232}};
  return l;
}

// Indexed by the numeric value of the part, so the order has to follow TKwLDialogPart. A part
// added there needs its name here at the same place, or failures are reported under the wrong
// name.
const char* const PartNames[] = {"header", "link",   "panel", "reason",     "message", "email",
                                 "web",    "upload", "close", "screenshot", "client"};

// Parts missing from needs and shown keep what StoredLayout gave them. Parts missing from moved
// are still checked, against their input bounds, so an unwanted side effect of a rule fails the
// case too.
struct FitCase {
  const char* name;
  std::map<TKwLDialogPart, vcl::TSize> needs;
  std::map<TKwLDialogPart, bool> shown;
  std::map<TKwLDialogPart, TRect> moved;  // every other part keeps its stored bounds
};

// Applies the case's needs and visibility to a fresh stored layout, fits it once and compares the
// bounds of every part, shown or hidden.
void ExpectFit(const FitCase& c) {
  SCOPED_TRACE(c.name);
  TKwLDialogLayout in = StoredLayout();
  for (auto [part, needs] : c.needs) in[part].Needs = needs;
  for (auto [part, shown] : c.shown) in[part].Shown = shown;
  const TKwLDialogLayout out = FitDialogLayout(in);
  for (int p = 0; p < KwLDialogPartCount; ++p) {
    const auto part = static_cast<TKwLDialogPart>(p);
    const TRect want = c.moved.count(part) ? c.moved.at(part) : in[part].Bounds;
    const TRect got = out[part].Bounds;
    EXPECT_TRUE(got.Left == want.Left && got.Top == want.Top && got.Right == want.Right &&
                got.Bottom == want.Bottom)
        << PartNames[p] << ": got " << got.Left << "," << got.Top << "," << got.Right << ","
        << got.Bottom << " want " << want.Left << "," << want.Top << "," << want.Right << ","
        << want.Bottom;
  }
  // Fits the result again. The fit has to measure from the bounds it is given and not add its
  // growth a second time, since the dialog can be fitted more than once, as the test with the
  // larger font does.
  EXPECT_EQ(FitDialogLayout(out)[dpClient].Bounds.Bottom, out[dpClient].Bounds.Bottom)
      << "a second fit changes nothing";
}

// Widths, traced with both numbers: a mail button needing 140 ends at 8 + 140 = 148, the web
// button starts 5 later at 153 and ends at 278, and "Send report" takes 283 to 408. When that last
// one is shown, the close button must start at 413 and ends at 488, so with its margin of 9 the
// client becomes 497 wide. The reason box and the message widen by the same 5.
TEST(ErrorDialogLayout, EachRuleOfTheFit) {
  // Heights, traced: a header needing 79 ends at 3 + 79 = 82 instead of 73, so the link, the
  // panel's bottom, the reason box, the button row, the check box and the client's bottom all go
  // down by 9. A caption 30 high in the row makes its shown and hidden buttons end at 210, and the
  // check box follows at 215. Needs below the stored size shrink nothing: the close button needs
  // 20 by 19 and stays 75 by 25.
  const FitCase cases[] = {
      {"texts that fit keep the stored layout",
       {{dpHeader, {420, 70}},
        {dpEmail, {125, 25}},
        {dpClose, {20, 19}},
        {dpScreenshot, {200, 17}}},
       {},
       {}},
      {"a taller header moves everything under it down and the dialog grows",
       {{dpHeader, {425, 79}}},
       {},
       {{dpHeader, {56, 3, 481, 82}},
        {dpLink, {56, 89, 214, 102}},
        {dpHeaderPanel, {0, 0, 492, 109}},
        {dpReason, {9, 113, 482, 186}},
        {dpEmail, {8, 189, 133, 214}},
        {dpWeb, {138, 189, 263, 214}},
        {dpUpload, {268, 189, 393, 214}},
        {dpClose, {408, 189, 483, 214}},
        {dpScreenshot, {8, 219, 258, 236}},
        {dpClient, {0, 0, 492, 241}}}},
      {"a taller link grows the panel, keeping the margin under it",
       {{dpLink, {158, 20}}},
       {},
       {{dpLink, {56, 80, 214, 100}},
        {dpHeaderPanel, {0, 0, 492, 107}},
        {dpReason, {9, 111, 482, 184}},
        {dpEmail, {8, 187, 133, 212}},
        {dpWeb, {138, 187, 263, 212}},
        {dpUpload, {268, 187, 393, 212}},
        {dpClose, {408, 187, 483, 212}},
        {dpScreenshot, {8, 217, 258, 234}},
        {dpClient, {0, 0, 492, 239}}}},
      {"a wider mail button pushes the web button beside it",
       {{dpEmail, {140, 20}}},
       {},
       {{dpEmail, {8, 180, 148, 205}},
        {dpWeb, {153, 180, 278, 205}},
        {dpUpload, {283, 180, 408, 205}}}},
      {"a wider mail button pushes the web and the Send report buttons, and the dialog widens",
       {{dpEmail, {140, 20}}},
       {{dpUpload, true}},
       {{dpEmail, {8, 180, 148, 205}},
        {dpWeb, {153, 180, 278, 205}},
        {dpUpload, {283, 180, 408, 205}},
        {dpClose, {413, 180, 488, 205}},
        {dpHeaderPanel, {0, 0, 497, 100}},
        {dpReason, {9, 104, 487, 177}},
        {dpMessage, {7, 17, 472, 67}},
        {dpClient, {0, 0, 497, 232}}}},
      {"a wider Send report button widens the dialog",
       {{dpUpload, {160, 20}}},
       {{dpUpload, true}},
       {{dpUpload, {268, 180, 428, 205}},
        {dpClose, {433, 180, 508, 205}},
        {dpHeaderPanel, {0, 0, 517, 100}},
        {dpReason, {9, 104, 507, 177}},
        {dpMessage, {7, 17, 492, 67}},
        {dpClient, {0, 0, 517, 232}}}},
      {"a hidden Send report button sets neither the row's height nor the dialog's width",
       {{dpEmail, {140, 20}}, {dpUpload, {400, 30}}},
       {},
       {{dpEmail, {8, 180, 148, 205}},
        {dpWeb, {153, 180, 278, 205}},
        {dpUpload, {283, 180, 683, 205}}}},
      {"a web button in the mail button's place is not pushed by the hidden one",
       {{dpEmail, {140, 20}}},
       {{dpEmail, false}},
       {{dpEmail, {8, 180, 148, 205}}}},
      {"a link wider than the header widens the dialog; the close button stays at the edge",
       {{dpLink, {500, 13}}},
       {},
       {{dpLink, {56, 80, 556, 93}},
        {dpHeaderPanel, {0, 0, 567, 100}},
        {dpReason, {9, 104, 557, 177}},
        {dpMessage, {7, 17, 542, 67}},
        {dpClose, {483, 180, 558, 205}},
        {dpClient, {0, 0, 567, 232}}}},
      {"buttons that need more room widen the dialog rather than overlap",
       {{dpEmail, {200, 20}}, {dpWeb, {200, 20}}, {dpClose, {100, 20}}},
       {},
       {{dpEmail, {8, 180, 208, 205}},
        {dpWeb, {213, 180, 413, 205}},
        {dpUpload, {418, 180, 543, 205}},
        {dpClose, {418, 180, 518, 205}},
        {dpHeaderPanel, {0, 0, 527, 100}},
        {dpReason, {9, 104, 517, 177}},
        {dpMessage, {7, 17, 502, 67}},
        {dpClient, {0, 0, 527, 232}}}},
      {"a taller caption makes the whole row taller and moves the check box down",
       {{dpClose, {40, 30}}},
       {},
       {{dpEmail, {8, 180, 133, 210}},
        {dpWeb, {138, 180, 263, 210}},
        {dpUpload, {268, 180, 393, 210}},
        {dpClose, {408, 180, 483, 210}},
        {dpScreenshot, {8, 215, 258, 232}},
        {dpClient, {0, 0, 492, 237}}}},
      {"a hidden button's caption does not make the row taller",
       {{dpWeb, {60, 30}}},
       {{dpWeb, false}},
       {}},
      {"a taller check box grows the dialog only while it is shown",
       {{dpScreenshot, {200, 21}}},
       {},
       {{dpScreenshot, {8, 210, 258, 231}}, {dpClient, {0, 0, 492, 236}}}},
      {"a hidden check box sets no width",
       {{dpScreenshot, {600, 17}}},
       {{dpScreenshot, false}},
       {{dpScreenshot, {8, 210, 608, 227}}}},
      {"a long group caption widens the reason box and the dialog",
       {{dpReason, {500, 0}}},
       {},
       {{dpReason, {9, 104, 509, 177}},
        {dpMessage, {7, 17, 494, 67}},
        {dpHeaderPanel, {0, 0, 519, 100}},
        {dpClose, {435, 180, 510, 205}},
        {dpClient, {0, 0, 519, 232}}}},
  };
  // The checks in ExpectFit do not abort, so a failing case leaves the later ones running, and its
  // name is in the trace.
  for (const FitCase& c : cases) ExpectFit(c);
}

}  // namespace
}  // namespace kwlog
