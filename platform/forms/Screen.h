// The screen object: display size, the forms and the active form and control.
#pragma once

#include <vector>

#include "platform/forms/Forms.h"

namespace kwlog::vcl {

/// The one screen object (see the global Screen).
class TScreen : public TComponent {
  KW_CLASS(TScreen)
 public:
  /// Size of the primary display in pixels.
  int Width() const;
  int Height() const;
  int PixelsPerInch() const;
  /// The active form when it is a TForm, else null.
  TForm* ActiveForm() const;
  /// The active form of any form class.
  TCustomForm* ActiveCustomForm() const { return FActiveCustomForm; }
  /// The focused control of the active form.
  TWinControl* ActiveControl() const { return FActiveControl; }
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int Index) const;

  /// Raised whenever ActiveControl changes.
  const TNotifyEvent& OnActiveControlChange() const { return FOnActiveControlChange; }
  void SetOnActiveControlChange(TNotifyEvent Value) { FOnActiveControlChange = std::move(Value); }
  /// Raised whenever ActiveCustomForm changes.
  const TNotifyEvent& OnActiveFormChange() const { return FOnActiveFormChange; }
  void SetOnActiveFormChange(TNotifyEvent Value) { FOnActiveFormChange = std::move(Value); }

  /// Called by forms and controls as windows gain the focus, activate and go away.
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  void SetActiveForm(TCustomForm* Form);
  void SetActiveControl(TWinControl* Control);
  void ControlDestroyed(TControl* Control);

 private:
  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveCustomForm = nullptr;
  TWinControl* FActiveControl = nullptr;
  TNotifyEvent FOnActiveControlChange;
  TNotifyEvent FOnActiveFormChange;
};

/// The screen object, made on first use.
TScreen* GetScreen();
/// The screen object if it was made, else null (never makes it).
TScreen* ExistingScreen();

/// Lets `Screen->Width()` read as on the platform while the object is made lazily.
struct TScreenRef {
  TScreen* operator->() const { return GetScreen(); }
  operator TScreen*() const { return GetScreen(); }
};
inline constexpr TScreenRef Screen{};

}  // namespace kwlog::vcl
