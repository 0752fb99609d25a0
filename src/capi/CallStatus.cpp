#include "src/capi/CallStatus.h"

#include <new>

#include "src/package/KwLog.h"

namespace kwlog::capi {

namespace {

struct TStatusRule {
  int Status;
  bool (*Matches)(const std::exception&);
};

template <class T>
bool IsA(const std::exception& E) {
  return dynamic_cast<const T*>(&E) != nullptr;
}

// The status of what the code below a C function raised. The first rule that matches
// decides; whatever matches none is KWLOG_ERROR_INTERNAL.
constexpr TStatusRule StatusRules[] = {
    {KWLOG_ERROR_FILE, &IsA<vcl::EStreamError>},  // opening, reading, writing the log file
    {KWLOG_ERROR_FILE, &IsA<vcl::EInOutError>},
    {KWLOG_ERROR_INTERNAL, &IsA<vcl::EOutOfResources>},  // windows, handles: not memory
    {KWLOG_ERROR_MEMORY, &IsA<vcl::EOutOfMemory>},
    {KWLOG_ERROR_ARGUMENT, &IsA<vcl::ERangeError>},  // a property that refuses a value
    {KWLOG_ERROR_ARGUMENT, &IsA<vcl::EConvertError>},
};

int StatusOf(const std::exception& E) {
  for (const TStatusRule& rule : StatusRules)
    if (rule.Matches(E)) return rule.Status;
  return KWLOG_ERROR_INTERNAL;
}

// The platform's message names the file or value; an unexpected failure names its class too.
std::string MessageOf(const vcl::Exception& E, int Status) {
  std::string message = vcl::ToUtf8(E.Message());
  if (Status != KWLOG_ERROR_INTERNAL) return message;
  return vcl::ToUtf8(E.ClassName()) + ": " + message;
}

thread_local std::string LastError;
// Given out instead of LastError when even the message could not be kept.
thread_local const char* LastErrorFallback = nullptr;

void Remember(const char* Function, const std::string& Message) noexcept {
  try {
    LastError.assign(Function).append(": ").append(Message);
    LastErrorFallback = nullptr;
  } catch (...) {
    LastErrorFallback = "out of memory while keeping an error message";
  }
}

}  // namespace

int FailWithCurrentException(const char* Function) noexcept {
  try {
    try {
      throw;
    } catch (const ECApiError& e) {
      Remember(Function, e.what());
      return e.Status();
    } catch (const vcl::Exception& e) {
      const int status = StatusOf(e);
      Remember(Function, MessageOf(e, status));
      return status;
    } catch (const std::bad_alloc&) {
      Remember(Function, "out of memory");
      return KWLOG_ERROR_MEMORY;
    } catch (const std::exception& e) {
      Remember(Function, e.what());
      return StatusOf(e);
    }
  } catch (...) {
    Remember(Function, "an exception of a type that KwLog does not know");
    return KWLOG_ERROR_INTERNAL;
  }
}

const char* LastErrorText() noexcept {
  return LastErrorFallback ? LastErrorFallback : LastError.c_str();
}

}  // namespace kwlog::capi
