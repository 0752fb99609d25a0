// Input checks: providers that each apply one rule to one input control of a form, and
// the collection a check processor holds them in.
#pragma once

#include "platform/classes/Collection.h"
#include "platform/classes/Published.h"
#include "platform/forms/Controls.h"

namespace kwlog::vcl {
class TImage;
class TPicture;
}  // namespace kwlog::vcl

namespace kwlog {

enum TKwLCheckStatus { csUnknown, csValid, csFailed };

/// A provider of the base kind: its own rule always passes, so only its OnCheck callback
/// (or the application) can fail it. The kinds below add the rules for edits, numeric
/// edits, check boxes and combo boxes.
class TKwLCheckProvider : public vcl::TCollectionItem {
  KW_CLASS(TKwLCheckProvider)
 public:
  static void Publish(vcl::TPublisher<TKwLCheckProvider>& p);
  TKwLCheckProvider();
  /// Frees the marker (unless its parent or owner already did) and the own picture.
  ~TKwLCheckProvider() override;
  void Create(vcl::TCollection* Collection) override;
  /// Copies Picture, CheckControl, HintText and FocusOnError from any provider kind;
  /// anything else raises EConvertError.
  void Assign(vcl::TPersistent* Source) override;

  vcl::TPicture* Picture() const { return FPicture.get(); }
  /// Copies Value into the provider's own picture.
  void SetPicture(vcl::TPicture* Value);
  vcl::TControl* GetCheckControl() const { return FCheckControl; }
  /// Not owned. The processor of the collection watches it, so that a control freed
  /// while still checked is forgotten (the provider then has no control and passes).
  void SetCheckControl(vcl::TControl* Value);
  const vcl::String& HintText() const { return FHintText; }
  void SetHintText(const vcl::String& Value) { FHintText = Value; }
  bool FocusOnError() const { return FFocusOnError; }
  void SetFocusOnError(bool Value) { FFocusOnError = Value; }
  TKwLCheckStatus CheckStatus() const { return FCheckStatus; }
  void SetCheckStatus(TKwLCheckStatus Value) { FCheckStatus = Value; }
  /// Runs after the kind's rule; may read and overwrite CheckStatus.
  const vcl::TNotifyEvent& OnCheck() const { return FOnCheck; }
  void SetOnCheck(vcl::TNotifyEvent Value) { FOnCheck = std::move(Value); }
  /// The marker image, null until the provider first failed when highlighted. The provider
  /// frees it, unless its parent or owner frees it first (Forget then lets it go).
  vcl::TImage* LinkedImage() const { return FLinkedImage.get(); }

  /// Whether HintText differs from the kind's default text (and so is stored).
  virtual bool HintMustBeStored() const;
  /// The marker's hint.
  virtual vcl::String GetHintText() const;
  /// Runs the rule, clears the marker's picture, then calls OnCheck. Conversion errors
  /// of the numeric kind leave before the last two steps.
  void ExecuteCheck();
  /// Creates the marker of a failed provider on first need and brings an existing one up
  /// to date: picture (own bitmap or defPicture), place 5 pixels right of the control,
  /// visible exactly while failed, hint. Raises EInvalidCast when the provider's
  /// collection is not a TKwLCheckProviders.
  void CreateLinkedImage(vcl::TPicture* defPicture);
  /// Told by the processor that AComponent is being destroyed: the marker or check
  /// control that it was is forgotten.
  void Forget(vcl::TComponent* AComponent);

 protected:
  /// Applies the kind's rule to the check control and sets CheckStatus.
  virtual void InternalCheck();

 private:
  vcl::TOwned<vcl::TPicture> FPicture;
  vcl::TControl* FCheckControl = nullptr;
  vcl::String FHintText;
  bool FFocusOnError = true;
  TKwLCheckStatus FCheckStatus = csUnknown;
  vcl::TNotifyEvent FOnCheck;
  vcl::TOwned<vcl::TImage> FLinkedImage;
};

/// Fails an empty edit or memo while Required; a text of spaces is not empty.
class TKwLCheckProviderEdit : public TKwLCheckProvider {
  KW_CLASS(TKwLCheckProviderEdit)
 public:
  static void Publish(vcl::TPublisher<TKwLCheckProviderEdit>& p);
  void Create(vcl::TCollection* Collection) override;
  void Assign(vcl::TPersistent* Source) override;
  bool HintMustBeStored() const override;
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }

 protected:
  void InternalCheck() override;

 private:
  bool FRequired = true;
};

/// The edit rule, then the edit's text as a number of the current locale must lie in
/// [MinValue, MaxValue]; a text that is no number raises EConvertError.
class TKwLCheckProviderNumericEdit : public TKwLCheckProviderEdit {
  KW_CLASS(TKwLCheckProviderNumericEdit)
 public:
  static void Publish(vcl::TPublisher<TKwLCheckProviderNumericEdit>& p);
  void Create(vcl::TCollection* Collection) override;
  void Assign(vcl::TPersistent* Source) override;
  bool HintMustBeStored() const override;
  /// The range with both bounds, whatever HintText holds.
  vcl::String GetHintText() const override;
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value) { FMaxValue = Value; }

 protected:
  void InternalCheck() override;

 private:
  double FMinValue = 0;
  double FMaxValue = 0;
};

/// Fails a check box that is not checked (greyed counts as not checked) while Checked.
class TKwLCheckProviderCheckbox : public TKwLCheckProvider {
  KW_CLASS(TKwLCheckProviderCheckbox)
 public:
  static void Publish(vcl::TPublisher<TKwLCheckProviderCheckbox>& p);
  void Create(vcl::TCollection* Collection) override;
  void Assign(vcl::TPersistent* Source) override;
  bool HintMustBeStored() const override;
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value) { FChecked = Value; }

 protected:
  void InternalCheck() override;

 private:
  bool FChecked = true;
};

/// Fails a combo box with an empty text while Required (the item index is not consulted).
class TKwLCheckProviderCombobox : public TKwLCheckProvider {
  KW_CLASS(TKwLCheckProviderCombobox)
 public:
  static void Publish(vcl::TPublisher<TKwLCheckProviderCombobox>& p);
  void Create(vcl::TCollection* Collection) override;
  void Assign(vcl::TPersistent* Source) override;
  bool HintMustBeStored() const override;
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }

 protected:
  void InternalCheck() override;

 private:
  bool FRequired = true;
};

/// A provider class for applications: makes a new, not yet created provider of a kind.
using TKwLCheckProviderClass = TKwLCheckProvider* (*)();

/// The providers of one processor, owned by the collection. Add and the generic handling
/// make providers of the base kind; a kind is made with TCollectionItem::New<Kind>(this).
/// Form files keep each provider's kind (see StoresItemClass).
class TKwLCheckProviders : public vcl::TCollection {
  KW_CLASS(TKwLCheckProviders)
 public:
  explicit TKwLCheckProviders(vcl::TComponent* AProcessor);
  TKwLCheckProvider* Add();
  vcl::TComponent* Processor() const { return FProcessor; }
  vcl::TPersistent* GetOwner() override { return FProcessor; }
  /// Raises EListError when Index is out of range.
  TKwLCheckProvider* GetCheckProvider(int Index) const;
  /// Copies Value into the provider at Index, which stays the same object.
  void SetCheckProvider(int Index, TKwLCheckProvider* Value);
  TKwLCheckProvider* operator[](int Index) const { return GetCheckProvider(Index); }

  bool StoresItemClass() const override { return true; }
  vcl::TCollectionItem* AddItemOfClass(const vcl::String& ClassName) override;

 private:
  vcl::TComponent* FProcessor;
};

}  // namespace kwlog
