// Tour stage: the package as the design environment sees it. The host runs on the package
// DLL; Register puts the seven components on their palette page, which the stage lists in
// the demo's log with the module its classes come from.
#include "examples/demo/TourStage.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Modules.h"
#include "src/package/LogReg.h"

namespace kwdemo {

namespace {

class TTourPackage : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    kwlog::TKwLogBase& log = *Context.Form->Logger();
    kwlog::Register();
    vcl::String text = L"The form's exception logger comes from " +
                       vcl::ModuleFileName(vcl::FindClassHInstance(&log)) +
                       L"; on the palette page " + kwlog::PalettePage + L":";
    for (const vcl::TClassInfo* c : vcl::GetPaletteClasses(kwlog::PalettePage))
      text += L" " + c->Name();
    WriteTourEntry(log, L"PACKAGE", text);
  }

  bool Step() override { return true; }
};

const bool registered =
    RegisterTourStage(5, [] { return std::unique_ptr<TTourStage>(new TTourPackage()); });

}  // namespace

}  // namespace kwdemo
