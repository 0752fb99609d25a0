// The check processor: runs the providers of a form, marks the failed controls with an
// image and its hint, moves the focus to the first failed control and beeps once.
#pragma once

#include "src/checks/KwLChecks.h"

namespace kwlog {

class TKwLCheckProcessor : public vcl::TComponent {
  KW_CLASS(TKwLCheckProcessor)
 public:
  static void Publish(vcl::TPublisher<TKwLCheckProcessor>& p);
  TKwLCheckProcessor() = default;
  /// Frees the providers (and with them the markers) before the owned components.
  ~TKwLCheckProcessor() override;
  /// Loads the default picture from the bitmap resource "KWL_FAILED" of the module that
  /// holds this code; raises EResNotFound when it is missing.
  void Create(vcl::TComponent* AOwner) override;

  /// The marker of every provider whose own Picture holds no bitmap; fuchsia is clear.
  vcl::TPicture* DefaultPicture() const { return FDefaultPicture.get(); }
  /// Copies Value into the default picture.
  void SetDefaultPicture(vcl::TPicture* Value);
  bool BeepOnError() const { return FBeepOnError; }
  void SetBeepOnError(bool Value) { FBeepOnError = Value; }
  TKwLCheckProviders* GetCheckProviders() const { return FCheckProviders.get(); }
  /// Replaces the providers by copies of Value's (of the base kind, as Assign makes them).
  void SetCheckProviders(TKwLCheckProviders* Value);

  /// Checks every provider from the first on; a check's error ends the run and leaves
  /// the later providers with their previous status.
  void CheckAllProviders();
  /// Providers whose status is csFailed now; runs no check.
  int FailedCount() const;
  /// Refreshes every marker from the current statuses, focuses the first failed control
  /// that may and can take the focus and makes one error sound.
  void HighlightFailed();
  /// Checks all and highlights when any failed; true when none failed.
  bool Execute();

 protected:
  /// A marker or check control destroyed by its parent, its owner or anyone else is
  /// forgotten by the providers that hold it.
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

 private:
  vcl::TOwned<vcl::TPicture> FDefaultPicture;
  vcl::TOwned<TKwLCheckProviders> FCheckProviders;
  bool FBeepOnError = true;
};

}  // namespace kwlog
