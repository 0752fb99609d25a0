// Source keys written with the platform's registry object.
#include "tests/support/eventlog/MessageSource.h"

#include <stdexcept>

#include "platform/classes/Registry.h"
#include "tests/support/common/TestPaths.h"

namespace kwtest {

namespace {

// Registers an event source in the machine's registry while an object lives and gives the paths of
// the message DLLs. Constructor and destructor each take a fresh registry object from here and
// share only the key path in FKey.
kwlog::vcl::TOwned<kwlog::vcl::TRegistry> LocalMachine() {
  kwlog::vcl::TOwned<kwlog::vcl::TRegistry> registry(new kwlog::vcl::TRegistry());
  registry->SetRootKey(kwlog::vcl::RegLocalMachine());
  return registry;
}

}  // namespace

std::wstring FirstMessageFile() { return WinPath(KW_EVENTMSG_FIRST); }
std::wstring SecondMessageFile() { return WinPath(KW_EVENTMSG_SECOND); }

TRegisteredSource::TRegisteredSource(const std::wstring& Log, const std::wstring& Source,
                                     const std::wstring& Files)
    : FKey(L"\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\" + Log + L"\\" + Source) {
  auto registry = LocalMachine();
  // The true lets OpenKey create the key; if that fails, the throw means no destructor runs and no
  // key is deleted.
  if (!registry->OpenKey(FKey, true)) throw std::runtime_error("cannot create a source key");
  registry->WriteExpandString(L"EventMessageFile", Files);
}

TRegisteredSource::~TRegisteredSource() { LocalMachine()->DeleteKey(FKey); }

}  // namespace kwtest
