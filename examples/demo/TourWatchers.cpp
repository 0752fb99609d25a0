// Tour stage of the change watchers: a folder watcher on the tour's output folder and a
// registry watcher on a key of the demo's own. The stage creates a file and sets a value;
// each report becomes one line of the demo's log, the folder watcher's with the file's name
// and what happened to it.
#include <windows.h>

#include "examples/demo/TourStage.h"
#include "platform/classes/Registry.h"
#include "platform/rtl/Handles.h"
#include "src/watchers/LogFile.h"
#include "src/watchers/LogRegistry.h"

namespace kwdemo {

namespace {

using kwlog::TKwFileLog;
using kwlog::TKwRegistryLog;

constexpr wchar_t DemoKey[] = L"Software\\KwLogDemo\\Watchers";
/// The tour ticks every 200 ms: the reports get 5 s.
constexpr int TicksToWait = 25;

class TTourWatchers : public TTourStage {
 public:
  ~TTourWatchers() override {
    FFolderWatcher.reset();
    FKeyWatcher.reset();
    vcl::TRegistry().DeleteKey(vcl::String(L"\\") + DemoKey);
  }

  void Start(const TTourContext& Context) override {
    FFile = Context.OutputDir + L"watched-by-the-tour.txt";
    vcl::TRegistry().CreateKey(vcl::String(L"\\") + DemoKey);

    FFolderWatcher.reset(vcl::TComponent::New<TKwFileLog>());
    Direct(*FFolderWatcher, Context);
    FFolderWatcher->SetFolder(Context.OutputDir);
    FFolderWatcher->SetOptions({kwlog::foFile});
    FFolderWatcher->SetOnFileNotification(kwlog::TFileNotifyEvent::Bind(
        FFolderWatcher.get(), [this](vcl::TObject*, kwlog::TFileNotificationOption Action) {
          ++FFolderReports;
          Line(*FFolderWatcher, L"Folder watcher: " +
                                    vcl::String(kwlog::TFileNotificationOptionNames[Action]) +
                                    L" in " + FFolderWatcher->Folder());
        }));
    FFolderWatcher->SetOnFileChange(kwlog::TFileChangeEvent::Bind(
        FFolderWatcher.get(), [this](vcl::TObject*, kwlog::TKwFileAction Action,
                                     const vcl::String& FileName, const vcl::String& OldFileName) {
          ++FNameReports;
          Line(*FFolderWatcher,
               L"Folder watcher: " + vcl::String(kwlog::TKwFileActionNames[Action]) + L" \"" +
                   FileName + L"\"" +
                   (OldFileName.empty() ? L"" : L" (was \"" + OldFileName + L"\")"));
        }));

    FKeyWatcher.reset(vcl::TComponent::New<TKwRegistryLog>());
    Direct(*FKeyWatcher, Context);
    FKeyWatcher->SetRootKey(HKEY_CURRENT_USER);
    FKeyWatcher->SetKey(DemoKey);
    FKeyWatcher->SetOptions({kwlog::roLastSet});
    FKeyWatcher->SetOnRegistryNotification(
        vcl::TNotifyEvent::Bind(FKeyWatcher.get(), [this](vcl::TObject*) {
          ++FKeyReports;
          Line(*FKeyWatcher,
               L"Registry watcher: a change under HKEY_CURRENT_USER\\" + FKeyWatcher->Key());
        }));

    FFolderWatcher->SetActive(true);
    FKeyWatcher->SetActive(true);
  }

  // The changes come a tick after the activation, when the registry worker watches too.
  bool Step() override {
    if (FTicks++ == 0) {
      const vcl::THandle created(
          CreateFileW(FFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      vcl::TRegistry key;
      if (key.OpenKey(vcl::String(L"\\") + DemoKey, false)) key.WriteString(L"Tour", L"visited");
      return false;
    }
    if ((FFolderReports == 0 || FNameReports == 0 || FKeyReports == 0) && FTicks <= TicksToWait)
      return false;
    FFolderWatcher->SetActive(false);
    FKeyWatcher->SetActive(false);
    return true;
  }

 private:
  // The watchers write through their own log operations, into the demo's log.
  static void Direct(kwlog::TKwLogBase& Watcher, const TTourContext& Context) {
    UseTourLog(Watcher, Context);
  }
  static void Line(kwlog::TKwLogBase& Watcher, const vcl::String& Text) {
    WriteTourEntry(Watcher, L"WATCH", Text);
  }

  vcl::TOwned<TKwFileLog> FFolderWatcher;
  vcl::TOwned<TKwRegistryLog> FKeyWatcher;
  vcl::String FFile;
  int FTicks = 0;
  int FFolderReports = 0;
  int FNameReports = 0;
  int FKeyReports = 0;
};

const bool registered [[maybe_unused]] =
    RegisterTourStage(40, [] { return std::unique_ptr<TTourStage>(new TTourWatchers); });

}  // namespace

}  // namespace kwdemo
