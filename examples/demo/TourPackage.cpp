// Tour stage: the package as the design environment sees it. The host runs on the package
// DLL; Register puts the seven components on their palette page, which the stage lists in
// the demo's log with the module its classes come from.
#include <windows.h>

#include "examples/demo/TourStage.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Strings.h"
#include "src/package/LogReg.h"

namespace kwdemo {

namespace {

vcl::String ModuleName(void* Module) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(static_cast<HMODULE>(Module), path, MAX_PATH);
  return vcl::ExtractFileName(vcl::String(path, n));
}

class TTourPackage : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    kwlog::TKwLogBase& log = *Context.Form->Logger();
    kwlog::Register();
    vcl::String text = L"The form's exception logger comes from " +
                       ModuleName(vcl::FindClassHInstance(&log)) + L"; on the palette page " +
                       kwlog::PalettePage + L":";
    for (const vcl::TClassInfo* c : vcl::GetPaletteClasses(kwlog::PalettePage))
      text += L" " + c->Name();
    log.WriteAsString(L"PACKAGE", log.Formatting() == kwlog::kwlfText ? text + L"\r\n" : text);
  }

  bool Step() override { return true; }
};

const bool registered =
    RegisterTourStage(5, [] { return std::unique_ptr<TTourStage>(new TTourPackage()); });

}  // namespace

}  // namespace kwdemo
