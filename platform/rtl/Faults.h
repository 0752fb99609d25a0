// Translation of hardware faults into the platform's exception classes.
//
// Every executable that links the runtime library has the translation active from start-up:
// a vectored exception handler turns a fault in code built for the platform (the module
// holding the runtime library and, when that is the platform DLL, every module importing
// from it: package DLLs and the host) into an exception of the matching class
// (EAccessViolation, EDivByZero, ERangeError, EIntOverflow, EInvalidOp, EZeroDivide,
// EOverflow, EUnderflow, EPrivilege, EStackOverflow, EControlC, else EExternalException)
// thrown at the faulting instruction, so destructors run while it travels and its
// RaiseAddress is the fault address. Code must be compiled with
// -fnon-call-exceptions for the unwinding to pass through the faulting function.
// Faults in other modules (system DLLs) are left to the system. The processor state of each
// translated fault is kept for its thread (RaiseRecords.h), for a minidump of it.
//
// A stack overflow is reported with 64 KB of stack left (on every thread, armed as it
// starts) and is thrown from the call site in the overflowing function's caller, because the
// overflow itself usually happens where no unwinding table reaches (a prologue, a stack
// probe, a store to the frame): the overflowing frame's own locals get no destructor call.
#pragma once

#include <memory>

#include "platform/rtl/Exceptions.h"

namespace kwlog::vcl {

/// True once the fault handler is installed (it installs itself before main runs).
bool FaultTranslationActive();

/// Restores this thread's stack guard page, as happens by itself when a handled
/// EStackOverflow is destroyed; false when the stack is too deep or too small for it.
bool ResetStackOverflow();

/// The exception the translation would have thrown for the fault that ExceptionRecord (an
/// EXCEPTION_RECORD) describes, for faults it leaves to the system (those outside code built
/// for the platform, which reach the unhandled-exception filter): same class and message,
/// RaiseAddress fixed to the fault address, no stack.
std::unique_ptr<Exception> FaultException(const void* ExceptionRecord);

}  // namespace kwlog::vcl
