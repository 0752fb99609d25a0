/*
 * Implements the checks for edit boxes, numeric edit boxes, checkboxes and comboboxes. Each
 * InternalCheck runs its base class's check first, then casts the linked control to the type it
 * knows and sets csFailed when the content breaks the rule; a control of another type is not
 * failed by that rule. The default hint texts serve twice: Create sets them, and HintMustBeStored
 * compares against them to tell a changed hint from the default.
 */
#include <cmath>

#include "platform/classes/StringList.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "src/checks/KwLChecks.h"
#include "src/core/Edition.h"

namespace kwlog {

using namespace vcl;

namespace {

const wchar_t* const EditHint = L"Editbox can not be empty";
const wchar_t* const NumericHint = L"Editbox must contain the value in range betwen %f and %f";
const wchar_t* const CheckboxHint = L"Checkbox must be checked";
const wchar_t* const ComboboxHint = L"Editbox can not be empty";

// Editions up to 250 compared only "above MaxValue", which a NaN bound never is.
constexpr bool NaNMaxValuePasses = Edition <= 250;

// Both bounds belong to the range: with 0 and 10, the value 10 passes and 10.5 fails.
bool InRange(double Value, double Min, double Max) {
  // Written as a negation so that NaN fails: each comparison with NaN is false, so a NaN value or
  // minimum ends here, which Value < Min would let through.
  if (!(Min <= Value)) return false;
  return Value <= Max || (NaNMaxValuePasses && std::isnan(Max));
}

}  // namespace

// ---- TKwLCheckProviderEdit

void TKwLCheckProviderEdit::Create(TCollection* Collection) {
  TKwLCheckProvider::Create(Collection);
  // Has to agree with the default declared in Publish, as do the initial values of the other kinds
  // here.
  FRequired = true;
  SetHintText(EditHint);
}

void TKwLCheckProviderEdit::Assign(TPersistent* Source) {
  TKwLCheckProvider::Assign(Source);
  // A source of another kind leaves FRequired as it is. A numeric check passes the cast too, since
  // it derives from this class.
  if (auto* other = dynamic_cast<TKwLCheckProviderEdit*>(Source)) FRequired = other->FRequired;
}

bool TKwLCheckProviderEdit::HintMustBeStored() const { return HintText() != EditHint; }

// Only text of length zero fails; a single space counts as filled in. With FRequired off, nothing
// beyond the base check happens.
void TKwLCheckProviderEdit::InternalCheck() {
  TKwLCheckProvider::InternalCheck();
  if (!FRequired) return;
  TControl* control = GetCheckControl();
  if (auto* memo = dynamic_cast<TMemo*>(control); memo && memo->Lines()->Text().empty()) {
    SetCheckStatus(csFailed);
    // A memo that has failed needs no second look as an edit control.
    return;
  }
  if (auto* edit = dynamic_cast<TCustomEdit*>(control); edit && edit->Text().empty())
    SetCheckStatus(csFailed);
}

void TKwLCheckProviderEdit::Publish(TPublisher<TKwLCheckProviderEdit>& p) {
  using T = TKwLCheckProviderEdit;
  p.Boolean(L"Required", &T::FRequired, &T::FRequired).Default(true);
}

// ---- TKwLCheckProviderNumericEdit

void TKwLCheckProviderNumericEdit::Create(TCollection* Collection) {
  TKwLCheckProviderEdit::Create(Collection);
  // With both bounds at 0 the only number that passes is 0, so a new check needs its range set
  // before it is of use: 5 fails against 0 to 0.
  FMinValue = 0;
  FMaxValue = 0;
  // Must follow the base Create, which has just set the edit box's hint.
  SetHintText(NumericHint);
}

void TKwLCheckProviderNumericEdit::Assign(TPersistent* Source) {
  TKwLCheckProviderEdit::Assign(Source);
  if (auto* other = dynamic_cast<TKwLCheckProviderNumericEdit*>(Source)) {
    FMinValue = other->FMinValue;
    FMaxValue = other->FMaxValue;
  }
}

bool TKwLCheckProviderNumericEdit::HintMustBeStored() const { return HintText() != NumericHint; }

// The two %f are filled in order, the minimum first.
String TKwLCheckProviderNumericEdit::GetHintText() const {
  return Format(NumericHint, {FMinValue, FMaxValue});
}

void TKwLCheckProviderNumericEdit::InternalCheck() {
  TKwLCheckProviderEdit::InternalCheck();
  auto* edit = dynamic_cast<TCustomEdit*>(GetCheckControl());
  // With Required on, empty text has failed in the base check already, and leaving here keeps it
  // away from StrToFloat.
  if (!edit || CheckStatus() == csFailed) return;
  if (!InRange(StrToFloat(edit->Text()), FMinValue, FMaxValue)) SetCheckStatus(csFailed);
}

void TKwLCheckProviderNumericEdit::Publish(TPublisher<TKwLCheckProviderNumericEdit>& p) {
  using T = TKwLCheckProviderNumericEdit;
  p.Float(L"MinValue", &T::FMinValue, &T::FMinValue).Default(0.0);
  p.Float(L"MaxValue", &T::FMaxValue, &T::FMaxValue).Default(0.0);
}

// ---- TKwLCheckProviderCheckbox

void TKwLCheckProviderCheckbox::Create(TCollection* Collection) {
  TKwLCheckProvider::Create(Collection);
  FChecked = true;
  SetHintText(CheckboxHint);
}

void TKwLCheckProviderCheckbox::Assign(TPersistent* Source) {
  TKwLCheckProvider::Assign(Source);
  if (auto* other = dynamic_cast<TKwLCheckProviderCheckbox*>(Source)) FChecked = other->FChecked;
}

bool TKwLCheckProviderCheckbox::HintMustBeStored() const { return HintText() != CheckboxHint; }

void TKwLCheckProviderCheckbox::InternalCheck() {
  TKwLCheckProvider::InternalCheck();
  auto* box = dynamic_cast<TCheckBox*>(GetCheckControl());
  // FChecked switches the rule on. When it is false a ticked and an unticked box both pass; it
  // does not ask for an unticked one.
  if (box && FChecked && !box->Checked()) SetCheckStatus(csFailed);
}

void TKwLCheckProviderCheckbox::Publish(TPublisher<TKwLCheckProviderCheckbox>& p) {
  using T = TKwLCheckProviderCheckbox;
  p.Boolean(L"Checked", &T::FChecked, &T::FChecked).Default(true);
}

// ---- TKwLCheckProviderCombobox

void TKwLCheckProviderCombobox::Create(TCollection* Collection) {
  TKwLCheckProvider::Create(Collection);
  FRequired = true;
  SetHintText(ComboboxHint);
}

void TKwLCheckProviderCombobox::Assign(TPersistent* Source) {
  TKwLCheckProvider::Assign(Source);
  if (auto* other = dynamic_cast<TKwLCheckProviderCombobox*>(Source)) FRequired = other->FRequired;
}

// Compares with the combobox's own constant, which has the same words as EditHint but can be
// changed apart from it.
bool TKwLCheckProviderCombobox::HintMustBeStored() const { return HintText() != ComboboxHint; }

void TKwLCheckProviderCombobox::InternalCheck() {
  TKwLCheckProvider::InternalCheck();
  auto* box = dynamic_cast<TComboBox*>(GetCheckControl());
  // Looks at the text and not at the selected item, so typed text that matches no list entry
  // passes.
  if (box && FRequired && box->Text().empty()) SetCheckStatus(csFailed);
}

void TKwLCheckProviderCombobox::Publish(TPublisher<TKwLCheckProviderCombobox>& p) {
  using T = TKwLCheckProviderCombobox;
  p.Boolean(L"Required", &T::FRequired, &T::FRequired).Default(true);
}

KW_REGISTER_CLASS(TKwLCheckProviderEdit, TKwLCheckProvider)
KW_REGISTER_CLASS(TKwLCheckProviderNumericEdit, TKwLCheckProviderEdit)
KW_REGISTER_CLASS(TKwLCheckProviderCheckbox, TKwLCheckProvider)
KW_REGISTER_CLASS(TKwLCheckProviderCombobox, TKwLCheckProvider)

}  // namespace kwlog
