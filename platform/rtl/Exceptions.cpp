#include "platform/rtl/Exceptions.h"

namespace kwlog::vcl {

Exception::Exception(String message)
    : FMessage(std::move(message)),
      FWhat(ToUtf8(FMessage)),
      FRaiseAddress(__builtin_return_address(0)) {}

Exception::~Exception() = default;

void Exception::SetMessage(String message) {
  FMessage = std::move(message);
  FWhat = ToUtf8(FMessage);
}

}  // namespace kwlog::vcl
