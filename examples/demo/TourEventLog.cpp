// Tour stage: the event log component opens the Application log, counts its records and
// writes one event, then reports in the demo's log what it saw.
#include <windows.h>

#include "examples/demo/TourStage.h"
#include "platform/classes/Object.h"
#include "platform/rtl/Strings.h"
#include "src/eventlog/LogNT.h"

namespace kwdemo {

namespace {

class TTourEventLog : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    vcl::TOwned<kwlog::TKwNTEventLog> log(vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr));
    UseTourLog(*log, Context);
    log->SetSource(L"KwLogDemo");
    try {
      log->Open();
    } catch (const vcl::Exception& e) {
      Write(*log, L"The Application event log did not open: " + e.Message());
      return;
    }
    const std::uint32_t before = log->EventCount();
    Write(*log, L"Opened the Application event log: " + vcl::IntToStr(before) + L" records.");
    log->WriteToEventLog(L"KwLog demo tour was here.", EVENTLOG_INFORMATION_TYPE, 0, 1);
    const std::uint32_t after = log->EventCount();
    Write(*log, L"Wrote one event under the source KwLogDemo without error; the log now holds " +
                    vcl::IntToStr(after) + L" records" +
                    (after == before ? L" (the service stored nothing)." : L"."));
  }

  bool Step() override { return true; }

 private:
  static void Write(kwlog::TKwNTEventLog& Log, const vcl::String& Text) {
    WriteTourEntry(Log, L"EVENTLOG", Text);
  }
};

const bool registered =
    RegisterTourStage(30, [] { return std::unique_ptr<TTourStage>(new TTourEventLog()); });

}  // namespace

}  // namespace kwdemo
