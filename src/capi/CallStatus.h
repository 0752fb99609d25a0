// How a function of the C interface ends: a status for its caller and, on failure, a message
// for the calling thread, whatever the C++ code below it raised.
#pragma once

#include <exception>
#include <string>

#include "src/capi/include/kwlog/kwlogc.h"

namespace kwlog::capi {

/// A failure that the C interface finds itself (bad input, a call out of turn, a capability
/// this build lacks), with the status it returns. Message is UTF-8 and names the argument.
class ECApiError : public std::exception {
 public:
  ECApiError(int Status, std::string Message) : FStatus(Status), FMessage(std::move(Message)) {}
  int Status() const { return FStatus; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  int FStatus;
  std::string FMessage;
};

/// Inside a catch block: the status of the exception being handled, with "Function: message"
/// left as the calling thread's last error.
int FailWithCurrentException(const char* Function) noexcept;

/// Runs Body as the C function Function: KWLOG_OK when it returns, else what
/// FailWithCurrentException makes of what it raised. Nothing gets out.
template <class F>
int GuardCall(const char* Function, F&& Body) noexcept {
  try {
    Body();
    return KWLOG_OK;
  } catch (...) {
    return FailWithCurrentException(Function);
  }
}

/// The calling thread's last error message, "" before its first failure.
const char* LastErrorText() noexcept;

}  // namespace kwlog::capi
