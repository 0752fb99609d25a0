// Published tables of the standard controls, so that stored forms load into them.
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Published.h"
#include "platform/classes/StringList.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/WindowClass.h"

namespace kwlog::vcl {

namespace {

// Edits, panels and forms share this list. The names are passed without values, so their position
// has to match the order of the enumerators; a name inserted in the middle would shift those after
// it.
const std::initializer_list<const wchar_t*> kBorderStyles = {
    L"bsNone", L"bsSingle", L"bsSizeable", L"bsDialog", L"bsToolWindow", L"bsSizeToolWin"};
const std::initializer_list<const wchar_t*> kAlignments = {L"taLeftJustify", L"taRightJustify",
                                                           L"taCenter"};

// Caption is published by the controls that show one, Text by the edits.
template <class T>
void PublishCaption(TPublisher<T>& p) {
  // T is deduced from the publisher, so the one template serves every class that offers Caption
  // and SetCaption, and the property name is spelled in a single place.
  p.String(L"Caption", &T::Caption, &T::SetCaption);
}

template <class T>
void PublishText(TPublisher<T>& p) {
  p.String(L"Text", &T::Text, &T::SetText);
}

}  // namespace

void TFont::Publish(TPublisher<TFont>& p) {
  using T = TFont;
  // Charset and Color are plain integers with a table of identifiers beside them, so that a value
  // can go by a name as well as a number.
  p.Integer(L"Charset", &T::Charset, &T::SetCharset).Idents(CharsetIdents());
  p.Integer(L"Color", &T::Color, &T::SetColor).Idents(ColorIdents());
  p.Integer(L"Height", &T::Height, &T::SetHeight);
  p.String(L"Name", &T::Name, &T::SetName);
  p.Set(L"Style", &T::Style, &T::SetStyle,
        {L"fsBold", L"fsItalic", L"fsUnderline", L"fsStrikeOut"});
}

void TControl::Publish(TPublisher<TControl>& p) {
  using T = TControl;
  p.Integer(L"Left", &T::Left, &T::SetLeft);
  p.Integer(L"Top", &T::Top, &T::SetTop);
  p.Integer(L"Width", &T::Width, &T::SetWidth);
  p.Integer(L"Height", &T::Height, &T::SetHeight);
  p.Enum(L"Align", &T::Align, &T::SetAlign,
         {L"alNone", L"alTop", L"alBottom", L"alLeft", L"alRight", L"alClient"})
      .Default(alNone);
  // Color, Font and ShowHint can follow the parent, as the ParentColor, ParentFont and
  // ParentShowHint switches show. No constant could tell whether such a value is the control's
  // own, so a member function is asked instead of comparing with a Default.
  p.Integer(L"Color", &T::Color, &T::SetColor).Stored(&T::ColorStored).Idents(ColorIdents());
  p.Integer(L"Cursor", &T::Cursor, &T::SetCursor).Default(crDefault).Idents(CursorIdents());
  p.Object(L"Font", &T::Font, &T::SetFont).Stored(&T::FontStored);
  p.Boolean(L"Enabled", &T::Enabled, &T::SetEnabled).Default(true);
  p.Integer(L"HelpContext", &T::HelpContext, &T::SetHelpContext).Default(0);
  p.String(L"Hint", &T::Hint, &T::SetHint);
  // ParentColor defaults to false while ParentFont and ParentShowHint default to true, so the
  // three lines are not interchangeable.
  p.Boolean(L"ParentColor", &T::ParentColor, &T::SetParentColor).Default(false);
  p.Boolean(L"ParentFont", &T::ParentFont, &T::SetParentFont).Default(true);
  p.Boolean(L"ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint).Default(true);
  p.Boolean(L"ShowHint", &T::ShowHint, &T::SetShowHint).Stored(&T::ShowHintStored);
  p.Integer(L"Tag", &T::Tag, &T::SetTag).Default(0);
  p.Boolean(L"Visible", &T::Visible, &T::SetVisible).Default(true);
  p.Event(L"OnClick", &T::OnClick, &T::SetOnClick);
}

void TWinControl::Publish(TPublisher<TWinControl>& p) {
  using T = TWinControl;
  // The default of -1 lies outside the range of real positions, which count from 0, so it cannot
  // be mistaken for the first place in the tab order.
  p.Integer(L"TabOrder", &T::TabOrder, &T::SetTabOrder).Default(-1);
  p.Boolean(L"TabStop", &T::TabStop, &T::SetTabStop);
  p.Event(L"OnEnter", &T::OnEnter, &T::SetOnEnter);
  p.Event(L"OnExit", &T::OnExit, &T::SetOnExit);
}

void TButton::Publish(TPublisher<TButton>& p) {
  using T = TButton;
  // Cancel and Default are the two flags by which TCustomForm::FindDefaultButton picks a button.
  // Both default to false, so a button takes part only when it is marked.
  p.Boolean(L"Cancel", &T::Cancel, &T::SetCancel).Default(false);
  PublishCaption(p);
  p.Boolean(L"Default", &T::Default, &T::SetDefault).Default(false);
  // mrNone is also the value on which TCustomForm::ShowModal keeps looping, so it stands for a
  // button without a result of its own.
  p.Integer(L"ModalResult", &T::ModalResult, &T::SetModalResult).Default(mrNone);
}

void TCheckBox::Publish(TPublisher<TCheckBox>& p) {
  using T = TCheckBox;
  p.Boolean(L"AllowGrayed", &T::AllowGrayed, &T::SetAllowGrayed).Default(false);
  PublishCaption(p);
  // Checked is never stored because State already holds the same information and more: a boolean
  // cannot express cbGrayed, and storing both would allow them to disagree.
  p.Boolean(L"Checked", &T::Checked, &T::SetChecked).Stored(false);
  p.Enum(L"State", &T::State, &T::SetState, {L"cbUnchecked", L"cbChecked", L"cbGrayed"})
      .Default(cbUnchecked);
}

void TLabel::Publish(TPublisher<TLabel>& p) {
  using T = TLabel;
  // The name list is shared with TPanel but the default is not: labels start at taLeftJustify,
  // panels at taCenter.
  p.Enum(L"Alignment", &T::Alignment, &T::SetAlignment, kAlignments).Default(taLeftJustify);
  p.Boolean(L"AutoSize", &T::AutoSize, &T::SetAutoSize).Default(true);
  PublishCaption(p);
  p.Boolean(L"Transparent", &T::Transparent, &T::SetTransparent).Default(false);
  p.Boolean(L"WordWrap", &T::WordWrap, &T::SetWordWrap).Default(false);
}

void TGroupBox::Publish(TPublisher<TGroupBox>& p) { PublishCaption(p); }

// TEdit and TMemo are registered below with TCustomEdit as their base, so these properties are
// described once for both and a change here touches both.
void TCustomEdit::Publish(TPublisher<TCustomEdit>& p) {
  using T = TCustomEdit;
  p.Enum(L"BorderStyle", &T::BorderStyle, &T::SetBorderStyle, kBorderStyles).Default(bsSingle);
  p.Integer(L"MaxLength", &T::MaxLength, &T::SetMaxLength).Default(0);
  p.Boolean(L"ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
  PublishText(p);
  p.Event(L"OnChange", &T::OnChange, &T::SetOnChange);
}

void TMemo::Publish(TPublisher<TMemo>& p) {
  using T = TMemo;
  // Lines is handed over as a whole string list, with SetLines receiving the complete new
  // contents.
  p.Strings(L"Lines", &T::Lines, &T::SetLines);
  p.Enum(L"ScrollBars", &T::ScrollBars, &T::SetScrollBars,
         {L"ssNone", L"ssHorizontal", L"ssVertical", L"ssBoth"})
      .Default(ssNone);
  p.Boolean(L"WantReturns", &T::WantReturns, &T::SetWantReturns).Default(true);
  p.Boolean(L"WordWrap", &T::WordWrap, &T::SetWordWrap).Default(true);
}

void TComboBox::Publish(TPublisher<TComboBox>& p) {
  using T = TComboBox;
  // Items is listed ahead of ItemIndex because an index means something only once the entries
  // exist. An ItemIndex of -1 means that nothing is selected.
  p.Strings(L"Items", &T::Items, &T::SetItems);
  p.Integer(L"ItemIndex", &T::ItemIndex, &T::SetItemIndex).Default(-1);
  p.Enum(L"Style", &T::Style, &T::SetStyle, {L"csDropDown", L"csSimple", L"csDropDownList"})
      .Default(csDropDown);
  PublishText(p);
  p.Event(L"OnChange", &T::OnChange, &T::SetOnChange);
}

void TListBox::Publish(TPublisher<TListBox>& p) {
  using T = TListBox;
  p.Strings(L"Items", &T::Items, &T::SetItems);
  p.Integer(L"ItemIndex", &T::ItemIndex, &T::SetItemIndex).Default(-1);
  p.Event(L"OnDblClick", &T::OnDblClick, &T::SetOnDblClick);
}

void TPanel::Publish(TPublisher<TPanel>& p) {
  using T = TPanel;
  // The defaults here repeat the field initialisers of TPanel: taCenter, bvNone, bvRaised, 1 and
  // bsNone. Change the two together, or the published default no longer describes a freshly made
  // panel.
  p.Enum(L"Alignment", &T::Alignment, &T::SetAlignment, kAlignments).Default(taCenter);
  // Same order as TBevelCut, from bvNone = 0 to bvSpace = 3. One list serves both bevels, whose
  // defaults differ.
  const std::initializer_list<const wchar_t*> bevels = {L"bvNone", L"bvLowered", L"bvRaised",
                                                        L"bvSpace"};
  p.Enum(L"BevelInner", &T::BevelInner, &T::SetBevelInner, bevels).Default(bvNone);
  p.Enum(L"BevelOuter", &T::BevelOuter, &T::SetBevelOuter, bevels).Default(bvRaised);
  p.Integer(L"BevelWidth", &T::BevelWidth, &T::SetBevelWidth).Default(1);
  p.Enum(L"BorderStyle", &T::BorderStyle, &T::SetBorderStyle, kBorderStyles).Default(bsNone);
  PublishCaption(p);
}

void TImage::Publish(TPublisher<TImage>& p) {
  using T = TImage;
  // AutoSize, Transparent and Picture may be set in any order: SetAutoSize runs PictureChanged
  // itself, SetTransparent updates a graphic that is already there, and a picture that changes
  // later reaches PictureChanged through its change event.
  p.Boolean(L"AutoSize", &T::AutoSize, &T::SetAutoSize).Default(false);
  p.Boolean(L"Center", &T::Center, &T::SetCenter).Default(false);
  p.Object(L"Picture", &T::Picture, &T::SetPicture);
  p.Boolean(L"Stretch", &T::Stretch, &T::SetStretch).Default(false);
  p.Boolean(L"Transparent", &T::Transparent, &T::SetTransparent).Default(false);
}

void TCustomForm::Publish(TPublisher<TCustomForm>& p) {
  using T = TCustomForm;
  p.Enum(L"BorderStyle", &T::BorderStyle, &T::SetBorderStyle, kBorderStyles).Default(bsSizeable);
  PublishCaption(p);
  // The client size is published besides the Width and Height of TControl because it does not
  // depend on the frame; SetBorderStyle preserves it for the same reason.
  p.Integer(L"ClientHeight", &T::ClientHeight, &T::SetClientHeight);
  p.Integer(L"ClientWidth", &T::ClientWidth, &T::SetClientWidth);
  p.Object(L"Icon", &T::Icon, &T::SetIcon);
  p.Boolean(L"OldCreateOrder", &T::OldCreateOrder, &T::SetOldCreateOrder).Default(false);
  p.Integer(L"PixelsPerInch", &T::PixelsPerInch, &T::SetPixelsPerInch);
  // PlaceOnShow acts on the four centring positions and leaves the bounds alone for the others.
  p.Enum(L"Position", &T::Position, &T::SetPosition,
         {L"poDesigned", L"poDefault", L"poDefaultPosOnly", L"poDefaultSizeOnly", L"poScreenCenter",
          L"poDesktopCenter", L"poMainFormCenter", L"poOwnerFormCenter"})
      .Default(poDesigned);
  p.Integer(L"TextHeight", &T::TextHeight, &T::SetTextHeight);
  p.Event(L"OnClose", &T::OnClose, &T::SetOnClose);
  p.Event(L"OnCloseQuery", &T::OnCloseQuery, &T::SetOnCloseQuery);
  // A handler named in the stored form is in place in time, since TCustomForm::Create reads the
  // form before it fires OnCreate.
  p.Event(L"OnCreate", &T::OnCreate, &T::SetOnCreate);
  p.Event(L"OnDestroy", &T::OnDestroy, &T::SetOnDestroy);
  p.Event(L"OnHide", &T::OnHide, &T::SetOnHide);
  p.Event(L"OnShow", &T::OnShow, &T::SetOnShow);
}

// Each line pairs a class with its direct base, and bases come before the classes built on them.
// Keep that order when adding a class, and name the nearest base, since a panel's Left and
// TabOrder are described only in the tables of TControl and TWinControl.
KW_REGISTER_CLASS(TFont, TPersistent)
KW_REGISTER_CLASS(TGraphic, TPersistent)
KW_REGISTER_CLASS(TPicture, TPersistent)
KW_REGISTER_CLASS(TIcon, TGraphic)
KW_REGISTER_CLASS(TBitmap, TGraphic)
KW_REGISTER_CLASS(TControl, TComponent)
KW_REGISTER_CLASS(TWinControl, TControl)
KW_REGISTER_CLASS(TGraphicControl, TControl)
KW_REGISTER_CLASS(TButton, TWinControl)
KW_REGISTER_CLASS(TCheckBox, TWinControl)
KW_REGISTER_CLASS(TLabel, TGraphicControl)
KW_REGISTER_CLASS(TGroupBox, TWinControl)
KW_REGISTER_CLASS(TCustomEdit, TWinControl)
KW_REGISTER_CLASS(TEdit, TCustomEdit)
KW_REGISTER_CLASS(TMemo, TCustomEdit)
KW_REGISTER_CLASS(TComboBox, TWinControl)
KW_REGISTER_CLASS(TListBox, TWinControl)
KW_REGISTER_CLASS(TPanel, TWinControl)
KW_REGISTER_CLASS(TImage, TGraphicControl)
KW_REGISTER_CLASS(TCustomForm, TWinControl)
KW_REGISTER_CLASS(TForm, TCustomForm)

void RegisterFormClasses() {
  // Runs for every form created, just before its stored form is read, so registering a class again
  // must do no harm. The list holds the concrete controls and TForm; intermediate bases such as
  // TWinControl and TCustomEdit are left out.
  RegisterClasses({ClassOf<TButton>(), ClassOf<TCheckBox>(), ClassOf<TLabel>(),
                   ClassOf<TGroupBox>(), ClassOf<TEdit>(), ClassOf<TMemo>(), ClassOf<TComboBox>(),
                   ClassOf<TListBox>(), ClassOf<TPanel>(), ClassOf<TImage>(), ClassOf<TForm>()});
}

}  // namespace kwlog::vcl
