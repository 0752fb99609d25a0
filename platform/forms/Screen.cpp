/*
 * Makes the single screen object on demand and records which forms exist and which form and
 * control are active. Setters store the new value before raising the change event, so a handler
 * already reads the new state, and setting the same value again raises nothing.
 */
#include <windows.h>

#include "platform/forms/Screen.h"

#include <algorithm>

namespace kwlog::vcl {

namespace {
TScreen* TheScreen = nullptr;
}

TScreen* GetScreen() {
  if (!TheScreen) TheScreen = TComponent::New<TScreen>(nullptr);
  return TheScreen;
}

TScreen* ExistingScreen() { return TheScreen; }

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

int TScreen::PixelsPerInch() const {
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi;
}

TForm* TScreen::ActiveForm() const { return dynamic_cast<TForm*>(FActiveCustomForm); }

TCustomForm* TScreen::Forms(int Index) const {
  if (Index < 0 || Index >= FormCount())
    throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return FForms[static_cast<size_t>(Index)];
}

void TScreen::AddForm(TCustomForm* Form) {
  if (std::find(FForms.begin(), FForms.end(), Form) == FForms.end()) FForms.push_back(Form);
}

// The form leaves the list first, so a handler run by ControlDestroyed no longer finds it among
// Forms.
void TScreen::RemoveForm(TCustomForm* Form) {
  std::erase(FForms, Form);
  ControlDestroyed(Form);
}

void TScreen::SetActiveForm(TCustomForm* Form) {
  if (Form == FActiveCustomForm) return;
  FActiveCustomForm = Form;
  FOnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  FActiveControl = Control;
  FOnActiveControlChange(this);
}

// Clears the pointers through the setters, so listeners are told before the object is gone.
void TScreen::ControlDestroyed(TControl* Control) {
  if (Control == FActiveControl) SetActiveControl(nullptr);
  if (Control == FActiveCustomForm) SetActiveForm(nullptr);
}

}  // namespace kwlog::vcl
