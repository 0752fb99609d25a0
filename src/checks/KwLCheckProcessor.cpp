/*
 * Runs a list of checks over a form's controls and shows the user which ones failed. Execute first
 * lets every provider check its control, then counts the failures from the status each provider
 * keeps, and only when there are some goes through the list again to mark, focus and beep. The
 * processor owns both the provider list and the default failure picture, and passes on component
 * removals so that providers can drop their references.
 */
#include "src/checks/KwLCheckProcessor.h"

#include <windows.h>

#include "platform/classes/Streams.h"
#include "platform/forms/Graphics.h"

namespace kwlog {

using namespace vcl;

// Null while the providers go: each frees its marker, and the marker's notification must
// not reach the providers being freed.
TKwLCheckProcessor::~TKwLCheckProcessor() { FCheckProviders.reset(); }

void TKwLCheckProcessor::Create(TComponent* AOwner) {
  TComponent::Create(AOwner);
  FDefaultPicture.reset(new TPicture());
  TBitmap* bitmap = FDefaultPicture->Bitmap();
  bitmap->LoadFromResourceName(FindClassHInstance(this), L"KWL_FAILED");
  // Fuchsia pixels of the picture are the ones left see-through.
  bitmap->SetTransparentColor(clFuchsia);
  bitmap->SetTransparent(true);
  FCheckProviders.reset(new TKwLCheckProviders(this));
  FBeepOnError = true;
}

void TKwLCheckProcessor::SetDefaultPicture(TPicture* Value) { FDefaultPicture->Assign(Value); }

void TKwLCheckProcessor::SetCheckProviders(TKwLCheckProviders* Value) {
  FCheckProviders->Assign(Value);
}

// Does not stop at the first failure, so that FailedCount and HighlightFailed see a fresh status
// for the whole list.
void TKwLCheckProcessor::CheckAllProviders() {
  for (int i = 0; i < FCheckProviders->Count(); ++i)
    FCheckProviders->GetCheckProvider(i)->ExecuteCheck();
}

int TKwLCheckProcessor::FailedCount() const {
  int failed = 0;
  for (int i = 0; i < FCheckProviders->Count(); ++i)
    if (FCheckProviders->GetCheckProvider(i)->CheckStatus() == csFailed) ++failed;
  return failed;
}

void TKwLCheckProcessor::HighlightFailed() {
  bool focusGiven = false;
  bool beepGiven = false;
  for (int i = 0; i < FCheckProviders->Count(); ++i) {
    TKwLCheckProvider* provider = FCheckProviders->GetCheckProvider(i);
    // Stands before the status test, so it is called for passed providers as well; moved below the
    // continue it would reach the failed ones alone.
    provider->CreateLinkedImage(FDefaultPicture.get());
    if (provider->CheckStatus() != csFailed) continue;
    auto* control = dynamic_cast<TWinControl*>(provider->GetCheckControl());
    // Focus goes to the first failed control that asks for it and can take it. If the first of
    // three failures is disabled, the second gets the focus and the third leaves it there.
    if (provider->FocusOnError() && !focusGiven && control && control->CanFocus()) {
      control->SetFocus();
      focusGiven = true;
    }
    // Sounds once per run however many checks failed, and independently of whether a control got
    // the focus.
    if (FBeepOnError && !beepGiven) {
      beepGiven = true;
      vcl::MessageBeep(MB_ICONERROR);
    }
  }
}

// True when nothing failed, which includes an empty provider list.
bool TKwLCheckProcessor::Execute() {
  CheckAllProviders();
  int failed = FailedCount();
  if (failed > 0) HighlightFailed();
  return failed == 0;
}

void TKwLCheckProcessor::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The list is also null before Create has made it, so a removal notified that early ends here.
  if (Operation != opRemove || !FCheckProviders) return;
  for (int i = 0; i < FCheckProviders->Count(); ++i)
    FCheckProviders->GetCheckProvider(i)->Forget(AComponent);
}

void TKwLCheckProcessor::Publish(TPublisher<TKwLCheckProcessor>& p) {
  using T = TKwLCheckProcessor;
  p.Object(L"DefaultPicture", &T::DefaultPicture, &T::SetDefaultPicture);
  p.Boolean(L"BeepOnError", &T::FBeepOnError, &T::FBeepOnError).Default(true);
  p.Collection(L"CheckProviders", &T::GetCheckProviders, &T::SetCheckProviders);
}

KW_REGISTER_CLASS(TKwLCheckProcessor, vcl::TComponent)

}  // namespace kwlog
