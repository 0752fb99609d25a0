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

// The usage text repeats this number, so the two must change together.
constexpr std::uint32_t kDefaultLast = 10;

struct TArguments {
  // Empty stands for this computer.
  String Server;
  String Log = L"Application";
  std::uint32_t Last = kDefaultLast;
};

// Decimal digits only, up to the largest count of records a log can hold.
std::optional<std::uint32_t> ParseCount(const String& Text) {
  // Without this test an empty text would count as 0.
  if (Text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : Text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
    // 4294967295 passes, 4294967296 is refused.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

TArguments ParseArguments(const std::vector<String>& Args) {
  TArguments parsed;
  kwtool::TArgumentList args(Args);
  // An option given twice keeps its last value.
  while (!args.AtEnd()) {
    const String& option = args.Take();
    if (option == L"--server") {
      parsed.Server = args.Value(option, L"a computer name");
    } else if (option == L"--log") {
      parsed.Log = args.Value(option, L"a log name");
      // Value refuses a missing argument or an option, but lets an empty argument through.
      if (parsed.Log.empty()) kwtool::UsageError(L"--log needs a log name");
    } else if (option == L"--last") {
      const String& value = args.Value(option, L"a record count");
      // "--last -1" gets as far as this, since "-1" is no option, and fails on the minus sign.
      // "--last 0" is accepted and lists nothing.
      auto count = ParseCount(value);
      if (!count) kwtool::UsageError(L"not a record count: " + kwlog::vcl::ShownText(value));
      parsed.Last = *count;
    } else {
      kwtool::UsageError(L"unknown argument: " + kwlog::vcl::ShownText(option));
    }
  }
  return parsed;
}

// One line per record; a multi-line message continues on indented lines.
String RecordLine(const kwlog::TKwNTEventLog& Log) {
  String message = Log.EventMessageText();
  // Without a formatted message the record's own strings stand in, joined as "a; b".
  if (message.empty()) {
    for (std::uint32_t i = 0; i < Log.EventStringCount(); ++i)
      message += (i ? L"; " : L"") + Log.EventString(i);
  }
  String text;
  for (wchar_t c : message) {
    // Dropping the carriage return turns "a\r\nb" into "a\n    b", so a continuation line cannot
    // be taken for a new record.
    if (c == L'\r') continue;
    text += c;
    if (c == L'\n') text += L"    ";
  }
  // In the format mm is the month and nn the minutes. The mask keeps the event code: ID 0xC0000064
  // is shown as 100.
  return kwlog::vcl::FormatDateTime(L"yyyy-mm-dd hh:nn:ss", Log.EventTime()) + L"\t" +
         Log.EventSource() + L"\t" + kwlog::vcl::IntToStr(Log.EventID() & 0xFFFF) + L"\t" +
         EventTypeName(Log.EventType()) + L"\t" + text + L"\n";
}

int List(const TArguments& Args, std::string& Out, std::string& Err) {
  kwlog::vcl::TOwned<kwlog::TKwNTEventLog> log(
      kwlog::vcl::TComponent::New<kwlog::TKwNTEventLog>(nullptr));
  const String where =
      Args.Server.empty() ? String(L"this computer") : kwlog::vcl::ShownText(Args.Server);
  try {
    log->SetServer(Args.Server);
    log->SetLog(Args.Log);
    log->Open();
    // Read once, so records added during the listing are not shown.
    const std::uint32_t count = log->EventCount();
    // With 25 records and Last 10 the loop reads 15 to 24. With 6 records it starts at 0, where
    // the plain subtraction would wrap around.
    const std::uint32_t first = count > Args.Last ? count - Args.Last : 0;
    for (std::uint32_t n = first; n < count; ++n) {
      log->ReadEvent(n);
      // Added record by record, so the lines before a failed read stay in Out although the status
      // is then kExitCannotOpen.
      Out += kwlog::vcl::ToUtf8(RecordLine(*log));
    }
  } catch (const kwlog::vcl::Exception& e) {
    Err += kwlog::vcl::ToUtf8(L"kweventlog: cannot read the " + kwlog::vcl::ShownText(Args.Log) +
                              L" log on " + where + L": " + e.Message() + L"\n");
    return kExitCannotOpen;
  }
  return kExitListed;
}

int Run(const std::vector<String>& Args, std::string& Out, std::string& Err) {
  // A usage error is raised while parsing, outside List's try block, and reaches RunTool, which
  // adds the usage text.
  return List(ParseArguments(Args), Out, Err);
}

}  // namespace

// The extern declaration in the header gives this const object external linkage; without it
// main.cpp could not link to it.
const kwtool::TTool EventLogTool = {
    L"kweventlog",
    L"usage: kweventlog [--server NAME] [--log NAME] [--last N]\n"
    L"  prints the newest N records (default 10, at most 4294967295) of the log (default\n"
    L"  Application) as time (UTC), source, event code (low 16 bits of the ID), type and\n"
    L"  message, separated by tabs\n",
    Run};

String EventTypeName(std::uint16_t EventType) {
  // Compares whole values, so a combination such as 3 is shown as its number.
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

}  // namespace kweventlog
