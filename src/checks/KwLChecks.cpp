/*
 * Implements the base kind of provider and the collection that holds the providers of one
 * processor. ExecuteCheck sets the status and blanks the marker's picture; CreateLinkedImage,
 * called afterwards, turns that status into a shown or hidden marker. The marker has two holders,
 * the provider's smart pointer and the processor as its owning component, so Forget must drop the
 * pointer when the marker is destroyed from elsewhere. Marker and watch both need the collection's
 * processor; a provider without one still checks but shows nothing.
 */
#include "src/checks/KwLChecks.h"

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"

namespace kwlog {

using namespace vcl;

namespace {

const wchar_t* const BaseHint = L"Check failed.";

// The processor that owns the markers of Provider's collection; null when the provider
// belongs to no collection or the collection to no processor.
TComponent* MarkerOwner(const TKwLCheckProvider* Provider) {
  TCollection* collection = Provider->Collection();
  if (!collection) return nullptr;
  auto* providers = dynamic_cast<TKwLCheckProviders*>(collection);
  if (!providers)
    throw EInvalidCast(L"Invalid class typecast: " + String(collection->ClassName()) +
                       L" is not a TKwLCheckProviders");
  return providers->Processor();
}

// Gives each kind's New the same plain signature, so that the table in AddItemOfClass can hold
// them as function pointers.
template <class Kind>
TCollectionItem* MakeKind(TCollection* Collection) {
  return TCollectionItem::New<Kind>(Collection);
}

}  // namespace

// ---- TKwLCheckProvider

TKwLCheckProvider::TKwLCheckProvider() = default;

// The marker goes before the own picture, and the pointer is null while it goes, so that its
// notification finds nothing to forget here.
TKwLCheckProvider::~TKwLCheckProvider() { FLinkedImage.reset(); }

void TKwLCheckProvider::Create(TCollection* Collection) {
  TCollectionItem::Create(Collection);
  FPicture.reset(new TPicture());
  FFocusOnError = true;
  FCheckStatus = csUnknown;
  FHintText = BaseHint;
}

// CheckStatus, OnCheck and the marker are not copied: they stay those of this provider.
void TKwLCheckProvider::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TKwLCheckProvider*>(Source);
  if (!other) return TCollectionItem::Assign(Source);
  TCollection* collection = Collection();
  // Every way out below must reach EndUpdate once, the error path included, or the collection
  // would stay in its update.
  if (collection) collection->BeginUpdate();
  try {
    SetPicture(other->FPicture.get());
    // Goes through the setter so that this collection's processor watches the control too.
    SetCheckControl(other->FCheckControl);
    FHintText = other->FHintText;
    FFocusOnError = other->FFocusOnError;
  } catch (...) {
    if (collection) collection->EndUpdate();
    throw;
  }
  if (collection) collection->EndUpdate();
}

void TKwLCheckProvider::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

bool TKwLCheckProvider::HintMustBeStored() const { return FHintText != BaseHint; }

String TKwLCheckProvider::GetHintText() const { return FHintText; }

void TKwLCheckProvider::InternalCheck() { FCheckStatus = csValid; }

// The rule comes first so that OnCheck sees its result and has the last word on the status.
void TKwLCheckProvider::ExecuteCheck() {
  InternalCheck();
  if (FLinkedImage) FLinkedImage->Picture()->Assign(nullptr);
  if (FOnCheck.Assigned()) FOnCheck(this);
}

// Without a control on a parent, or without a processor to own the marker, there is no
// place for one: an existing marker is hidden and none is made.
void TKwLCheckProvider::CreateLinkedImage(TPicture* defPicture) {
  // A provider that has not failed gets no marker, but an existing one goes on, so that it is
  // hidden after a passed check.
  if (!FLinkedImage && FCheckStatus != csFailed) return;
  TComponent* owner = MarkerOwner(this);
  TWinControl* place = FCheckControl ? FCheckControl->Parent() : nullptr;
  if (!place || !owner) {
    if (FLinkedImage) FLinkedImage->SetVisible(false);
    return;
  }
  if (!FLinkedImage) FLinkedImage.reset(TComponent::New<TImage>(owner));
  auto* own = dynamic_cast<TBitmap*>(FPicture->Graphic());
  // A graphic that is missing, empty or no bitmap gives way to defPicture.
  FLinkedImage->SetPicture(own && !own->Empty() ? FPicture.get() : defPicture);
  FLinkedImage->SetTransparent(true);
  FLinkedImage->SetAutoSize(true);
  FLinkedImage->SetShowHint(true);
  FLinkedImage->SetParent(place);
  // A control at Left 10 with Width 100 gets its marker at 115. The size passed is the image's
  // own, so picture and AutoSize are set before.
  FLinkedImage->SetBounds(FCheckControl->Left() + FCheckControl->Width() + 5, FCheckControl->Top(),
                          FLinkedImage->Width(), FLinkedImage->Height());
  FLinkedImage->SetVisible(FCheckStatus == csFailed);
  FLinkedImage->SetHint(GetHintText());
}

