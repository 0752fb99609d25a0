// The functions of KwLogC.dll: each reads its arguments, calls the suite and returns through
// GuardCall, so that every failure becomes a status and a message and no exception gets out.
#include "src/capi/Arguments.h"
#include "src/capi/CLogs.h"
#include "src/capi/CallStatus.h"
#include "src/capi/CrashReporter.h"

namespace capi = kwlog::capi;
using kwlog::vcl::String;

namespace {

// PathName is the caller's own name for the argument, for use in messages. The text is already
// converted when this runs, so bad encoding is reported before a bad format, and a bad format
// before a path that PathArgument refuses.
kwlog_log* OpenLog(const String& Path, const char* PathName, int Format) {
  const kwlog::TKwLogFormatting format = capi::FormatArgument(Format, "format");
  return capi::AddLog(capi::MakeLog(capi::PathArgument(Path, PathName), format));
}

}  // namespace

extern "C" {

KWLOG_API int KWLOG_CALL kwlog_log_open(const char* path_utf8, int format, kwlog_log** out) {
  return capi::GuardCall("kwlog_log_open", [&] {
    // Checked before the first write through it. The caller's pointer is then cleared, so that a
    // failure further on leaves NULL there and not an old handle.
    capi::RequireArgument(out, "out");
    *out = nullptr;
    *out = OpenLog(capi::Utf8Argument(path_utf8, "path_utf8"), "path_utf8", format);
  });
}

KWLOG_API int KWLOG_CALL kwlog_log_openw(const wchar_t* path, int format, kwlog_log** out) {
  return capi::GuardCall("kwlog_log_openw", [&] {
    capi::RequireArgument(out, "out");
    *out = nullptr;
    *out = OpenLog(capi::Utf16Argument(path, "path"), "path", format);
  });
}

KWLOG_API int KWLOG_CALL kwlog_log_write(kwlog_log* log, const char* name_utf8,
                                         const char* value_utf8) {
  return capi::GuardCall("kwlog_log_write", [&] {
    // The shared pointer keeps the log alive until the write ends, even when another thread closes
    // it meanwhile. The handle is looked up before the texts are read, so a closed handle with bad
    // text returns KWLOG_ERROR_HANDLE.
    const auto logger = capi::FindLog(log);
    // Converted in a statement of its own, so that the name is checked before the value; C++
    // leaves the order of arguments within one call open.
    const String name = capi::Utf8Argument(name_utf8, "name_utf8");
    logger->Write(name, capi::Utf8Argument(value_utf8, "value_utf8"));
  });
}

KWLOG_API int KWLOG_CALL kwlog_log_writew(kwlog_log* log, const wchar_t* name,
                                          const wchar_t* value) {
  return capi::GuardCall("kwlog_log_writew", [&] {
    const auto logger = capi::FindLog(log);
    const String entryName = capi::Utf16Argument(name, "name");
    logger->Write(entryName, capi::Utf16Argument(value, "value"));
  });
}

KWLOG_API int KWLOG_CALL kwlog_log_set_rollover(kwlog_log* log, unsigned long long max_size,
                                                int max_files) {
  // The temporary shared pointer lasts to the end of the full expression, so the log cannot be
  // freed while SetRollover runs.
  return capi::GuardCall("kwlog_log_set_rollover",
                         [&] { capi::FindLog(log)->SetRollover(max_size, max_files); });
}

KWLOG_API int KWLOG_CALL kwlog_log_close(kwlog_log* log) {
  // Closing the same handle a second time fails with KWLOG_ERROR_HANDLE, since the first call took
  // it out of the table.
  return capi::GuardCall("kwlog_log_close", [&] { capi::RemoveLog(log); });
}

KWLOG_API int KWLOG_CALL kwlog_crash_install(const kwlog_crash_config* config) {
  // The whole config is read before the reporter's lock is taken, so a wrong field is reported as
  // such even while a reporter is installed.
  return capi::GuardCall("kwlog_crash_install",
                         [&] { capi::InstallCrashReporter(capi::ReadCrashConfig(config)); });
}

KWLOG_API int KWLOG_CALL kwlog_crash_uninstall(void) {
  return capi::GuardCall("kwlog_crash_uninstall", [] { capi::UninstallCrashReporter(); });
}

// Bypasses GuardCall, as it cannot raise. The pointer belongs to the calling thread's own message,
// so another thread's failure does not disturb it.
KWLOG_API const char* KWLOG_CALL kwlog_last_error(void) { return capi::LastErrorText(); }

KWLOG_API const char* KWLOG_CALL kwlog_version(void) { return KWLOG_VERSION_TEXT; }

}  // extern "C"
