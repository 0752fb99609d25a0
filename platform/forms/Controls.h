// Controls on real windows: the control base, windowed controls and their common enums.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Messages.h"

namespace kwlog::vcl {

class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crHelp = -20;
/// Cursor name as form files store it ("crHandPoint").
bool IdentToCursor(const String& Ident, std::int32_t& Cursor);
bool CursorToIdent(std::int32_t Cursor, String& Ident);

/// Result of a modal form: mrOk closes with OK, ...; 0 keeps a modal form open.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

/// A control. Every control here is shown by a child window of its parent (graphic
/// controls too: they are simply never focusable); the window exists while the control
/// has a parent that has one. Properties set without a window are applied on creation.
class TControl : public TComponent {
  KW_CLASS(TControl)
 public:
  static void Publish(TPublisher<TControl>& p);
  TControl() = default;
  ~TControl() override;
  void Create(TComponent* AOwner) override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  /// Position in the parent's client coordinates and outer size, in pixels.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual int ClientWidth() const;
  virtual int ClientHeight() const;
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  /// Visible and every parent up to the form visible too.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  const String& Caption() const { return Text(); }
  void SetCaption(const String& Value) { SetText(Value); }
  /// The control's text; for edits what the user typed, read from the window.
  virtual const String& Text() const;
  virtual void SetText(const String& Value);

  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  /// Whether a hint is shown for this control: its own ShowHint or, while ParentShowHint,
  /// its parent's.
  bool EffectiveShowHint() const;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }

  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  /// Stored rules: a value taken from the parent is not stored.
  bool ColorStored() const { return !FParentColor; }
  bool FontStored() const { return !FParentFont; }
  bool ShowHintStored() const { return !FParentShowHint; }

  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
  /// Raises OnClick (what a click of the user does).
  virtual void Click();

  /// The window (HWND) that shows the control; null while it has none.
  void* WindowHandle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  /// Sends a message straight to the control's window procedure.
  std::intptr_t Perform(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam);
  void Invalidate();
  void Update();
  void Repaint();
  void BringToFront();
  /// The control that shows a window (HWND), or null when it is none of ours.
  static TControl* FromHandle(void* Wnd);

  /// Form-file nesting: the parent control.
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* AParent) override;

 protected:
  /// Window class and styles of the control's window.
  struct TCreateParams {
    String WinClassName;
    String SysClassName;
    std::uint32_t Style = 0;
    std::uint32_t ExStyle = 0;
  };
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  void RecreateWnd();
  /// Runs right after the window was made: push the stored state into it.
  virtual void WindowCreated();
  /// The control's message handler; the default passes on to the window class.
  virtual void WndProc(TMessage& Message);
  void DefaultHandler(TMessage& Message);
  /// WM_COMMAND / WM_NOTIFY notifications that the parent received for this control.
  virtual void CommandNotify(unsigned Code) { (void)Code; }
  /// WM_CTLCOLOR* for this control: returns the brush (HBRUSH) to paint with, or null.
  virtual void* CtlColor(void* DC);
  /// Extra height the window has beyond Height (a combo box's drop-down list).
  virtual int ExtraWindowHeight() const { return 0; }
  /// Fills the client area of the window in the control's colour (WM_ERASEBKGND).
  void EraseBackground(void* DC);
  /// Brush (HBRUSH) of the control's background colour.
  void* BackgroundBrush();
  virtual void FontChanged();
  virtual void ColorChanged();
  void Loaded() override;
  void BeforeDestruction() override;
  TColor EffectiveColor() const;
  void ParentPropertiesChanged();
  void NotifyParentAlign();

  mutable String FText;
  TNotifyEvent FOnClick;

 private:
  friend class TWinControl;
  friend struct TControlWindow;
  void FontChangedEvent(TObject* Sender);
  void ApplyVisible();
  void AssignWindowPos();

  void* FHandle = nullptr;
  void* FDefWndProc = nullptr;
  void* FBrush = nullptr;
  TColor FBrushColor = clNone;
  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  bool FParentShowHint = true;
  bool FParentFont = true;
  bool FParentColor = false;
  bool FSettingFont = false;
  TCursor FCursor = crDefault;
  TAlign FAlign = alNone;
  int FTag = 0;
  int FHelpContext = 0;
  String FHint;
  TColor FColor = clBtnFace;
  TOwned<TFont> FFont;
};

/// A control with a focusable window of its own that can hold child controls.
class TWinControl : public TControl {
  KW_CLASS(TWinControl)
 public:
  static void Publish(TPublisher<TWinControl>& p);
  TWinControl() = default;
  ~TWinControl() override;

  /// The window (HWND); made on demand when the control has a parent with a window.
  void* Handle();
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;
  /// Shown, enabled and on a shown, enabled form: the focus may go here now.
  virtual bool CanFocus() const;
  bool Focused() const;
  /// Moves the focus here; raises EInvalidOperation when the control cannot take it.
  virtual void SetFocus();
  int TabOrder() const;
  void SetTabOrder(int Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  const TNotifyEvent& OnEnter() const { return FOnEnter; }
  void SetOnEnter(TNotifyEvent Value) { FOnEnter = std::move(Value); }
  const TNotifyEvent& OnExit() const { return FOnExit; }
  void SetOnExit(TNotifyEvent Value) { FOnExit = std::move(Value); }
  /// Lays out the children that have an Align.
  void Realign();
  int ClientWidth() const override;
  int ClientHeight() const override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  void FontChanged() override;
  void ColorChanged() override;
  /// Children are laid out inside this rectangle (the client area by default).
  virtual TRect AlignRect() const;
  virtual void DoEnter();
  virtual void DoExit();
  void Loaded() override;

 private:
  friend class TControl;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void UpdateTabOrder();

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int FTabOrderWanted = -1;
  bool FTabStop = false;
  bool FAligning = false;
  TNotifyEvent FOnEnter;
  TNotifyEvent FOnExit;
};

/// A control without a focusable window of its own (labels, images).
class TGraphicControl : public TControl {
  KW_CLASS(TGraphicControl)
 protected:
  void WndProc(TMessage& Message) override;
  /// Paints the control into the device context (HDC) of its window.
  virtual void Paint(void* DC) = 0;
};

/// The form that holds a control (null for a control that is on none).
TCustomForm* GetParentForm(const TControl* Control);

}  // namespace kwlog::vcl
