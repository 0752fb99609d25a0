/*
 * Wraps the Win32 BUTTON, EDIT, COMBOBOX and LISTBOX window classes, plus a label that paints
 * itself, as controls whose settings outlive their windows. CreateParams turns fields into window
 * styles and WindowCreated sends what styles cannot carry. Later setters send a message if the
 * window exists, or recreate it when a style has to change. Edits and list controls read text and
 * selection from a live window into mutable fields, and DestroyWnd does so a last time before the
 * window goes. CommandNotify turns window notifications into clicks, state changes and events.
 */
#include <windows.h>

#include "platform/forms/StdCtrls.h"

#include "platform/classes/StringList.h"
#include "platform/forms/Forms.h"

namespace kwlog::vcl {

namespace {

HWND Wnd(const TControl* Control) { return static_cast<HWND>(Control->WindowHandle()); }

String WindowText(HWND Wnd) {
  int length = GetWindowTextLengthW(Wnd);
  // One extra character leaves room for the terminator. The reported length may exceed the real
  // one, so the string is then cut to the count actually copied.
  String text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(Wnd, text.data(), length + 1)));
  return text;
}

// The lines of a list joined by CR LF, without a line break after the last one.
String JoinLines(const TStrings* Lines) {
  String text = Lines->Text();
  // Drops the final CR LF: for lines a and b, the six characters of "a\r\nb\r\n" become the four
  // of "a\r\nb". An empty list gives an empty text, which the size check leaves alone.
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

}  // namespace

// ---- TButton

void TButton::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  if (HandleAllocated())
    SendMessageW(Wnd(this), BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  // The form gets its result before the inherited Click, so whatever that call runs can still read
  // or change it.
  if (TCustomForm* form = GetParentForm(this); form && FModalResult != mrNone)
    form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SysClassName = L"BUTTON";
  Params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CommandNotify(unsigned Code) {
  if (Code == BN_CLICKED) Click();
}

// ---- TCheckBox

void TCheckBox::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

// The unchanged check and the early store keep a handler that sets the same state again from
// recursing. The cast relies on the enum order 0, 1, 2 matching BST_UNCHECKED, BST_CHECKED and
// BST_INDETERMINATE. While the form loads, the state changes without a click.
void TCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  FState = Value;
  if (HandleAllocated()) SendMessageW(Wnd(this), BM_SETCHECK, static_cast<WPARAM>(Value), 0);
  if (!ComponentState().Contains(csLoading)) Click();
}

void TCheckBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SysClassName = L"BUTTON";
  // Not the automatic variant: the window never changes its own check mark, so CommandNotify has
  // to advance the state.
  Params.Style |= BS_3STATE;
}

