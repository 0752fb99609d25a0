// Time from a change made on another thread to the watcher's callback on the main
// thread, which runs the application's message loop, for both watchers and for the folder
// watcher's file names; and the time to deactivate an active watcher.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/TempFiles.h"
#include "bench/common/Timing.h"
#include "platform/classes/Registry.h"
#include "platform/forms/Application.h"
#include "platform/rtl/Handles.h"
#include "src/watchers/LogFile.h"
#include "src/watchers/LogRegistry.h"
#include "src/watchers/RegistryNotificationThread.h"

namespace {

using namespace kwlog;

constexpr int Changes = 200;
constexpr int Stops = 100;
/// A change not reported by then counts as lost and is made again.
constexpr DWORD LostAfterMs = 200;
constexpr int MaxLost = 100;

// The callback side: the time of the latest report, and an event for the changing thread.
class TProbe : public vcl::TObject {
 public:
  TProbe() : Reported(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  void Report() {
    At = kwbench::Seconds();
    SetEvent(Reported.Get());
  }
  std::atomic<double> At{0};
  vcl::THandle Reported;
};

struct TLatency {
  std::vector<double> Samples;
  int Lost = 0;
};

// Makes changes on a thread of its own, each after the previous one was reported, until
// Changes of them were reported, while this thread runs the message loop; a timer wakes
// the loop to see the end.
TLatency MeasureLatency(TProbe& Probe, const std::function<void(int)>& Change) {
  TLatency result;
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; static_cast<int>(result.Samples.size()) < Changes && result.Lost < MaxLost;
         ++i) {
      // Wine drops a change made before the worker has re-armed after its last report.
      Sleep(2);
      const double start = kwbench::Seconds();
      Change(i);
      bool seen = false;
      while (!seen && WaitForSingleObject(Probe.Reported.Get(), LostAfterMs) == WAIT_OBJECT_0)
        seen = Probe.At >= start;
      if (seen)
        result.Samples.push_back((Probe.At - start) * 1000);
      else
        ++result.Lost;
    }
    done = true;
  });
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
  while (!done) vcl::Application->HandleMessage();
  KillTimer(nullptr, timer);
  changer.join();
  return result;
}

double Percentile99(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(samples.size())));
  return samples[std::max<size_t>(rank, 1) - 1];
}

// Milliseconds of each deactivation of a watcher made active by Activate.
std::vector<double> MeasureStops(TKwLogBase& Watcher, const std::function<void()>& Activate) {
  std::vector<double> samples;
  for (int i = 0; i < Stops; ++i) {
    Activate();
    const double start = kwbench::Seconds();
    Watcher.SetActive(false);
    samples.push_back((kwbench::Seconds() - start) * 1000);
  }
  return samples;
}

void Print(const char* Name, double Value) { std::printf("%s: %.3f\n", Name, Value); }

void PrintLatency(const char* Kind, const TLatency& Latency) {
  if (Latency.Samples.empty()) {
    std::printf("%s_latency_ms: no change was reported\n", Kind);
    return;
  }
  Print((std::string(Kind) + "_latency_ms").c_str(), kwbench::Median(Latency.Samples));
  Print((std::string(Kind) + "_latency_p99_ms").c_str(), Percentile99(Latency.Samples));
  std::printf("%s_changes_lost: %d\n", Kind, Latency.Lost);
}

}  // namespace

int main() {
  vcl::GetApplication();
  TProbe probe;

  const std::wstring folder = kwbench::MakeTempFolder(L"watchers");
  vcl::TOwned<TKwFileLog> files(vcl::TComponent::New<TKwFileLog>());
  files->SetFolder(folder);
  files->SetOptions({foFile});
  files->SetOnFileNotification(TFileNotifyEvent::Bind(
      &probe, [&probe](vcl::TObject*, TFileNotificationOption) { probe.Report(); }));
  files->SetActive(true);
  auto createFile = [&](const wchar_t* Prefix) {
    return [&folder, Prefix](int i) {
      const std::wstring path = folder + L"\\" + Prefix + std::to_wstring(i);
      const vcl::THandle created(
          CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    };
  };
  const TLatency fileLatency = MeasureLatency(probe, createFile(L"change-"));
  files->SetActive(false);

  // The same files told by name: OnFileChange alone.
  files->SetOnFileNotification({});
  files->SetOnFileChange(
      TFileChangeEvent::Bind(&probe, [&probe](vcl::TObject*, TKwFileAction, const vcl::String&,
                                              const vcl::String&) { probe.Report(); }));
  files->SetActive(true);
  const TLatency fileNameLatency = MeasureLatency(probe, createFile(L"named-"));
  files->SetActive(false);
  files->SetOnFileChange({});

  const std::wstring key =
      L"Software\\KwLogBench\\watchers-" + std::to_wstring(GetCurrentProcessId());
  vcl::TRegistry scratch;
  scratch.CreateKey(L"\\" + key);
  vcl::TOwned<TKwRegistryLog> registry(vcl::TComponent::New<TKwRegistryLog>());
  registry->SetRootKey(HKEY_CURRENT_USER);
  registry->SetKey(key);
  registry->SetOptions({roLastSet});
  registry->SetOnRegistryNotification(
      vcl::TNotifyEvent::Bind(&probe, [&probe](vcl::TObject*) { probe.Report(); }));
  auto activateRegistry = [&] {
    registry->SetActive(true);
    while (!registry->Thread()->Watching()) Sleep(1);
  };
  activateRegistry();
  vcl::TRegistry changes;
  const TLatency registryLatency = MeasureLatency(probe, [&](int i) {
    if (!changes.CurrentKey()) changes.OpenKey(L"\\" + key, false);
    changes.WriteInteger(L"Change", i);
  });
  changes.CloseKey();
  registry->SetActive(false);

  std::vector<double> fileStops = MeasureStops(*files, [&] {
    files->SetActive(true);
    Sleep(5);
  });
  std::vector<double> registryStops = MeasureStops(*registry, activateRegistry);
  scratch.DeleteKey(L"\\" + key);

  PrintLatency("file", fileLatency);
  PrintLatency("file_name", fileNameLatency);
  PrintLatency("registry", registryLatency);
  std::vector<double> stops = fileStops;
  stops.insert(stops.end(), registryStops.begin(), registryStops.end());
  Print("stop_ms", kwbench::Median(stops));
  Print("file_stop_ms", kwbench::Median(fileStops));
  Print("registry_stop_ms", kwbench::Median(registryStops));
  return 0;
}
