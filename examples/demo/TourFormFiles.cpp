// Tour stage: the exception logger stored as a form file in both formats and converted
// back and forth, then the demo's log says how large each form was and whether the round
// trip kept every byte.
#include "examples/demo/TourStage.h"
#include "platform/classes/Streams.h"
#include "platform/filer/FormFile.h"
#include "platform/rtl/Strings.h"
#include "src/exceptions/LogError.h"

namespace kwdemo {

namespace {

class TTourFormFiles : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    kwlog::TKwExceptionLog* logger = Context.Form->Logger();
    vcl::String report;
    try {
      const std::string text = vcl::ComponentToText(logger);
      const std::string binary = vcl::ObjectTextToBinary(text);
      const bool same = vcl::ObjectBinaryToText(binary) == text &&
                        vcl::ObjectTextToBinary(vcl::ObjectBinaryToText(binary)) == binary;
      vcl::SaveWholeFile(Context.OutputDir + L"logger.dfm", text);
      report = L"The exception logger as a form file: " +
               vcl::IntToStr(static_cast<std::int64_t>(text.size())) + L" bytes of text (" +
               Context.OutputDir + L"logger.dfm), " +
               vcl::IntToStr(static_cast<std::int64_t>(binary.size())) + L" bytes binary; " +
               (same ? L"text to binary and back kept every byte."
                     : L"the round trip changed the form.");
    } catch (const vcl::Exception& e) {
      report = L"The exception logger could not be stored as a form file: " + e.Message();
    }
    WriteTourEntry(*logger, L"FORMFILE", report);
  }

  bool Step() override { return true; }
};

const bool registered =
    RegisterTourStage(45, [] { return std::unique_ptr<TTourStage>(new TTourFormFiles()); });

}  // namespace

}  // namespace kwdemo
