#include "src/capi/CrashSettings.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

#include "src/capi/Arguments.h"
#include "src/capi/CallStatus.h"
#include "src/core/UploadUrl.h"

namespace kwlog::capi {

namespace {

[[noreturn]] void RaiseArgument(const std::string& Message) {
  throw ECApiError(KWLOG_ERROR_ARGUMENT, Message);
}

// Only a config of exactly this build's size is read: a smaller one would be read past its
// end, a larger one comes from a newer header whose added fields this build cannot honour.
void CheckSize(unsigned Size) {
  const std::string ours = std::to_string(sizeof(kwlog_crash_config));
  if (Size == 0) RaiseArgument("config->size is 0; set it to sizeof(kwlog_crash_config)");
  if (Size < sizeof(kwlog_crash_config))
    RaiseArgument("config->size is " + std::to_string(Size) +
                  ", smaller than the kwlog_crash_config of this KwLogC.dll (" + ours + " bytes)");
  if (Size > sizeof(kwlog_crash_config))
    RaiseArgument("config->size is " + std::to_string(Size) +
                  ", larger than the kwlog_crash_config of this KwLogC.dll (" + ours +
                  " bytes): the header is newer than the DLL");
}

// Value as the index of one of Meanings, which the message lists when it is none of them.
int ChoiceArgument(int Value, const char* Name, std::initializer_list<const char*> Meanings) {
  if (Value >= 0 && static_cast<std::size_t>(Value) < Meanings.size()) return Value;
  std::string message = std::string(Name) + " is " + std::to_string(Value) + ", not ";
  int index = 0;
  for (const char* meaning : Meanings) {
    if (index > 0) message += index + 1 == static_cast<int>(Meanings.size()) ? " or " : ", ";
    message += std::to_string(index++) + " (" + meaning + ")";
  }
  RaiseArgument(message);
}

// The config's dialog and minidump values are the logger's ordinals.
static_assert(edNone == 0 && edStandard == 1 && edExtended == 2);
static_assert(mdNone == 0 && mdNormal == 1 && mdWithData == 2);

TKwLFormats SectionsArgument(unsigned Sections) {
  constexpr unsigned count = std::size(TKwLFormatNames);
  constexpr unsigned known = (1U << count) - 1;
  if (Sections == 0) return TKwLFormats::FromMask(KwDefaultFormatsMask);
  if (Sections & ~known) {
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%08X", Sections & ~known);
    RaiseArgument("config->sections has bits " + std::string(bits) + " outside the " +
                  std::to_string(count) + " report sections (bits 0 to " +
                  std::to_string(count - 1) + ")");
  }
  return TKwLFormats::FromMask(Sections);
}

// A report is uploaded only once the user has agreed to it in the error dialog's "Send
// report", so an address without that dialog would never be used.
std::optional<vcl::String> UploadArgument(const char* Url, TKwLErrorDialog Dialog) {
  std::optional<vcl::String> url = OptionalUtf8Argument(Url, "config->upload_url");
  if (!url) return url;
  if (Dialog != edExtended)
    RaiseArgument(
        "config->upload_url needs dialog 2 (the error dialog): a report is uploaded "
        "only once the user has agreed to it there");
  try {
    upload::ParseUploadUrl(*url);
  } catch (const vcl::EConvertError& e) {
    RaiseArgument("config->upload_url: " + vcl::ToUtf8(e.Message()));
  }
  return url;
}

}  // namespace

TCrashSettings ReadCrashConfig(const kwlog_crash_config* Config) {
  RequireArgument(Config, "config");
  CheckSize(Config->size);
  TCrashSettings settings;
  settings.LogPath =
      PathArgument(Utf8Argument(Config->log_path, "config->log_path"), "config->log_path");
  settings.Format = FormatArgument(Config->format, "config->format");
  settings.Sections = SectionsArgument(Config->sections);
  settings.MapFile = OptionalUtf8Argument(Config->map_file, "config->map_file");
  settings.MapSearchPath = OptionalUtf8Argument(Config->map_search_path, "config->map_search_path");
  settings.MiniDump = static_cast<TKwLMiniDump>(
      ChoiceArgument(Config->minidump, "config->minidump", {"none", "normal", "with data"}));
  settings.CatchAll = Config->catch_all != 0;
  settings.Dialog = static_cast<TKwLErrorDialog>(
      ChoiceArgument(Config->dialog, "config->dialog", {"none", "standard", "the error dialog"}));
  settings.UploadUrl = UploadArgument(Config->upload_url, settings.Dialog);
  settings.OnReport = Config->on_report;
  settings.User = Config->user;
  return settings;
}

}  // namespace kwlog::capi
