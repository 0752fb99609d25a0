#include "ConsumerForm.h"

namespace kwconsumer {

void TConsumerForm::Publish(vcl::TPublisher<TConsumerForm>& p) {
  using T = TConsumerForm;
  p.Field(L"FaultButton", &T::FaultButton);
  p.Field(L"ExceptionLog", &T::ExceptionLog);
  p.Method(L"FaultButtonClick", &T::FaultButtonClick);
  p.Method(L"ExceptionLogException", &T::ExceptionLogException);
}

// A write through a null pointer, as a record looked up and not found would be.
void TConsumerForm::FaultButtonClick(vcl::TObject*) {
  volatile int* missing = nullptr;
  *missing = 1;  // the faulting line
}

void TConsumerForm::ExceptionLogException(vcl::TObject*, vcl::Exception*) { Reported = true; }

KW_REGISTER_CLASS(TConsumerForm, vcl::TForm)

}  // namespace kwconsumer