void TCheckBox::WindowCreated() {
  TWinControl::WindowCreated();
  // Sent directly, since SetState would return early for the unchanged value.
  SendMessageW(Wnd(this), BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

// Does not call Click itself; SetState raises it, so one user click gives one OnClick.
void TCheckBox::CommandNotify(unsigned Code) {
  if (Code != BN_CLICKED) return;
  switch (FState) {
    case cbUnchecked:
      SetState(FAllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

// ---- TLabel

void TLabel::Create(TComponent* AOwner) {
  TGraphicControl::Create(AOwner);
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TLabel::SetText(const String& Value) {
  TGraphicControl::SetText(Value);
  AdjustBounds();
  Invalidate();
}

unsigned TLabel::DrawFlags() const {
  unsigned flags = DT_EXPANDTABS;
  if (FWordWrap) flags |= DT_WORDBREAK;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  return flags;
}

void TLabel::Paint(void* DC) {
  HDC dc = static_cast<HDC>(DC);
  RECT r;
  GetClientRect(Wnd(this), &r);
  // Transparent means filled with the parent's colour; whatever else lies behind the label does
  // not show through.
  TColor back = FTransparent && Parent() ? Parent()->Color() : Color();
  HBRUSH brush = CreateSolidBrush(ColorToRGB(back));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  DrawTextW(dc, Text().c_str(), -1, &r, DrawFlags());
  // The label's font must not stay selected in a context that belongs to the caller.
  SelectObject(dc, old);
}

// With word wrap the width is kept and only the height follows the text; without it both do. Empty
// text is measured as one space, so the label keeps the height of a line, and its width becomes 3
// when not wrapping.
void TLabel::AdjustBounds() {
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  TSize size = TextExtent(*Font(), Text().empty() ? String(L" ") : Text(), FWordWrap ? Width() : 0);
  int width = FWordWrap ? Width() : size.Width;
  if (Text().empty() && !FWordWrap) width = 3;
  SetBounds(Left(), Top(), width, size.Height);
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
  Invalidate();
}

void TLabel::WindowCreated() {
  TGraphicControl::WindowCreated();
  AdjustBounds();
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
  // Catches up on the sizing skipped during loading. The inherited call goes first, because
  // AdjustBounds does nothing while csLoading is set.
  AdjustBounds();
}

// ---- TGroupBox

void TGroupBox::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SysClassName = L"BUTTON";
  Params.Style |= BS_GROUPBOX;
}

void TGroupBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    EraseBackground(reinterpret_cast<void*>(Message.WParam));
    Message.Result = 1;
    return;
  }
  // A native group box reports itself as transparent to the mouse, which would pass mouse messages
  // to the window behind it; HTCLIENT keeps them here.
  if (Message.Msg == WM_NCHITTEST) {
    Message.Result = HTCLIENT;
    return;
  }
  TWinControl::WndProc(Message);
}

// Font height may be negative, so its absolute value is used. With an inherited rectangle of 0, 0,
// 185, 105 and a font height of -11, the result is 2, 13, 183, 103, which leaves the caption free.
TRect TGroupBox::AlignRect() const {
  TRect r = TWinControl::AlignRect();
  int fontHeight = Font()->Height() < 0 ? -Font()->Height() : Font()->Height();
  return {r.Left + 2, r.Top + fontHeight + 2, r.Right - 2, r.Bottom - 2};
}

// ---- TCustomEdit

void TCustomEdit::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (HandleAllocated()) SendMessageW(Wnd(this), EM_SETREADONLY, Value, 0);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The border style is applied through CreateParams, so the window must be rebuilt; the text is
  // fetched while the old one still exists.
  FText = Text();
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value) {
  FMaxLength = Value;
  if (HandleAllocated()) SendMessageW(Wnd(this), EM_LIMITTEXT, static_cast<WPARAM>(Value), 0);
}

// Returns a reference to the cached field, which the next call overwrites while a window exists;
// copy it to keep an earlier value.
const String& TCustomEdit::Text() const {
  if (HandleAllocated()) FText = WindowText(Wnd(this));
  return FText;
}

void TCustomEdit::SetText(const String& Value) {
  // Leaving equal text alone keeps the caret and selection where the user has them.
  if (Value == Text()) return;
  FText = Value;
  if (HandleAllocated()) SetWindowTextW(Wnd(this), FText.c_str());
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SysClassName = L"EDIT";
  Params.Style |= ES_AUTOHSCROLL;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::WindowCreated() {
  TWinControl::WindowCreated();
  // Zero means no limit was set, and the window keeps its default.
  if (FMaxLength) SendMessageW(Wnd(this), EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TCustomEdit::CommandNotify(unsigned Code) {
  if (Code == EN_CHANGE && !ComponentState().Contains(csLoading)) FOnChange(this);
}

void TCustomEdit::DestroyWnd() {
  FText = Text();
  TWinControl::DestroyWnd();
}

// ---- TMemo

void TMemo::Create(TComponent* AOwner) {
  TCustomEdit::Create(AOwner);
  SetBounds(0, 0, 185, 89);
  auto* lines = new TStringList();
  // Changes made through Lines reach the window by way of this handler.
  lines->OnChange = TNotifyEvent(this, &TMemo::LinesChanged);
  FLines.reset(lines);
}

TStrings* TMemo::Lines() const {
  SyncLines();
  return FLines.get();
}

void TMemo::SetLines(TStrings* Value) { FLines->Assign(Value); }

// Pulls text typed in the window into the list, and only when it differs. The flag stops
// LinesChanged from writing the text back while the list is being filled; it is reset on an
// exception too, or later changes to Lines would no longer reach the window. A list pointer kept
// from earlier does not see newly typed text until Lines is called again.
void TMemo::SyncLines() const {
  String text = Text();
  if (FSyncingLines || text == JoinLines(FLines.get())) return;
  FSyncingLines = true;
  try {
    FLines->SetText(text);
  } catch (...) {
    FSyncingLines = false;
    throw;
  }
  FSyncingLines = false;
}

void TMemo::LinesChanged(TObject*) {
  if (!FSyncingLines) SetText(JoinLines(FLines.get()));
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  FText = Text();
  RecreateWnd();
}

void TMemo::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  FText = Text();
  RecreateWnd();
}

void TMemo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (FWantReturns) Params.Style |= ES_WANTRETURN;
  if (!FWordWrap)
    Params.Style |= ES_AUTOHSCROLL;
  else
    Params.Style &= ~static_cast<std::uint32_t>(ES_AUTOHSCROLL);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
}

// ---- TComboBox

void TComboBox::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  SetTabStop(true);
  auto* items = new TStringList();
  items->OnChange = TNotifyEvent(this, &TComboBox::ItemsChanged);
  FItems.reset(items);
}

TStrings* TComboBox::Items() const { return FItems.get(); }

void TComboBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

int TComboBox::ItemIndex() const {
  // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected, so the result needs no
  // translation.
  if (HandleAllocated()) FItemIndex = static_cast<int>(SendMessageW(Wnd(this), CB_GETCURSEL, 0, 0));
  return FItemIndex;
}

void TComboBox::SetItemIndex(int Value) {
  // With three items, 0 to 2 are valid; 3 or -5 becomes -1, which clears the selection and the
  // text.
  if (Value < -1 || Value >= FItems->Count()) Value = -1;
  FItemIndex = Value;
  FText = Value >= 0 ? FItems->Get(Value) : String();
  if (HandleAllocated()) SendMessageW(Wnd(this), CB_SETCURSEL, static_cast<WPARAM>(Value), 0);
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  FText = Text();
  RecreateWnd();
}

const String& TComboBox::Text() const {
  if (HandleAllocated()) FText = WindowText(Wnd(this));
  return FText;
}

// A drop-down list can only show one of its items, so unknown text clears the selection. In the
// other styles CB_SETCURSEL puts the item's text in the edit field, so the text is written
// afterwards and stands exactly as given.
void TComboBox::SetText(const String& Value) {
  int index = FItems->IndexOf(Value);
  if (FStyle == csDropDownList) {
    SetItemIndex(index);
    return;
  }
  FText = Value;
  if (!HandleAllocated()) return;
  if (index >= 0) SendMessageW(Wnd(this), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SetWindowTextW(Wnd(this), FText.c_str());
}

void TComboBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SysClassName = L"COMBOBOX";
  // Indexed by TComboBoxStyle, so the order must follow that enum.
  static constexpr std::uint32_t kStyles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST};
  Params.Style |= kStyles[FStyle] | CBS_AUTOHSCROLL | WS_VSCROLL;
}

// Room for the list that drops down; a simple combo box shows its list within its own bounds.
int TComboBox::ExtraWindowHeight() const { return FStyle == csSimple ? 0 : 200; }

void TComboBox::WindowCreated() {
  TWinControl::WindowCreated();
  // Copied because a call to Text while the window is being filled would overwrite FText.
  String text = FText;
  ItemsChanged(nullptr);
  if (FItemIndex >= 0)
    SendMessageW(Wnd(this), CB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
  else if (FStyle != csDropDownList)
    SetWindowTextW(Wnd(this), text.c_str());
}

void TComboBox::DestroyWnd() {
  FText = Text();
  FItemIndex = ItemIndex();
  TWinControl::DestroyWnd();
}

// Refills the window from the whole list after a change. CB_RESETCONTENT also empties the edit
// field, so its text is saved before and put back after, except in a drop-down list, which has no
// editable text.
void TComboBox::ItemsChanged(TObject*) {
  if (!HandleAllocated()) return;
  HWND wnd = Wnd(this);
  String text = WindowText(wnd);
  SendMessageW(wnd, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < FItems->Count(); ++i)
    SendMessageW(wnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FItems->Get(i).c_str()));
  if (FStyle != csDropDownList) SetWindowTextW(wnd, text.c_str());
}

void TComboBox::CommandNotify(unsigned Code) {
  // The focus may sit on the combo box's inner edit window, so the form learns of it from this
  // notification.
  if (Code == CBN_SETFOCUS) {
    if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(this);
    return;
  }
  // Windows sends CBN_SELCHANGE for the user's choices and not for CB_SETCURSEL, so SetItemIndex
  // does not raise OnChange.
  if (Code == CBN_SELCHANGE || Code == CBN_EDITCHANGE) FOnChange(this);
}

// ---- TListBox

TListBox::~TListBox() { delete FItems; }

void TListBox::Create(TComponent* AOwner) {
  TWinControl::Create(AOwner);
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetTabStop(true);
  auto* items = new TStringList();
  items->OnChange = TNotifyEvent(this, &TListBox::ItemsChanged);
  FItems = items;
}

TStrings* TListBox::Items() const { return FItems; }

void TListBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

int TListBox::ItemIndex() const {
  if (HandleAllocated()) FItemIndex = static_cast<int>(SendMessageW(Wnd(this), LB_GETCURSEL, 0, 0));
  return FItemIndex;
}

void TListBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= FItems->Count()) Value = -1;
  FItemIndex = Value;
  if (HandleAllocated()) SendMessageW(Wnd(this), LB_SETCURSEL, static_cast<WPARAM>(Value), 0);
}

void TListBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SysClassName = L"LISTBOX";
  // Without LBS_NOTIFY no double-click would be reported. LBS_NOINTEGRALHEIGHT keeps the height as
  // set instead of shrinking it to whole rows. No sort style is added here, as window indexes have
  // to match those of FItems.
  Params.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
}

void TListBox::WindowCreated() {
  TWinControl::WindowCreated();
  // The items go in before the selection, which needs an existing row.
  ItemsChanged(nullptr);
  if (FItemIndex >= 0) SendMessageW(Wnd(this), LB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
}

void TListBox::DestroyWnd() {
  // Read while the window still exists, so that WindowCreated can select the same row again.
  FItemIndex = ItemIndex();
  TWinControl::DestroyWnd();
}

void TListBox::ItemsChanged(TObject*) {
  if (!HandleAllocated()) return;
  HWND wnd = Wnd(this);
  // Emptying the window first avoids duplicate rows, but it also drops the selection.
  SendMessageW(wnd, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < FItems->Count(); ++i)
    SendMessageW(wnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FItems->Get(i).c_str()));
}

void TListBox::CommandNotify(unsigned Code) {
  if (Code == LBN_SETFOCUS) {
    if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(this);
    return;
  }
  if (Code == LBN_DBLCLK) FOnDblClick(this);
}

}  // namespace kwlog::vcl
