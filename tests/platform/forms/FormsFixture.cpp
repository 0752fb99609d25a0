/*
 * Puts the application's shared state back after a forms test and builds ownerless forms in code,
 * sized by client area, so borders come on top.
 */
#include "tests/platform/forms/FormsFixture.h"

#include "tests/support/driver/Driver.h"

namespace kwtest {

using namespace kwlog::vcl;

void FormsTest::TearDown() {
  ResetApplicationEvents();
  Application->ResetTerminated();
}

TForm* NewForm(const std::wstring& caption, int clientWidth, int clientHeight) {
  TForm* form = TComponent::New<TForm>(nullptr);
  form->SetCaption(caption);
  form->SetClientWidth(clientWidth);
  form->SetClientHeight(clientHeight);
  return form;
}

}  // namespace kwtest
