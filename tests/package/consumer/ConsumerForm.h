// The program's main form, read from its stored form (ConsumerForm.dfm): two buttons whose
// click handlers fault, one in the program's own code and one inside the package's code,
// and the exception logger that reports the fault.
#pragma once

#include "kwlog/KwLog.h"

namespace kwconsumer {

namespace vcl = kwlog::vcl;

class TConsumerForm : public vcl::TForm {
  KW_CLASS(TConsumerForm)
 public:
  static void Publish(vcl::TPublisher<TConsumerForm>& p);

  vcl::TButton* FaultButton = nullptr;
  vcl::TButton* PackageFaultButton = nullptr;
  kwlog::TKwExceptionLog* ExceptionLog = nullptr;
  /// Set once the logger has taken an exception; its report is written when the
  /// application's exception handling returns.
  bool Reported = false;

  void FaultButtonClick(vcl::TObject* Sender);
  void PackageFaultButtonClick(vcl::TObject* Sender);
  void ExceptionLogException(vcl::TObject* Sender, vcl::Exception* E);
};

}  // namespace kwconsumer
