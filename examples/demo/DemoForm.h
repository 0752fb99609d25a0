// Main window of the demo host: three buttons that each raise an exception from their
// click handler, and the exception logger that reports them.
#pragma once

#include "platform/forms/Forms.h"
#include "src/exceptions/LogError.h"

namespace kwdemo {

namespace vcl = kwlog::vcl;

class TDemoForm : public vcl::TForm {
  KW_CLASS(TDemoForm)
 public:
  void Create(vcl::TComponent* AOwner) override;

  kwlog::TKwExceptionLog* Logger() const { return FLogger; }
  /// The three buttons, in the order the tour presses them.
  vcl::TButton* Button(int Index) const { return FButtons[Index]; }
  static constexpr int ButtonCount = 3;

 private:
  vcl::TButton* AddButton(int Index, const wchar_t* Caption,
                          void (TDemoForm::*Handler)(vcl::TObject*));
  void AccessViolationClick(vcl::TObject* Sender);
  void DivisionByZeroClick(vcl::TObject* Sender);
  void ConvertErrorClick(vcl::TObject* Sender);

  kwlog::TKwExceptionLog* FLogger = nullptr;
  vcl::TButton* FButtons[ButtonCount] = {};
};

}  // namespace kwdemo
