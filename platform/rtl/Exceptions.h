// The platform's exception classes: one tree, rooted in Exception, that the suite's
// class filters test against (see the class tree in the design notes).
#pragma once

#include <exception>
#include <span>
#include <string>

#include "platform/rtl/StackTrace.h"
#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// Root of every exception the platform and the suite raise. Knows its message, its class
/// name, the code address at which it was raised and the call stack it was raised on.
class Exception : public std::exception {
 public:
  explicit Exception(String message);
  ~Exception() override;

  const String& Message() const { return FMessage; }
  void SetMessage(String message);
  virtual const wchar_t* ClassName() const { return L"Exception"; }
  /// Throw site for exceptions raised by code, faulting instruction for hardware faults.
  void* RaiseAddress() const { return FRaiseAddress; }
  void SetRaiseAddress(void* address) { FRaiseAddress = address; }
  /// Sets the raise address for good: throwing this object again keeps it (hardware
  /// faults, exceptions handed on from another thread).
  void FixRaiseAddress(void* address) {
    FRaiseAddress = address;
    FRaiseAddressFixed = true;
  }
  bool RaiseAddressFixed() const { return FRaiseAddressFixed; }
  /// Return addresses of the raising thread, innermost first, recorded with the raise
  /// address: frame 0 returns into the raising code, one byte after RaiseAddress (for a
  /// stack overflow it returns into the overflowing function's caller). Held in the object
  /// itself, so recording allocates nothing.
  std::span<void* const> StackTrace() const { return {FStack, static_cast<size_t>(FStackDepth)}; }
  /// Records the calling thread's stack from the frame returning to FirstReturn outward.
  void CaptureStackTrace(const void* FirstReturn) {
    FStackDepth = WalkStack(FirstReturn, FStack, MaxStackFrames);
  }
  /// Takes Frames (at most MaxStackFrames of them) as the stack it was raised on.
  void SetStackTrace(std::span<void* const> Frames);
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  String FMessage;
  std::string FWhat;
  void* FRaiseAddress = nullptr;
  bool FRaiseAddressFixed = false;
  int FStackDepth = 0;
  void* FStack[MaxStackFrames] = {};
};

}  // namespace kwlog::vcl

// Declares exception class NAME derived from BASE with the platform's constructors.
#define KW_DECLARE_EXCEPTION(NAME, BASE)                            \
  namespace kwlog::vcl {                                            \
  class NAME : public BASE {                                        \
   public:                                                          \
    using BASE::BASE;                                               \
    const wchar_t* ClassName() const override { return L## #NAME; } \
  };                                                                \
  }

KW_DECLARE_EXCEPTION(EAbort, Exception)
KW_DECLARE_EXCEPTION(EInOutError, Exception)
KW_DECLARE_EXCEPTION(EInvalidCast, Exception)
KW_DECLARE_EXCEPTION(EConvertError, Exception)
KW_DECLARE_EXCEPTION(EVariantError, Exception)
KW_DECLARE_EXCEPTION(EPropReadOnly, Exception)
KW_DECLARE_EXCEPTION(EPropWriteOnly, Exception)
KW_DECLARE_EXCEPTION(EAssertionFailed, Exception)
KW_DECLARE_EXCEPTION(EAbstractError, Exception)
KW_DECLARE_EXCEPTION(EIntfCastError, Exception)
KW_DECLARE_EXCEPTION(EInvalidContainer, Exception)
KW_DECLARE_EXCEPTION(EInvalidInsert, Exception)
KW_DECLARE_EXCEPTION(EPackageError, Exception)
KW_DECLARE_EXCEPTION(EResNotFound, Exception)
KW_DECLARE_EXCEPTION(EListError, Exception)
KW_DECLARE_EXCEPTION(EBitsError, Exception)
KW_DECLARE_EXCEPTION(EStringListError, Exception)
KW_DECLARE_EXCEPTION(EComponentError, Exception)
KW_DECLARE_EXCEPTION(EParserError, Exception)
KW_DECLARE_EXCEPTION(EInvalidOperation, Exception)
KW_DECLARE_EXCEPTION(EThread, Exception)
KW_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
KW_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
KW_DECLARE_EXCEPTION(EDatabaseError, Exception)

KW_DECLARE_EXCEPTION(EHeapException, Exception)
KW_DECLARE_EXCEPTION(EOutOfMemory, EHeapException)
KW_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory)
KW_DECLARE_EXCEPTION(EInvalidPointer, EHeapException)

