/*
 * Builds the demo window in code as a dialog with three stacked buttons and an exception logger
 * that the form owns. The logger is activated last, once its formats and options are in place. The
 * button handlers catch nothing, so each fault leaves its handler, and the index given to
 * AddButton is also the slot in FButtons through which the tour finds the button.
 */
#include "examples/demo/DemoForm.h"

#include "platform/rtl/Numbers.h"

namespace kwdemo {

using namespace kwlog;

void TDemoForm::Create(vcl::TComponent* AOwner) {
  vcl::TForm::Create(AOwner);
  SetName(L"DemoForm");
  SetCaption(L"KwLog demo");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(320);
  SetClientHeight(150);
  AddButton(0, L"Access violation", &TDemoForm::AccessViolationClick);
  AddButton(1, L"Division by zero", &TDemoForm::DivisionByZeroClick);
  AddButton(2, L"Convert error", &TDemoForm::ConvertErrorClick);

  FLogger = vcl::TComponent::New<TKwExceptionLog>(this);
  FLogger->SetName(L"ExceptionLog");
  FLogger->SetFormats(FLogger->Formats() +
                      TKwLFormats{lfExceptionClassName, lfSourceLine, lfCallStack});
  FLogger->SetOptions(FLogger->Options() + TKwLAOptions{laShowSourceLine});
  FLogger->SetActive(true);
}

vcl::TButton* TDemoForm::AddButton(int Index, const wchar_t* Caption,
                                   void (TDemoForm::*Handler)(vcl::TObject*)) {
  auto* button = vcl::TComponent::New<vcl::TButton>(this);
  button->SetName(L"Button" + vcl::IntToStr(Index + 1));
  button->SetParent(this);
  // Rows are 44 pixels apart: index 2 spans 104 to 136, inside the client height of 150.
  button->SetBounds(60, 16 + Index * 44, 200, 32);
  button->SetCaption(Caption);
  button->SetOnClick(vcl::TNotifyEvent(this, Handler));
  FButtons[Index] = button;
  return button;
}

void TDemoForm::AccessViolationClick(vcl::TObject*) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

void TDemoForm::DivisionByZeroClick(vcl::TObject*) {
  // Being volatile, the divisor is read at run time and the division cannot be folded away.
  volatile int zero = 0;
  volatile int quotient = 100 / zero;
  (void)quotient;
}

void TDemoForm::ConvertErrorClick(vcl::TObject*) { vcl::StrToInt(L"forty-two"); }

}  // namespace kwdemo
