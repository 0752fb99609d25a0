/*
 * Ties control objects to real windows: stored properties work without a window and are pushed
 * into one once it exists. Setters change the field first and then the window, while messages come
 * back through WndProc, which updates the fields, passes notifications from a parent to the child
 * concerned and leaves the rest to the window class. A windowed control keeps two lists of its
 * children, one for layout and ownership and one for tab order, and hands font, colour and hint
 * changes down to them. Windows are made from the parent to the children and taken down in the
 * opposite order. Reentrancy is held off by flags, FAligning for layout and FSettingFont for
 * inherited fonts.
 */
#include "platform/forms/WindowClass.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/forms/Application.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Screen.h"

namespace kwlog::vcl {

namespace {

// One row serves both directions of the name lookup and the choice of the system cursor in
// WndProc.
struct TCursorName {
  std::int32_t Cursor;
  const wchar_t* Name;
  // Null where there is no system cursor to load: crNone then hides the pointer, and crDefault is
  // left to the window class.
  LPCWSTR Resource;
};

const TCursorName kCursors[] = {
    {crDefault, L"crDefault", nullptr},      {crNone, L"crNone", nullptr},
    {crArrow, L"crArrow", IDC_ARROW},        {crCross, L"crCross", IDC_CROSS},
    {crIBeam, L"crIBeam", IDC_IBEAM},        {crSizeAll, L"crSizeAll", IDC_SIZEALL},
    {crHourGlass, L"crHourGlass", IDC_WAIT}, {crNo, L"crNo", IDC_NO},
    {crHandPoint, L"crHandPoint", IDC_HAND}, {crHelp, L"crHelp", IDC_HELP},
};

// Source of child window identifiers; it only counts up, so siblings do not share one.
int gNextControlId = 100;

// A parent hands WM_COMMAND notifications to the child's own window procedure, so that
// what a child's handler raises is reported with the child as the sender.
constexpr UINT kCommandNotify = WM_APP + 0x3F00;

}  // namespace

const TIdentMap& CursorIdents() {
  // Built on the first call and kept for the life of the program, so callers may hold on to the
  // reference.
  static const TIdentMap cursors = [] {
    TIdentMap map;
    for (const auto& c : kCursors) map.push_back({c.Cursor, c.Name});
    return map;
  }();
  return cursors;
}

// The comparison ignores case; when the name is unknown, Cursor keeps the value it came with.
bool IdentToCursor(const String& Ident, std::int32_t& Cursor) {
  for (const auto& c : kCursors) {
    if (_wcsicmp(c.Name, Ident.c_str()) == 0) {
      Cursor = c.Cursor;
      return true;
    }
  }
  return false;
}

bool CursorToIdent(std::int32_t Cursor, String& Ident) {
  for (const auto& c : kCursors) {
    if (c.Cursor == Cursor) {
      Ident = c.Name;
      return true;
    }
  }
  return false;
}

// Climbs to the topmost parent, so a form nested in another yields the outer one. The result is
// null for a null control or when the topmost parent is not a form.
TCustomForm* GetParentForm(const TControl* Control) {
  while (Control && Control->Parent()) Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(Control));
}

// ---- TControl

TControl::~TControl() {
  if (FHandle) DestroyWindow(static_cast<HWND>(FHandle));
  if (FParent) FParent->RemoveControl(this);
  GetScreen()->ControlDestroyed(this);
  if (FBrush) DeleteObject(static_cast<HBRUSH>(FBrush));
}

void TControl::Create(TComponent* AOwner) {
  TComponent::Create(AOwner);
  FFont.reset(new TFont());
  // Hooked up after the font exists, so direct changes to the font object also reach
  // FontChangedEvent.
  FFont->SetOnChange(TNotifyEvent(this, &TControl::FontChangedEvent));
}

