// SendLogByWWW: the support address handed to the shell.
#include <windows.h>

#include <shellapi.h>

#include "src/core/LogBase.h"

namespace kwlog {

void TKwLogBase::SendLogByWWW() {
  // An empty address would make the shell open the current folder instead of nothing.
  if (FSendTo->WWW().empty()) return;
  ShellExecuteW(nullptr, L"open", FSendTo->WWW().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kwlog
