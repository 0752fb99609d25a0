// Helpers shared by the exception logger's tests: loggers, raising an exception into the
// application's exception handler, and the standard message box.
#pragma once

#include <functional>
#include <string>

#include "src/exceptions/LogError.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"

namespace kwlog::test {

/// An active logger without owner that writes to a fresh log file in a scratch folder.
inline TKwExceptionLog* NewActiveLogger(const std::wstring& tag, TKwLErrorDialog dialog) {
  auto* log = vcl::TComponent::New<TKwExceptionLog>(nullptr);
  log->SetLogFile(kwtest::ScratchDir(tag) + L"errors.log");
  log->SetErrorDialog(dialog);
  log->SetActive(true);
  return log;
}

/// Throws E and hands it, inside the catch block, to the application's exception event,
/// as the application object does for an exception that escaped a message handler.
template <class E>
void RaiseIntoApplication(E e) {
  try {
    throw e;
  } catch (vcl::Exception& caught) {
    vcl::Application->OnException()(vcl::Application, &caught);
  }
}

/// Runs action and answers the standard exception message it shows with OK; returns the
/// texts the box showed (empty when no box appeared).
inline std::vector<std::wstring> AnswerStandardMessage(const std::function<void()>& action) {
  kwtest::ModalAnswer answer(L"#32770", L"", kwtest::PressButton(L"OK"), 5000);
  action();
  if (!answer.Wait(5000)) return {};
  return answer.Texts();
}

/// True when some text of texts contains part.
inline bool AnyContains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  for (const auto& t : texts)
    if (t.find(part) != std::wstring::npos) return true;
  return false;
}

}  // namespace kwlog::test