void TControl::BeforeDestruction() {
  TComponent::BeforeDestruction();
  GetScreen()->ControlDestroyed(this);
  // The window goes while the derived parts of the object still exist: DestroyWindow sends
  // messages, and in ~TControl virtual calls would reach only TControl's own handlers.
  if (FHandle) DestroyWindow(static_cast<HWND>(FHandle));
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation(L"A control cannot have itself as its parent");
  // RemoveControl clears FParent and InsertControl sets it again, so from here on FParent means
  // the new parent, or null.
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
  // A window cannot stay without a parent window, so it is given up here; it is made again when
  // the new parent gets its own.
  if (FHandle && (!FParent || !FParent->HandleAllocated())) DestroyWnd();
  if (FHandle && FParent)
    ::SetParent(static_cast<HWND>(FHandle), static_cast<HWND>(FParent->WindowHandle()));
  // Inherited font and colour are taken over before CreateWnd, so that a new window starts out
  // with them.
  ParentPropertiesChanged();
  if (!FHandle && FParent && FParent->HandleAllocated()) CreateWnd();
  NotifyParentAlign();
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* AParent) {
  // An owner that cannot hold controls, or null, is ignored and the present parent stays.
  if (auto* parent = dynamic_cast<TWinControl*>(AParent)) SetParent(parent);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool resized = AWidth != FWidth || AHeight != FHeight;
  if (ALeft == FLeft && ATop == FTop && !resized) return;
  // The fields are set before the window moves, because SetWindowPos sends WM_WINDOWPOSCHANGED
  // before it returns and WndProc compares the new rectangle with them.
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  AssignWindowPos();
  if (resized)
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
  NotifyParentAlign();
}

void TControl::AssignWindowPos() {
  if (FHandle)
    SetWindowPos(static_cast<HWND>(FHandle), nullptr, FLeft, FTop, FWidth,
                 FHeight + ExtraWindowHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
}

int TControl::ClientWidth() const { return FWidth; }
int TControl::ClientHeight() const { return FHeight; }

// The difference between outer and client width is the frame: with a width of 200 and a client
// width of 184, asking for 300 sets the width to 316.
void TControl::SetClientWidth(int Value) { SetWidth(FWidth - ClientWidth() + Value); }
void TControl::SetClientHeight(int Value) { SetHeight(FHeight - ClientHeight() + Value); }

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  ApplyVisible();
  // Realign skips hidden controls, so showing or hiding an aligned one changes the room left for
  // its siblings.
  NotifyParentAlign();
}

void TControl::ApplyVisible() {
  if (FHandle) ShowWindow(static_cast<HWND>(FHandle), FVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  // Only the topmost control is checked against its real window; below it the stored flags decide.
  if (FParent) return FParent->Showing();
  return FHandle && IsWindowVisible(static_cast<HWND>(FHandle));
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FHandle) EnableWindow(static_cast<HWND>(FHandle), Value);
}

const String& TControl::Text() const { return FText; }

void TControl::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  if (FHandle) SetWindowTextW(static_cast<HWND>(FHandle), FText.c_str());
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  // A value set directly ends the inheritance, otherwise the parent's next change would overwrite
  // it.
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent) FShowHint = FParent->EffectiveShowHint();
}

bool TControl::EffectiveShowHint() const {
  if (FParentShowHint && FParent) return FParent->EffectiveShowHint();
  return FShowHint;
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  NotifyParentAlign();
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (Value) ParentPropertiesChanged();
}

void TControl::SetColor(TColor Value) {
  // Cleared before the equality test, so setting the colour the control already has still detaches
  // it from the parent.
  FParentColor = false;
  if (Value == FColor) return;
  FColor = Value;
  ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value) ParentPropertiesChanged();
}

