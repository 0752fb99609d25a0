#include "tests/platform/forms/FormsFixture.h"

namespace kwtest {

using namespace kwlog::vcl;

void FormsTest::TearDown() {
  TApplication* app = Application;
  app->SetOnActivate({});
  app->SetOnDeactivate({});
  app->SetOnException({});
  app->SetOnIdle({});
  app->SetOnHelp({});
  app->SetOnHint({});
  app->SetOnMessage({});
  app->SetOnMinimize({});
  app->SetOnRestore({});
  app->SetOnShowHint({});
  app->SetMainForm(nullptr);
  app->CancelHint();
  app->ResetTerminated();
  Screen->SetOnActiveControlChange({});
  Screen->SetOnActiveFormChange({});
}

TForm* NewForm(const std::wstring& caption, int clientWidth, int clientHeight) {
  TForm* form = TComponent::New<TForm>(nullptr);
  form->SetCaption(caption);
  form->SetClientWidth(clientWidth);
  form->SetClientHeight(clientHeight);
  return form;
}

}  // namespace kwtest
