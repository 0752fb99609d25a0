// Reading 10,000 records with their messages through the component against the same reads
// and message formatting done with the bare calls inline, side by side in one run, over the
// in-process event log and a real message DLL registered for the records' source.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/Timing.h"
#include "platform/classes/Object.h"
#include "platform/rtl/Modules.h"
#include "src/eventlog/EventLogApi.h"
#include "src/eventlog/LogNT.h"
#include "tests/support/eventlog/FakeEventLog.h"
#include "tests/support/eventlog/MessageSource.h"

namespace {

constexpr std::uint32_t kRecords = 10000;
constexpr int kRounds = 3;
// Names both the registered source and the source of the records; they must match for the registry
// lookup to find the message file.
const wchar_t* const kSource = L"KwBenchSource";

// One record's message with nothing between the caller and the system but the calls.
std::wstring BareMessage(HANDLE Log, DWORD Number, std::vector<BYTE>& Buffer) {
  const auto& api = kwlog::eventlog::EventLogApi();
  // The first read offers no room, so it fails and reports in needed the size of the record; the
  // second read then fetches it whole.
  BYTE probe = 0;
  DWORD read = 0, needed = 0;
  api.ReadEventLogW(Log, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, Number, &probe, 0, &read,
                    &needed);
  // The caller passes the same buffer for each record, so memory is allocated again only when a
  // record exceeds its capacity.
  Buffer.resize(needed);
  api.ReadEventLogW(Log, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, Number, Buffer.data(), needed,
                    &read, &needed);
  const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(Buffer.data());
  // The source name follows the fixed part of the record directly, as a null-terminated string.
  const auto* source = reinterpret_cast<const wchar_t*>(record + 1);
  std::vector<DWORD_PTR> inserts;
  // The insert strings lie one after another, each with its own null. "C:\data\7" has 9
  // characters, so the next string starts 10 further on. The pointers collected here lead into
  // Buffer, which must stay unchanged until the message is formatted.
  const auto* s = reinterpret_cast<const wchar_t*>(Buffer.data() + record->StringOffset);
  for (WORD i = 0; i < record->NumStrings; ++i, s += lstrlenW(s) + 1)
    inserts.push_back(reinterpret_cast<DWORD_PTR>(s));

  std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
  key += source;
  HKEY hkey = nullptr;
  wchar_t files[MAX_PATH] = {};
  DWORD size = sizeof files;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey) == ERROR_SUCCESS) {
    RegQueryValueExW(hkey, L"EventMessageFile", nullptr, nullptr, reinterpret_cast<BYTE*>(files),
                     &size);
    RegCloseKey(hkey);
  }
  wchar_t path[MAX_PATH];
  // The registered path may hold variables such as %SystemRoot%, which have to be replaced before
  // the module can be loaded.
  ExpandEnvironmentStringsW(files, path, MAX_PATH);
  std::wstring text;
  // The module is opened anew for each record, so that cost is part of the bare time.
  const kwlog::vcl::TModule module(path, kwlog::vcl::TModule::TLoad::DataFile);
  if (module.Loaded()) {
    wchar_t* message = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in message, hence
    // the cast and the LocalFree below. ARGUMENT_ARRAY makes it read the inserts as an array, with
    // %1 taking the first.
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                           FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       module.Handle(), record->EventID, 0, reinterpret_cast<wchar_t*>(&message), 0,
                       reinterpret_cast<va_list*>(inserts.data()));
    // Drops the CR LF that ends a message-table text; the length has to agree with the component's
    // text for the check in main.
    if (length >= 2) text.assign(message, length - 2);
    if (message) LocalFree(message);
  }
  return text;
}

// Opening and closing the log stay outside the timed span, as Open does in ComponentSeconds.
// Checksum is added to, not reset, so it grows over the rounds.
double BareSeconds(std::size_t& Checksum) {
  const auto& api = kwlog::eventlog::EventLogApi();
  HANDLE log = api.OpenEventLogW(nullptr, L"Application");
  std::vector<BYTE> buffer;
  const double start = kwbench::Seconds();
  DWORD oldest = 0;
  for (std::uint32_t n = 0; n < kRecords; ++n) {
    // Record numbers start at the oldest record, not at 0, so index n becomes oldest + n. Asking
    // again for each record puts that call into the bare time too.
    api.GetOldestEventLogRecord(log, &oldest);
    Checksum += BareMessage(log, oldest + n, buffer).size();
  }
  const double seconds = kwbench::Seconds() - start;
  api.CloseEventLog(log);
  return seconds;
}

double ComponentSeconds(std::size_t& Checksum) {
  kwlog::vcl::TOwned<kwlog::TKwNTEventLog> log(
      kwlog::vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr));
  log->Open();
  const double start = kwbench::Seconds();
  // Takes the same records in the same order as the bare loop, here by an index that starts at 0.
  for (std::uint32_t n = 0; n < kRecords; ++n) {
    log->ReadEvent(n);
    Checksum += log->EventMessageText().size();
  }
  return kwbench::Seconds() - start;
}

}  // namespace

int main() {
  // The log and the registered source are set up before the first round and live until main
  // returns, so both ways read the same data.
  kwtest::TFakeEventLog fake;
  kwtest::TRegisteredSource source(L"Application", kSource, kwtest::SecondMessageFile());
  kwtest::TFakeRecord record;
  record.Source = kSource;
  record.EventID = 2;
  for (std::uint32_t n = 0; n < kRecords; ++n) {
    // The number makes the first insert differ from record to record, so the texts are not all the
    // same.
    record.Strings = {L"C:\\data\\" + std::to_wstring(n), L"D:\\backup"};
    fake.Add(L"Application", record);
  }

  std::vector<double> component, bare;
  std::size_t componentChars = 0, bareChars = 0;
  for (int round = 0; round < kRounds; ++round) {
    component.push_back(ComponentSeconds(componentChars));
    bare.push_back(BareSeconds(bareChars));
  }
  // Compares total characters over all rounds, not the texts themselves. The test for zero catches
  // the case where both ways found no message and would otherwise agree.
  if (componentChars != bareChars || componentChars == 0) {
    std::fprintf(stderr, "bench_eventlog: the two ways gave different texts (%zu, %zu chars)\n",
                 componentChars, bareChars);
    return 1;
  }
  const double c = kwbench::Median(component), b = kwbench::Median(bare);
  std::printf("component_ms: %.1f\n", c * 1000);
  std::printf("bare_ms: %.1f\n", b * 1000);
  // Above 1 the component is slower than the bare calls.
  std::printf("message_vs_bare: %.3f\n", c / b);
  return 0;
}