// Pulls the inherited values from the parent. In a windowed control FontChanged and ColorChanged
// call this for the children in turn, so a change travels down the tree and stops at controls that
// have their own value.
void TControl::ParentPropertiesChanged() {
  if (!FParent) return;
  if (FParentFont) {
    // Tells FontChangedEvent that the change comes from the parent; without it the assignment
    // would switch FParentFont off.
    FSettingFont = true;
    FFont->Assign(FParent->Font());
    FSettingFont = false;
  }
  if (FParentColor && FColor != FParent->Color()) {
    FColor = FParent->Color();
    ColorChanged();
  }
  if (FParentShowHint) FShowHint = FParent->EffectiveShowHint();
}

void TControl::FontChangedEvent(TObject*) {
  if (!FSettingFont) FParentFont = false;
  FontChanged();
}

void TControl::FontChanged() {
  if (FHandle)
    SendMessageW(static_cast<HWND>(FHandle), WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()),
                 TRUE);
}

void TControl::ColorChanged() { Invalidate(); }

TColor TControl::EffectiveColor() const { return FColor; }

void TControl::Click() { FOnClick(this); }

// Calls WndProc directly without the message queue, so it also works for a control that has no
// window yet.
std::intptr_t TControl::Perform(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  TMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

void TControl::Invalidate() {
  if (FHandle) InvalidateRect(static_cast<HWND>(FHandle), nullptr, TRUE);
}

void TControl::Update() {
  if (FHandle) UpdateWindow(static_cast<HWND>(FHandle));
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (FHandle)
    SetWindowPos(static_cast<HWND>(FHandle), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Overrides call this first and then add to the styles or replace the class names.
void TControl::CreateParams(TCreateParams& Params) {
  Params.WinClassName = ClassName();
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FVisible) Params.Style |= WS_VISIBLE;
  if (!FEnabled) Params.Style |= WS_DISABLED;
}

void TControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // Set before the window is created, because messages arrive during CreateWindowExW and
  // DefaultHandler forwards to this procedure.
  FDefWndProc =
      reinterpret_cast<void*>(RegisterControlClass(params.WinClassName, params.SysClassName));
  HWND parent = FParent ? static_cast<HWND>(FParent->WindowHandle())
                        : static_cast<HWND>(GetApplication()->Handle());
  // For a child window this argument is its identifier; for a window without a parent it would be
  // a menu, hence null.
  HMENU id = FParent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(gNextControlId++)) : nullptr;
  SetCreatingControl(this);
  HWND wnd = CreateWindowExW(params.ExStyle, params.WinClassName.c_str(), FText.c_str(),
                             params.Style, FLeft, FTop, FWidth, FHeight + ExtraWindowHeight(),
                             parent, id, ModuleInstance(), nullptr);
  // Cleared before the failure test, so that a throw does not leave this control marked as being
  // created.
  SetCreatingControl(nullptr);
  if (!wnd) throw EOutOfResources(L"Error creating window of " + String(ClassName()));
  FHandle = wnd;
  WindowCreated();
}

void TControl::WindowCreated() {
  SendMessageW(static_cast<HWND>(FHandle), WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()),
               FALSE);
}

void TControl::DestroyWnd() {
  if (FHandle) DestroyWindow(static_cast<HWND>(FHandle));
  FHandle = nullptr;
}

// For changes that a live window cannot take, such as some styles. Without a window there is
// nothing to do, since CreateParams reads the stored state later.
void TControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyWnd();
  if (auto* self = dynamic_cast<TWinControl*>(this))
    self->Handle();
  else if (FParent && FParent->HandleAllocated())
    CreateWnd();
}

