// Tour stage: an application logger on the demo host writes one line for each activation,
// minimize, restore and settings change while the tour minimizes and restores the demo
// window and broadcasts a settings change.
#include <windows.h>

#include "examples/demo/TourStage.h"
#include "platform/forms/Application.h"
#include "src/app/LogApp.h"

namespace kwdemo {

namespace {

using kwlog::TKwAppLog;

// The host's handlers of the logger's events.
class TAppEventLines : public vcl::TObject {
  KW_CLASS(TAppEventLines)
 public:
  explicit TAppEventLines(TKwAppLog* Log) : FLog(Log) {}
  void Activated(vcl::TObject*) { WriteTourEntry(*FLog, L"APP", L"application activated"); }
  void Minimized(vcl::TObject*) { WriteTourEntry(*FLog, L"APP", L"main window minimized"); }
  void Restored(vcl::TObject*) { WriteTourEntry(*FLog, L"APP", L"main window restored"); }
  void SettingsChanged(vcl::TObject*) { WriteTourEntry(*FLog, L"APP", L"system settings changed"); }

 private:
  TKwAppLog* FLog;
};

class TAppTourStage : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    FLog.reset(vcl::TComponent::New<TKwAppLog>(nullptr));
    UseTourLog(*FLog, Context);
    FLines.reset(new TAppEventLines(FLog.get()));
    FLog->SetOnActivate(vcl::TNotifyEvent(FLines.get(), &TAppEventLines::Activated));
    FLog->SetOnMinimize(vcl::TNotifyEvent(FLines.get(), &TAppEventLines::Minimized));
    FLog->SetOnRestore(vcl::TNotifyEvent(FLines.get(), &TAppEventLines::Restored));
    FLog->SetOnSettingsChanged(vcl::TNotifyEvent(FLines.get(), &TAppEventLines::SettingsChanged));
  }

  bool Step() override {
    switch (FTick++) {
      case 0:
        // The desktop takes the foreground, so that restoring activates the demo again.
        vcl::Application->Minimize();
        SetForegroundWindow(GetDesktopWindow());
        return false;
      case 1:
        vcl::Application->Restore();
        return false;
      case 2: {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                            SMTO_ABORTIFHUNG, 2000, &result);
        return false;
      }
      default:
        FLog.reset();
        return true;
    }
  }

 private:
  vcl::TOwned<TKwAppLog> FLog;
  vcl::TOwned<TAppEventLines> FLines;
  int FTick = 0;
};

const bool registered =
    RegisterTourStage(10, [] { return std::unique_ptr<TTourStage>(new TAppTourStage()); });

}  // namespace

}  // namespace kwdemo
