// Shared set-up of the input check tests: an input form with one control of each kind a
// provider tests, a check processor owned by the form, and the sounds the processor made.
#pragma once

#include <vector>

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "src/checks/KwLCheckProcessor.h"
#include "tests/platform/forms/FormsFixture.h"

namespace kwtest {

/// A control of class T on parent at (left, top), width wide; owned by parent's form.
template <class T>
T* PutControl(kwlog::vcl::TWinControl* parent, int left, int top, int width) {
  T* c = kwlog::vcl::TComponent::New<T>(parent->Owner() ? parent->Owner() : parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, c->Height());
  return c;
}

/// The form and its controls exist (not shown) from SetUp to TearDown; MessageBeep calls
/// are recorded in Beeps.
class ChecksTest : public FormsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Shows the form and waits until it is on screen.
  void ShowForm();
  /// Appends a provider of Kind bound to control.
  template <class Kind>
  Kind* AddProvider(kwlog::vcl::TControl* control) {
    Kind* p = kwlog::vcl::TCollectionItem::New<Kind>(Processor->GetCheckProviders());
    p->SetCheckControl(control);
    return p;
  }

  kwlog::vcl::TOwned<kwlog::vcl::TForm> Form;
  kwlog::vcl::TEdit* Name = nullptr;
  kwlog::vcl::TEdit* Age = nullptr;
  kwlog::vcl::TMemo* Notes = nullptr;
  kwlog::vcl::TCheckBox* Terms = nullptr;
  kwlog::vcl::TComboBox* Country = nullptr;
  kwlog::TKwLCheckProcessor* Processor = nullptr;
  std::vector<unsigned> Beeps;
};

}  // namespace kwtest