// Cases that return have dealt with the message fully; those that break go on to the window class
// through DefaultHandler.
void TControl::WndProc(TMessage& Message) {
  HWND child = reinterpret_cast<HWND>(Message.LParam);
  switch (Message.Msg) {
    case WM_COMMAND:
      // LParam holds the child's window. The test against this keeps a control from sending the
      // notification to itself.
      if (TControl* c = FromHandle(child); c && c != this) {
        SendMessageW(child, kCommandNotify, Message.WParam, Message.LParam);
        return;
      }
      break;
    case kCommandNotify:
      // The high word is the notification code and the low word the identifier: WParam 0x03000065
      // gives code 0x0300 from child 101.
      CommandNotify(HIWORD(Message.WParam));
      return;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      if (TControl* c = FromHandle(child); c && c != this) {
        // The child sets its own text colours in the device context; if it returns no brush, the
        // window class picks one.
        if (void* brush = c->CtlColor(reinterpret_cast<void*>(Message.WParam))) {
          Message.Result = reinterpret_cast<std::intptr_t>(brush);
          return;
        }
      }
      break;
    case WM_SETCURSOR:
      // Child windows offer this message to their parent first, so WParam is compared with
      // FHandle; otherwise a parent's cursor would override its children's. Outside the client
      // area the system keeps its sizing cursors.
      if (FCursor != crDefault && LOWORD(Message.LParam) == HTCLIENT &&
          reinterpret_cast<HWND>(Message.WParam) == FHandle) {
        for (const auto& c : kCursors)
          if (c.Cursor == FCursor)
            ::SetCursor(c.Resource ? LoadCursorW(nullptr, c.Resource) : nullptr);
        // TRUE stops further processing, which would set the class cursor again.
        Message.Result = TRUE;
        return;
      }
      break;
    case WM_MOUSEMOVE:
      GetApplication()->MouseOverControl(
          this, TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
      break;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      // With both flags set only the stacking order or visibility changed, and the fields are left
      // alone.
      if (!(pos->flags & SWP_NOMOVE) || !(pos->flags & SWP_NOSIZE)) {
        RECT r;
        GetWindowRect(static_cast<HWND>(FHandle), &r);
        // GetWindowRect gives screen coordinates, while Left and Top of a child count from the
        // parent's client area.
        if (FParent)
          MapWindowPoints(nullptr, GetParent(static_cast<HWND>(FHandle)),
                          reinterpret_cast<POINT*>(&r), 2);
        // Compared before the fields are overwritten below; a pure move needs no new layout of the
        // children.
        bool resized = r.right - r.left != FWidth || r.bottom - r.top != FHeight;
        FLeft = r.left;
        FTop = r.top;
        FWidth = r.right - r.left;
        FHeight = r.bottom - r.top;
        if (resized)
          if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
      }
      break;
    }
    default:
      break;
  }
  DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage& Message) {
  // Without a window there is no procedure to call, and Result keeps its value.
  if (!FHandle) return;
  Message.Result =
      CallWindowProcW(reinterpret_cast<WNDPROC>(FDefWndProc), static_cast<HWND>(FHandle),
                      Message.Msg, Message.WParam, Message.LParam);
}

void* TControl::CtlColor(void* DC) {
  SetTextColor(static_cast<HDC>(DC), ColorToRGB(FFont->Color()));
  SetBkColor(static_cast<HDC>(DC), ColorToRGB(EffectiveColor()));
  return BackgroundBrush();
}

void TControl::EraseBackground(void* DC) {
  RECT r;
  GetClientRect(static_cast<HWND>(FHandle), &r);
  FillRect(static_cast<HDC>(DC), &r, static_cast<HBRUSH>(BackgroundBrush()));
}

// The control owns the brush and keeps it until the colour differs or the control is destroyed, so
// callers must not delete it or hold it across a colour change.
void* TControl::BackgroundBrush() {
  TColor color = EffectiveColor();
  if (!FBrush || FBrushColor != color) {
    if (FBrush) DeleteObject(static_cast<HBRUSH>(FBrush));
    FBrush = CreateSolidBrush(ColorToRGB(color));
    FBrushColor = color;
  }
  return FBrush;
}

void TControl::Loaded() {
  TComponent::Loaded();
  // While loading, the parent's properties may be set after this control was inserted, so the
  // inherited ones are fetched again.
  ParentPropertiesChanged();
  NotifyParentAlign();
}

void TControl::NotifyParentAlign() {
  if (FParent && FAlign != alNone) FParent->Realign();
}

// ---- TWinControl

