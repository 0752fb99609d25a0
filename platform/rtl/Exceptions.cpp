/*
 * Records where and on what stack an object was thrown, and describes errors as text. The throw
 * wrapper stores the site in an Exception itself and passes it to RecordThrow with the object's
 * address for other types; EForeignException and ExceptAddr later look it up by that address. The
 * remaining functions turn code addresses and Win32 error codes into messages.
 */
#include <windows.h>

#include "platform/rtl/Exceptions.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/rtl/Format.h"
#include "platform/rtl/RaiseRecords.h"

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));
[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));
}

// Every throw passes here (the runtime library's link options map __cxa_throw to this
// function and force it in): an Exception records its throw site and call stack in itself
// unless they were fixed; an object of any other type has them recorded for its thread.
void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  void* adjusted = object;
  void* site = __builtin_return_address(0);
  // Applies the matching rule of a catch clause and moves adjusted to the Exception base, which
  // need not lie at the start of the object.
  if (typeid(kwlog::vcl::Exception).__do_catch(type, &adjusted, 1)) {
    auto* e = static_cast<kwlog::vcl::Exception*>(adjusted);
    if (!e->RaiseAddressFixed()) {
      // The return address lies behind the call, so one byte less falls inside it. The stack walk
      // needs the unchanged return address to find its first frame.
      e->SetRaiseAddress(static_cast<char*>(site) - 1);
      e->CaptureStackTrace(site);
    }
  } else {
    kwlog::vcl::RecordThrow(object, site);
  }
  __real___cxa_throw(object, type, destroy);
}

namespace kwlog::vcl {

// FWhat is built from FMessage, which works only while FMessage is declared first. The address
// taken here is provisional: a throw replaces it unless it has been fixed.
Exception::Exception(String message)
    : FMessage(std::move(message)),
      FWhat(ToUtf8(FMessage)),
      FRaiseAddress(__builtin_return_address(0)) {}

Exception::~Exception() = default;

// Rebuilds FWhat as well, so a pointer obtained earlier from what() must not be used afterwards.
void Exception::SetMessage(String message) {
  FMessage = std::move(message);
  FWhat = ToUtf8(FMessage);
}

void Exception::SetStackTrace(std::span<void* const> Frames) {
  // A longer trace loses its outermost frames, since the innermost come first.
  FStackDepth = static_cast<int>(std::min<size_t>(Frames.size(), MaxStackFrames));
  std::copy_n(Frames.begin(), FStackDepth, FStack);
}

namespace {

// The text a thrown object carries, for the types that have one.
String ThrownText(const std::exception_ptr& Thrown) {
  // Throwing the object again lets the catch clauses sort it by type; Thrown must not be null.
  // Narrow text is read as UTF-8, and a null pointer gives an empty text.
  try {
    std::rethrow_exception(Thrown);
  } catch (const std::exception& e) {
    return FromUtf8(e.what());
  } catch (const char* text) {
    return text ? FromUtf8(text) : String();
  } catch (const wchar_t* text) {
    return text ? String(text) : String();
  } catch (const std::string& text) {
    return FromUtf8(text);
  } catch (const std::wstring& text) {
    return text;
  } catch (...) {
  }
  return String();
}

String ThrownTypeName(const std::exception_ptr& Thrown) {
  const std::type_info* type = Thrown.__cxa_exception_type();
  if (!type) return String();
  int status = 0;
  // The demangled name is allocated with malloc and has to be freed here. On failure it is null,
  // the raw name is used and free does nothing.
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  String result = FromUtf8(status == 0 && name ? name : type->name());
  std::free(name);
  return result;
}

}  // namespace

// The base reads Thrown before it is moved into FThrown, and FClassName then reads the member, so
// FThrown must stay declared before FClassName.
EForeignException::EForeignException(std::exception_ptr Thrown)
    : Exception(ThrownText(Thrown)),
      FThrown(std::move(Thrown)),
      FClassName(ThrownTypeName(FThrown)) {
  TThrowSite site;
  if (FindThrowSite(ThrownObject(FThrown), site)) {
    // Fixed, so that throwing this wrapper does not replace the site of the original throw.
    FixRaiseAddress(site.Address);
    SetStackTrace(site.Frames());
  } else {
    // Drops the address that the base constructor took, which is not that of the original throw.
    SetRaiseAddress(nullptr);
  }
}

// libstdc++'s exception_ptr holds exactly the address of the thrown object (its ABI).
const void* ThrownObject(const std::exception_ptr& Thrown) {
  // A different layout fails the build here instead of yielding a wrong address.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&Thrown), sizeof object);
  return object;
}

Exception* ExceptObject() {
  // With nothing being handled, the bare throw below would end in std::terminate.
  if (!std::current_exception()) return nullptr;
  // Re-throwing inside a handler hands back the very object being handled, not a copy.
  try {
    throw;
  } catch (Exception& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

void* ExceptAddr() {
  if (Exception* e = ExceptObject()) return e->RaiseAddress();
  TThrowSite site;
  return FindThrowSite(ThrownObject(std::current_exception()), site) ? site.Address : nullptr;
}

namespace {

String ModuleFileName(HMODULE module) {
  wchar_t path[MAX_PATH + 1];
  // Returns 0 on failure, which makes the result an empty string; a null module names the
  // executable.
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH + 1);
  return String(path, n);
}

}  // namespace

int ExceptionErrorMessage(Exception* E, void* ExceptAddr, wchar_t* Buffer, int Size) {
  if (!Buffer || Size <= 0) return 0;
  MEMORY_BASIC_INFORMATION info{};
  String module;
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(ExceptAddr);
  // The allocation base of a loaded image is its module handle. An address elsewhere yields no
  // name, so the executable is named and the address stays absolute. In a module loaded at
  // 0x400000, 0x401234 becomes 0x1234.
  if (VirtualQuery(ExceptAddr, &info, sizeof info) && info.State == MEM_COMMIT)
    module = ModuleFileName(static_cast<HMODULE>(info.AllocationBase));
  if (module.empty())
    module = ModuleFileName(nullptr);
  else
    address -= reinterpret_cast<std::uintptr_t>(info.AllocationBase);
  String message = E ? E->Message() : String();
  const wchar_t* end = !message.empty() && message.back() != L'.' ? L"." : L"";
  String text = Format(L"Exception %s in module %s at %p.\r\n%s%s",
                       {E ? E->ClassName() : L"", ExtractFileName(module),
                        reinterpret_cast<void*>(address), message, end});
  // One place is kept for the terminator, so a Size of 1 gives an empty string and returns 0.
  size_t n = std::min(text.size(), static_cast<size_t>(Size - 1));
  text.copy(Buffer, n);
  Buffer[n] = L'\0';
  return static_cast<int>(n);
}

String SysErrorMessage(unsigned long errorCode) {
  wchar_t buf[1024];
  // Inserts stay unexpanded because no arguments are supplied for them. A code without a system
  // text gives 0 characters and so an empty string.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, errorCode, 0, buf, 1024, nullptr);
  while (n > 0 && (buf[n - 1] <= L' ' || buf[n - 1] == L'.')) --n;
  return String(buf, n);
}

void RaiseLastWin32Error() {
  // Read first, because the calls below may change the last error.
  DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) throw EWin32Error(L"A call to an OS function failed", code);
  throw EWin32Error(Format(L"System Error.  Code: %d.\r\n%s", {code, SysErrorMessage(code)}), code);
}

}  // namespace kwlog::vcl
