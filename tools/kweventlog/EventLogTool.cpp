// The tool's arguments, the listing of records and its exit statuses.
#include "tools/kweventlog/EventLogTool.h"

#include <cstdint>
#include <optional>

#include "platform/classes/Object.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "src/eventlog/LogNT.h"

namespace kweventlog {

namespace {

using kwlog::vcl::String;

constexpr std::uint32_t kDefaultLast = 10;

struct TArguments {
  String Server;
  String Log = L"Application";
  std::uint32_t Last = kDefaultLast;
};

std::optional<std::uint32_t> ParseCount(const String& Text) {
  if (Text.empty() || Text.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (wchar_t c : Text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  return value;
}

// Returns an empty string on success, else what was wrong.
String ParseArguments(const std::vector<String>& Args, TArguments& Parsed) {
  for (std::size_t i = 0; i < Args.size(); i += 2) {
    const String& option = Args[i];
    if (option != L"--server" && option != L"--log" && option != L"--last")
      return L"unknown argument: " + option;
    if (i + 1 >= Args.size()) return option + L" needs a value";
    const String& value = Args[i + 1];
    if (option == L"--server") {
      Parsed.Server = value;
    } else if (option == L"--log") {
      if (value.empty()) return L"--log needs a log name";
      Parsed.Log = value;
    } else {
      auto count = ParseCount(value);
      if (!count) return L"not a record count: " + value;
      Parsed.Last = *count;
    }
  }
  return {};
}

// One line per record; a multi-line message continues on indented lines.
String RecordLine(const kwlog::TKwNTEventLog& Log) {
  String message = Log.EventMessageText();
  if (message.empty()) {
    for (std::uint32_t i = 0; i < Log.EventStringCount(); ++i)
      message += (i ? L"; " : L"") + Log.EventString(i);
  }
  String text;
  for (wchar_t c : message) {
    if (c == L'\r') continue;
    text += c;
    if (c == L'\n') text += L"    ";
  }
  return kwlog::vcl::FormatDateTime(L"yyyy-mm-dd hh:nn:ss", Log.EventTime()) + L"\t" +
         Log.EventSource() + L"\t" + kwlog::vcl::IntToStr(Log.EventID() & 0xFFFF) + L"\t" +
         EventTypeName(Log.EventType()) + L"\t" + text + L"\n";
}

int List(const TArguments& Args, std::string& Out, std::string& Err) {
  kwlog::vcl::TOwned<kwlog::TKwNTEventLog> log(
      kwlog::vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr));
  const String where = Args.Server.empty() ? String(L"this computer") : Args.Server;
  try {
    log->SetServer(Args.Server);
    log->SetLog(Args.Log);
    log->Open();
    const std::uint32_t count = log->EventCount();
    const std::uint32_t first = count > Args.Last ? count - Args.Last : 0;
    for (std::uint32_t n = first; n < count; ++n) {
      log->ReadEvent(n);
      Out += kwlog::vcl::ToUtf8(RecordLine(*log));
    }
  } catch (const kwlog::vcl::Exception& e) {
    Err += kwlog::vcl::ToUtf8(L"kweventlog: cannot read the " + Args.Log + L" log on " + where +
                              L": " + e.Message() + L"\n");
    return kExitCannotOpen;
  }
  return kExitListed;
}

}  // namespace

String EventTypeName(std::uint16_t EventType) {
  switch (EventType) {
    case 0x0000:
      return L"Success";
    case 0x0001:
      return L"Error";
    case 0x0002:
      return L"Warning";
    case 0x0004:
      return L"Information";
    case 0x0008:
      return L"Audit Success";
    case 0x0010:
      return L"Audit Failure";
    default:
      return kwlog::vcl::IntToStr(EventType);
  }
}

int RunEventLogTool(const std::vector<String>& Args, std::string& Out, std::string& Err) {
  TArguments parsed;
  const String problem = ParseArguments(Args, parsed);
  if (!problem.empty()) {
    Err += kwlog::vcl::ToUtf8(L"kweventlog: " + problem +
                              L"\nusage: kweventlog [--server NAME] [--log NAME] [--last N]\n"
                              L"  prints the newest N records (default 10) of the log (default "
                              L"Application)\n  as time (UTC), source, event code (low 16 bits "
                              L"of the ID), type and message,\n  separated by tabs\n");
    return kExitUsage;
  }
  return List(parsed, Out, Err);
}

}  // namespace kweventlog