TWinControl::~TWinControl() {
  while (!FControls.empty()) FControls.back()->Free();
}

void* TWinControl::Handle() {
  if (!HandleAllocated()) {
    if (Parent()) Parent()->Handle();
    // Making the parent's window also makes those of its children, this one included, so the
    // second test avoids creating it twice.
    if (!HandleAllocated()) CreateWnd();
  }
  return WindowHandle();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FControls[static_cast<size_t>(Index)];
}

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->Visible() || !form->Enabled() || !form->HandleAllocated()) return false;
  // One hidden or disabled control on the way up is enough to refuse; the form itself was checked
  // above.
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  return HandleAllocated() && GetFocus() == static_cast<HWND>(WindowHandle());
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  TCustomForm* form = GetParentForm(this);
  // The form learns of its active control before the focus moves; WM_SETFOCUS reports it again,
  // which also covers focus gained by a click or the Tab key.
  if (form && form != this) form->SetActiveControl(this);
  ::SetFocus(static_cast<HWND>(Handle()));
}

// With a parent this is the actual place in its tab list, which can differ from the number that
// was asked for.
int TWinControl::TabOrder() const {
  if (!Parent()) return FTabOrderWanted;
  const auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int Value) {
  FTabOrderWanted = Value;
  // While loading, siblings may still be missing, so the number is only remembered and Loaded
  // sorts by it.
  if (!Parent() || ComponentState().Contains(csLoading)) return;
  auto& list = Parent()->FTabList;
  std::erase(list, this);
  // Clamped after the removal, so the limit is the number of siblings: in A, B, C, moving A to 9
  // gives 2 and the order B, C, A.
  Value = std::clamp(Value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + Value, this);
  Parent()->UpdateTabOrder();
}

void TWinControl::SetTabStop(bool Value) {
  if (Value == FTabStop) return;
  FTabStop = Value;
  if (!HandleAllocated()) return;
  HWND wnd = static_cast<HWND>(WindowHandle());
  LONG_PTR style = GetWindowLongPtrW(wnd, GWL_STYLE);
  // The style is changed in place, which saves making the window again.
  SetWindowLongPtrW(wnd, GWL_STYLE, Value ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}

// Hands out the client area edge by edge, top and bottom first, then left and right, and the rest
// to alClient. In 300 by 200, a top child 30 high leaves 170; a left child 50 wide then gets 50 by
// 170 and the client child 250 by 170 at (50, 30).
void TWinControl::Realign() {
  // SetBounds on a child asks its parent to realign, which would come back here in the middle of
  // the layout.
  if (FAligning) return;
  FAligning = true;
  TRect rect = AlignRect();
  auto place = [&](TAlign align) {
    // Children with the same alignment are placed in the order they were inserted.
    for (TControl* c : FControls) {
      if (c->Align() != align || !c->Visible()) continue;
      int w = c->Width(), h = c->Height();
      switch (align) {
        case alTop:
          c->SetBounds(rect.Left, rect.Top, rect.Width(), h);
          rect.Top += h;
          break;
        case alBottom:
          c->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
          rect.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(rect.Left, rect.Top, w, rect.Height());
          rect.Left += w;
          break;
        case alRight:
          c->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
          rect.Right -= w;
          break;
        default:
          // The rectangle is not reduced, so several alClient children cover the same area.
          c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
          break;
      }
    }
  };
  try {
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) place(align);
  } catch (...) {
    // Reset on failure too, or this control would never lay out its children again.
    FAligning = false;
    throw;
  }
  FAligning = false;
}

int TWinControl::ClientWidth() const {
  // Before there is a window no frame can be measured, so the outer size stands in.
  if (!HandleAllocated()) return TControl::ClientWidth();
  RECT r;
  GetClientRect(static_cast<HWND>(WindowHandle()), &r);
  return r.right;
}