void TKwLCheckProvider::SetCheckControl(TControl* Value) {
  FCheckControl = Value;
  auto* providers = dynamic_cast<TKwLCheckProviders*>(Collection());
  if (Value && providers && providers->Processor()) providers->Processor()->FreeNotification(Value);
}

// Compares addresses only, as the component may be partly destroyed by now.
void TKwLCheckProvider::Forget(TComponent* AComponent) {
  if (!AComponent) return;
  // Lets go without freeing: the marker is already being destroyed, and a reset would delete it a
  // second time.
  if (AComponent == FLinkedImage.get()) FLinkedImage.release();
  if (AComponent == FCheckControl) FCheckControl = nullptr;
}

void TKwLCheckProvider::Publish(TPublisher<TKwLCheckProvider>& p) {
  using T = TKwLCheckProvider;
  p.Object(L"Picture", &T::Picture, &T::SetPicture);
  p.Component(L"CheckControl", &T::GetCheckControl, &T::SetCheckControl);
  p.String(L"HintText", &T::FHintText, &T::FHintText).Stored(&T::HintMustBeStored);
  // Repeats the value that Create sets; the two must change together.
  p.Boolean(L"FocusOnError", &T::FFocusOnError, &T::FFocusOnError).Default(true);
  p.Event(L"OnCheck", &T::FOnCheck, &T::FOnCheck);
}

// ---- TKwLCheckProviders

TKwLCheckProviders::TKwLCheckProviders(TComponent* AProcessor)
    : TCollection(ItemClassOf<TKwLCheckProvider>), FProcessor(AProcessor) {}

// The cast holds because the constructor gives the collection TKwLCheckProvider as its item class.
TKwLCheckProvider* TKwLCheckProviders::Add() {
  return static_cast<TKwLCheckProvider*>(TCollection::Add());
}

TKwLCheckProvider* TKwLCheckProviders::GetCheckProvider(int Index) const {
  return static_cast<TKwLCheckProvider*>(Items(Index));
}

void TKwLCheckProviders::SetCheckProvider(int Index, TKwLCheckProvider* Value) {
  GetCheckProvider(Index)->Assign(Value);
}

// Finds the kind by name without regard to case. A new kind needs its own row in the table, or its
// name ends in the class-not-found error.
TCollectionItem* TKwLCheckProviders::AddItemOfClass(const String& ClassName) {
  struct TKind {
    const wchar_t* Name;
    TCollectionItem* (*Make)(TCollection*);
  };
  static const TKind Kinds[] = {
      {L"TKwLCheckProvider", MakeKind<TKwLCheckProvider>},
      {L"TKwLCheckProviderEdit", MakeKind<TKwLCheckProviderEdit>},
      {L"TKwLCheckProviderNumericEdit", MakeKind<TKwLCheckProviderNumericEdit>},
      {L"TKwLCheckProviderCheckbox", MakeKind<TKwLCheckProviderCheckbox>},
      {L"TKwLCheckProviderCombobox", MakeKind<TKwLCheckProviderCombobox>},
  };
  for (const TKind& kind : Kinds)
    if (SameText(ClassName, kind.Name)) return kind.Make(this);
  detail::RaiseClassNotFound(ClassName);
}

KW_REGISTER_CLASS(TKwLCheckProvider, vcl::TCollectionItem)
KW_REGISTER_CLASS(TKwLCheckProviders, vcl::TCollection)

}  // namespace kwlog