KW_DECLARE_EXCEPTION(EExternal, Exception)
KW_DECLARE_EXCEPTION(EIntError, EExternal)
KW_DECLARE_EXCEPTION(EDivByZero, EIntError)
KW_DECLARE_EXCEPTION(ERangeError, EIntError)
KW_DECLARE_EXCEPTION(EIntOverflow, EIntError)
KW_DECLARE_EXCEPTION(EMathError, EExternal)
KW_DECLARE_EXCEPTION(EInvalidOp, EMathError)
KW_DECLARE_EXCEPTION(EZeroDivide, EMathError)
KW_DECLARE_EXCEPTION(EOverflow, EMathError)
KW_DECLARE_EXCEPTION(EUnderflow, EMathError)
KW_DECLARE_EXCEPTION(EAccessViolation, EExternal)
KW_DECLARE_EXCEPTION(EPrivilege, EExternal)
KW_DECLARE_EXCEPTION(EStackOverflow, EExternal)
KW_DECLARE_EXCEPTION(EControlC, EExternal)
KW_DECLARE_EXCEPTION(EExternalException, EExternal)

KW_DECLARE_EXCEPTION(EOSError, Exception)

KW_DECLARE_EXCEPTION(EStreamError, Exception)
KW_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
KW_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
KW_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
KW_DECLARE_EXCEPTION(EFilerError, EStreamError)
KW_DECLARE_EXCEPTION(EReadError, EFilerError)
KW_DECLARE_EXCEPTION(EWriteError, EFilerError)
KW_DECLARE_EXCEPTION(EClassNotFound, EFilerError)
KW_DECLARE_EXCEPTION(EMethodNotFound, EFilerError)
KW_DECLARE_EXCEPTION(EInvalidImage, EFilerError)

namespace kwlog::vcl {

/// Raised by RaiseLastWin32Error: carries the Win32 error code and the system's text.
class EWin32Error : public EOSError {
 public:
  EWin32Error(String message, unsigned long errorCode)
      : EOSError(std::move(message)), FErrorCode(errorCode) {}
  const wchar_t* ClassName() const override { return L"EWin32Error"; }
  unsigned long ErrorCode() const { return FErrorCode; }

 private:
  unsigned long FErrorCode;
};

}  // namespace kwlog::vcl

namespace kwlog::vcl {

/// A thrown C++ object of a type that is not an Exception (std::runtime_error, std::bad_alloc,
/// a program's own class, an int), as the platform's exception classes see it: ClassName is
/// the thrown type's demangled name, Message the object's what() for a std::exception and the
/// text of a thrown string (empty for other types), and RaiseAddress and StackTrace those of
/// the throw. A throw that did not pass the throw wrapper (one inside the compiler's runtime
/// DLL) has no recorded site: RaiseAddress is then null and the stack empty.
class EForeignException : public Exception {
 public:
  /// Wraps the object that Thrown holds (not null, and not an Exception).
  explicit EForeignException(std::exception_ptr Thrown);
  const wchar_t* ClassName() const override { return FClassName.c_str(); }
  /// The thrown object, kept alive with this exception.
  const std::exception_ptr& Thrown() const { return FThrown; }

 private:
  std::exception_ptr FThrown;
  String FClassName;
};

/// The address of the object that Thrown holds; null for none.
const void* ThrownObject(const std::exception_ptr& Thrown);

/// The exception being handled by the innermost active catch block of this thread (also
/// from functions called by it); null when none is handled or it is no Exception.
Exception* ExceptObject();
/// Raise address of the exception being handled: ExceptObject()'s, or for an object of any
/// other type the throw site recorded for it; null when there is none.
void* ExceptAddr();

/// Writes the platform's standard description "Exception <class> in module <file> at
/// <offset>.\r\n<message>." (offset from the module's base, "." added when the message does
/// not end with one) into Buffer, cut to Size - 1 characters; returns its length.
int ExceptionErrorMessage(Exception* E, void* ExceptAddr, wchar_t* Buffer, int Size);

/// The system's text for a Win32 error code, without the trailing line break and period.
String SysErrorMessage(unsigned long errorCode);
/// Raises EWin32Error for GetLastError(): "System Error.  Code: <n>.\r\n<system text>", or
/// "A call to an OS function failed" when the last error is 0.
[[noreturn]] void RaiseLastWin32Error();

}  // namespace kwlog::vcl
