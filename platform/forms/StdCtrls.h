// Standard controls: buttons, check boxes, labels, group boxes, edits, memos, combo boxes,
// list boxes.
#pragma once

#include "platform/classes/StringList.h"
#include "platform/forms/Controls.h"

namespace kwlog::vcl {

class TStrings;

/// Push button: BS_PUSHBUTTON / BS_DEFPUSHBUTTON. '&' in the caption marks the accelerator.
class TButton : public TWinControl {
  KW_CLASS(TButton)
 public:
  static void Publish(TPublisher<TButton>& p);
  void Create(TComponent* AOwner) override;
  /// Enter on its form presses it.
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  /// Escape on its form presses it.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  /// Non-zero: a click closes the modal form with this result.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  void Click() override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CommandNotify(unsigned Code) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

/// Check box with the three states; a click moves unchecked to checked (to grayed first
/// when AllowGrayed), checked to unchecked and grayed to checked.
class TCheckBox : public TWinControl {
  KW_CLASS(TCheckBox)
 public:
  static void Publish(TPublisher<TCheckBox>& p);
  void Create(TComponent* AOwner) override;
  /// True only for cbChecked; a grayed box is not checked.
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  /// Changing the state raises OnClick, as a click does.
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void CommandNotify(unsigned Code) override;

 private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

/// Static text painted by the control itself: font colour and style, word wrap,
/// transparency over its parent, optional sizing to its caption.
class TLabel : public TGraphicControl {
  KW_CLASS(TLabel)
 public:
  static void Publish(TPublisher<TLabel>& p);
  void Create(TComponent* AOwner) override;
  /// Size follows the caption (kept on, the default, whenever text or font change).
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  void SetText(const String& Value) override;

 protected:
  void Paint(void* DC) override;
  void FontChanged() override;
  void WindowCreated() override;
  void Loaded() override;

 private:
  void AdjustBounds();
  unsigned DrawFlags() const;

  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  TAlignment FAlignment = taLeftJustify;
};

/// Frame with a caption around other controls (BS_GROUPBOX).
class TGroupBox : public TWinControl {
  KW_CLASS(TGroupBox)
 public:
  static void Publish(TPublisher<TGroupBox>& p);
  void Create(TComponent* AOwner) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  TRect AlignRect() const override;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
/// Border of an edit or panel: only bsNone and bsSingle apply.
using TBorderStyle = TFormBorderStyle;
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

/// Base of the edit controls (EDIT window class).
class TCustomEdit : public TWinControl {
  KW_CLASS(TCustomEdit)
 public:
  static void Publish(TPublisher<TCustomEdit>& p);
  void Create(TComponent* AOwner) override;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  const String& Text() const override;
  void SetText(const String& Value) override;
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void CommandNotify(unsigned Code) override;
  void DestroyWnd() override;

 private:
  bool FReadOnly = false;
  TBorderStyle FBorderStyle = bsSingle;
  int FMaxLength = 0;
  TNotifyEvent FOnChange;
};

/// Single-line edit.
class TEdit : public TCustomEdit {
  KW_CLASS(TEdit)
};

/// Multi-line edit whose Lines are the lines of its text.
class TMemo : public TCustomEdit {
  KW_CLASS(TMemo)
 public:
  static void Publish(TPublisher<TMemo>& p);
  TMemo() = default;
  void Create(TComponent* AOwner) override;
  /// The text, line by line; writing Lines rewrites the text and the reverse.
  TStrings* Lines() const;
  void SetLines(TStrings* Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  void LinesChanged(TObject* Sender);
  void SyncLines() const;

  TOwned<TStrings> FLines;
  mutable bool FSyncingLines = false;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  bool FWantReturns = true;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

/// Combo box (COMBOBOX window class) with its item list.
class TComboBox : public TWinControl {
  KW_CLASS(TComboBox)
 public:
  static void Publish(TPublisher<TComboBox>& p);
  TComboBox() = default;
  void Create(TComponent* AOwner) override;
  TStrings* Items() const;
  void SetItems(TStrings* Value);
  /// Index of the selected item, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int Value);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  const String& Text() const override;
  void SetText(const String& Value) override;
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void DestroyWnd() override;
  void CommandNotify(unsigned Code) override;
  int ExtraWindowHeight() const override;

 private:
  void ItemsChanged(TObject* Sender);

  TOwned<TStrings> FItems;
  mutable int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  TNotifyEvent FOnChange;
};

/// List box (LISTBOX window class) with its item list, one item selectable; a double-click
/// on an item raises OnDblClick.
class TListBox : public TWinControl {
  KW_CLASS(TListBox)
 public:
  static void Publish(TPublisher<TListBox>& p);
  TListBox() = default;
  ~TListBox() override;
  void Create(TComponent* AOwner) override;
  TStrings* Items() const;
  void SetItems(TStrings* Value);
  /// Index of the selected item, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int Value);
  const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent Value) { FOnDblClick = std::move(Value); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void DestroyWnd() override;
  void CommandNotify(unsigned Code) override;

 private:
  void ItemsChanged(TObject* Sender);

  TStrings* FItems = nullptr;
  mutable int FItemIndex = -1;
  TNotifyEvent FOnDblClick;
};

}  // namespace kwlog::vcl
