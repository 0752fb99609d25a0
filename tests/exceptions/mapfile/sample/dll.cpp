// A library that raises inside itself and hands the exception on to its caller: with the
// i686 runtime linked statically into each module, an exception cannot unwind across them.
#include "platform/rtl/Exceptions.h"

namespace {

[[gnu::noinline, gnu::noclone]] void DllInner() {
  throw kwlog::vcl::EConvertError(L"raised in the library");
}

[[gnu::noinline, gnu::noclone]] void DllOuter() {
  DllInner();
  asm volatile("");
}

}  // namespace

extern "C" __declspec(dllexport) void SampleDllRaise(kwlog::vcl::EConvertError* Out) {
  try {
    DllOuter();
  } catch (kwlog::vcl::EConvertError& e) {
    *Out = e;
  }
}
