// Helper for tests of raised errors: the message of the exception a call raises.
#pragma once

#include <string>

namespace kwtest {

/// Message of the E that Call raises, or "(no exception)" when it raises none.
template <class E, class F>
std::wstring MessageOf(F&& Call) {
  try {
    Call();
  } catch (const E& e) {
    return e.Message();
  }
  return L"(no exception)";
}

}  // namespace kwtest