int TWinControl::ClientHeight() const {
  if (!HandleAllocated()) return TControl::ClientHeight();
  RECT r;
  GetClientRect(static_cast<HWND>(WindowHandle()), &r);
  return r.bottom;
}

TRect TWinControl::AlignRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }

void TWinControl::CreateParams(TCreateParams& Params) {
  TControl::CreateParams(Params);
  Params.Style |= WS_CLIPCHILDREN;
  // Lets the dialog keyboard handling step into this window's children with Tab.
  Params.ExStyle |= WS_EX_CONTROLPARENT;
  if (FTabStop) Params.Style |= WS_TABSTOP;
}

void TWinControl::CreateWnd() {
  TControl::CreateWnd();
  // Runs after the own window exists, since the children need it as their parent; windowed
  // children do the same for theirs.
  for (TControl* c : FControls)
    if (!c->HandleAllocated()) c->CreateWnd();
  UpdateTabOrder();
  // Comes last because the layout measures the client area of the finished window.
  Realign();
}

void TWinControl::DestroyWnd() {
  // Windows would destroy the child windows along with this one, but each child must also reset
  // its own FHandle.
  for (TControl* c : FControls) c->DestroyWnd();
  TControl::DestroyWnd();
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
      // A form is not made its own active control.
      if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->SetActiveControl(this);
      DoEnter();
      break;
    case WM_KILLFOCUS:
      DoExit();
      break;
    default:
      break;
  }
  TControl::WndProc(Message);
}

void TWinControl::DoEnter() { FOnEnter(this); }
void TWinControl::DoExit() { FOnExit(this); }

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : FControls) c->ParentPropertiesChanged();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* c : FControls) c->ParentPropertiesChanged();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // The sort is stable, so equal numbers keep their insertion order; controls that never got a
  // number have -1 and come first.
  std::stable_sort(FTabList.begin(), FTabList.end(), [](TWinControl* a, TWinControl* b) {
    return a->FTabOrderWanted < b->FTabOrderWanted;
  });
  UpdateTabOrder();
}

void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  AControl->FParent = this;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    FTabList.push_back(win);
    // Appended at the end unless a place was asked for earlier; during loading the final order is
    // left to Loaded.
    if (win->FTabOrderWanted >= 0 && !win->ComponentState().Contains(csLoading)) {
      std::erase(FTabList, win);
      int at = std::clamp(win->FTabOrderWanted, 0, static_cast<int>(FTabList.size()));
      FTabList.insert(FTabList.begin() + at, win);
    }
  }
}

void TWinControl::RemoveControl(TControl* AControl) {
  std::erase(FControls, AControl);
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) std::erase(FTabList, win);
  AControl->FParent = nullptr;
}

void TWinControl::UpdateTabOrder() {
  if (!HandleAllocated()) return;
  // Tab navigation follows the stacking order of sibling windows, so the first control goes on top
  // and each next one directly beneath the one before it.
  HWND after = HWND_TOP;
  for (TWinControl* c : FTabList) {
    if (!c->HandleAllocated()) continue;
    HWND wnd = static_cast<HWND>(c->WindowHandle());
    SetWindowPos(wnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = wnd;
  }
}

// ---- TGraphicControl

void TGraphicControl::WndProc(TMessage& Message) {
  HWND wnd = static_cast<HWND>(WindowHandle());
  switch (Message.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      try {
        Paint(dc);
      } catch (...) {
        // BeginPaint must be matched by EndPaint even when Paint throws, so that the device
        // context is released.
        EndPaint(wnd, &ps);
        throw;
      }
      EndPaint(wnd, &ps);
      return;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, which avoids flicker but leaves it to Paint to cover the
      // whole area.
      Message.Result = 1;
      return;
    case WM_LBUTTONUP:
      // The base handling comes first, so the window class is done with the message when the
      // OnClick handler runs.
      TControl::WndProc(Message);
      Click();
      return;
    default:
      break;
  }
  TControl::WndProc(Message);
}

}  // namespace kwlog::vcl
