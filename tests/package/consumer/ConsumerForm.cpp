#include "ConsumerForm.h"

namespace kwconsumer {

void TConsumerForm::Publish(vcl::TPublisher<TConsumerForm>& p) {
  using T = TConsumerForm;
  p.Field(L"FaultButton", &T::FaultButton);
  p.Field(L"PackageFaultButton", &T::PackageFaultButton);
  p.Field(L"ExceptionLog", &T::ExceptionLog);
  p.Method(L"FaultButtonClick", &T::FaultButtonClick);
  p.Method(L"PackageFaultButtonClick", &T::PackageFaultButtonClick);
  p.Method(L"ExceptionLogException", &T::ExceptionLogException);
}

// A write through a null pointer, as a record looked up and not found would be.
void TConsumerForm::FaultButtonClick(vcl::TObject*) {
  volatile int* missing = nullptr;
  *missing = 1;  // the faulting line
}

namespace {
// A logger looked up and not found: its setter's store, in the package, writes next to
// address 0.
kwlog::TKwLogBase* volatile MissingLogger = nullptr;
}  // namespace

void TConsumerForm::PackageFaultButtonClick(vcl::TObject*) {
  MissingLogger->TKwLogBase::SetActive(true);
}

void TConsumerForm::ExceptionLogException(vcl::TObject*, vcl::Exception*) { Reported = true; }

KW_REGISTER_CLASS(TConsumerForm, vcl::TForm)

}  // namespace kwconsumer
