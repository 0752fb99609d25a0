/*
 * Builds a new input form with its controls and check processor for a test, and records beeps
 * while it runs. The form owns the rest, so releasing it ends the raw pointers' validity too.
 */
#include "tests/checks/ChecksFixture.h"

#include "platform/classes/StringList.h"
#include "tests/support/driver/Driver.h"

namespace kwtest {

using namespace kwlog::vcl;

void ChecksTest::SetUp() {
  Form.reset(NewForm(L"Input checks", 360, 220));
  Name = PutControl<TEdit>(Form.get(), 10, 10, 150);
  Age = PutControl<TEdit>(Form.get(), 10, 40, 60);
  Notes = PutControl<TMemo>(Form.get(), 10, 70, 150);
  Notes->SetHeight(60);
  Terms = PutControl<TCheckBox>(Form.get(), 10, 140, 120);
  Terms->SetCaption(L"Terms");
  Country = PutControl<TComboBox>(Form.get(), 10, 170, 120);
  Country->Items()->Add(L"Belgium");
  Country->Items()->Add(L"Norway");
  Processor = TComponent::New<kwlog::TKwLCheckProcessor>(Form.get());
  SetMessageBeepListener([this](unsigned type) { Beeps.push_back(type); });
}

void ChecksTest::TearDown() {
  // The listener captures this and writes to Beeps, so it is removed before anything is torn down.
  SetMessageBeepListener(nullptr);
  Form.reset();
  FormsTest::TearDown();
}

void ChecksTest::ShowForm() {
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return IsVisible(Form->Handle()); }));
}

}  // namespace kwtest
