// Fault translation. Every executable linking the runtime library pulls this object file in
// through the anchor below (see the library's link options), so the handler is installed
// before main without the host calling anything.
#include <windows.h>

#include "platform/rtl/Faults.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FrameUnwind.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/RaiseRecords.h"

#ifndef _WIN64
#include <unwind.h>
#endif

namespace kwlog::vcl {

namespace {

struct TModuleRange {
  std::uintptr_t Begin = 0;
  std::uintptr_t End = 0;
};

TModuleRange gModule;
// The file name of the module holding this code, as import tables spell it.
char gModuleName[MAX_PATH + 1];
bool gInstalled = false;

const wchar_t* AccessText(std::uintptr_t kind) {
  if (kind == 0) return L"Read";
  if (kind == 8) return L"Execute";
  return L"Write";
}

String AccessViolationMessage(void* at, std::uintptr_t kind, std::uintptr_t target) {
  void* targetAddress = reinterpret_cast<void*>(target);
  String module = ModuleFileName(ModuleOfAddress(at));
  if (module.empty())
    return Format(L"Access violation at address %p. %s of address %p",
                  {at, AccessText(kind), targetAddress});
  return Format(L"Access violation at address %p in module '%s'. %s of address %p",
                {at, module, AccessText(kind), targetAddress});
}

bool ArmStackGuard();

// Puts the stack guard back once the last handler is done with the exception (the stack is
// unwound by then), so that the next overflow is caught as well. Deeper down it does nothing.
class TStackOverflow final : public EStackOverflow {
 public:
  using EStackOverflow::EStackOverflow;
  TStackOverflow(const TStackOverflow&) = default;
  ~TStackOverflow() override { ArmStackGuard(); }
};

// FirstReturn is the return address that the redirection made the faulting frame look as if
// it had called the raise with: the stack is recorded from there on.
template <class E>
[[noreturn]] void Raise(String message, void* at, const void* firstReturn) {
  E e(std::move(message));
  e.FixRaiseAddress(at);
  e.CaptureStackTrace(firstReturn);
  throw e;
}

template <class E>
std::unique_ptr<Exception> Make(String message) {
  return std::make_unique<E>(std::move(message));
}

struct TFaultClass {
  DWORD Code;
  const wchar_t* Message;
  void (*Raise)(String, void*, const void*);
  std::unique_ptr<Exception> (*Make)(String);
};

#define KW_FAULT(Class, Thrown) &Raise<Thrown>, &Make<Class>
const TFaultClass kFaultClasses[] = {
    {EXCEPTION_INT_DIVIDE_BY_ZERO, L"Division by zero", KW_FAULT(EDivByZero, EDivByZero)},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, L"Range check error", KW_FAULT(ERangeError, ERangeError)},
    {EXCEPTION_INT_OVERFLOW, L"Integer overflow", KW_FAULT(EIntOverflow, EIntOverflow)},
    {EXCEPTION_FLT_INEXACT_RESULT, L"Invalid floating point operation",
     KW_FAULT(EInvalidOp, EInvalidOp)},
    {EXCEPTION_FLT_INVALID_OPERATION, L"Invalid floating point operation",
     KW_FAULT(EInvalidOp, EInvalidOp)},
    {EXCEPTION_FLT_STACK_CHECK, L"Invalid floating point operation",
     KW_FAULT(EInvalidOp, EInvalidOp)},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, L"Floating point division by zero",
     KW_FAULT(EZeroDivide, EZeroDivide)},
    {EXCEPTION_FLT_OVERFLOW, L"Floating point overflow", KW_FAULT(EOverflow, EOverflow)},
    {EXCEPTION_FLT_UNDERFLOW, L"Floating point underflow", KW_FAULT(EUnderflow, EUnderflow)},
    {EXCEPTION_FLT_DENORMAL_OPERAND, L"Floating point underflow", KW_FAULT(EUnderflow, EUnderflow)},
    {EXCEPTION_PRIV_INSTRUCTION, L"Privileged instruction", KW_FAULT(EPrivilege, EPrivilege)},
    {EXCEPTION_STACK_OVERFLOW, L"Stack overflow", KW_FAULT(EStackOverflow, TStackOverflow)},
    {STATUS_CONTROL_C_EXIT, L"Control-C hit", KW_FAULT(EControlC, EControlC)},
};
#undef KW_FAULT

const TFaultClass* FaultClassOf(std::uintptr_t code) {
  for (const TFaultClass& c : kFaultClasses)
    if (c.Code == code) return &c;
  return nullptr;
}

String ExternalMessage(std::uintptr_t code) {
  return Format(L"External exception %x", {static_cast<unsigned>(code)});
}

[[noreturn]] void RaiseFaultAt(std::uintptr_t code, std::uintptr_t info0, std::uintptr_t info1,
                               void* at, const void* firstReturn) {
  if (code == EXCEPTION_ACCESS_VIOLATION)
    Raise<EAccessViolation>(AccessViolationMessage(at, info0, info1), at, firstReturn);
  if (const TFaultClass* c = FaultClassOf(code)) c->Raise(c->Message, at, firstReturn);
  Raise<EExternalException>(ExternalMessage(code), at, firstReturn);
}

}  // namespace

// The stack probe that big frames call in their prologue; an overflow there belongs to the
// caller of the function being entered.
extern "C" void kwlog_StackProbe() __asm__("___chkstk_ms");

namespace {

bool InStackProbe(std::uintptr_t address) {
  auto probe = reinterpret_cast<std::uintptr_t>(&kwlog_StackProbe);
  return address >= probe && address < probe + 64;
}

}  // namespace

}  // namespace kwlog::vcl

// A stack overflow is raised from the call site in the caller of the overflowing function
// instead: that function may be in its prologue or at a store to its own frame, places
// that no unwinding table covers. Its own locals are then left without destructors.
//
// The handler makes the faulting instruction look as if it had called an entry below, by
// pushing fault address + 1 as return address, so unwinding starts in the faulting function.
#ifdef _WIN64
// x64 code must be entered with the stack at 8 mod 16, but a fault may happen at either
// alignment: one entry per case, each declaring its stack allocation for the unwinder, then
// calling on with the fault in the fourth argument register and, as fifth argument, the
// return address the redirection pushed.
extern "C" [[noreturn]] void kwlog_RaiseFault(std::uintptr_t code, std::uintptr_t info0,
                                              std::uintptr_t info1, void* at,
                                              const void* firstReturn) {
  kwlog::vcl::RaiseFaultAt(code, info0, info1, at, firstReturn);
}
extern "C" void kwlog_FaultEntryAligned();
extern "C" void kwlog_FaultEntryMisaligned();
asm(R"(
  .text
  .globl kwlog_FaultEntryAligned
  .def kwlog_FaultEntryAligned; .scl 2; .type 32; .endef
  .seh_proc kwlog_FaultEntryAligned
kwlog_FaultEntryAligned:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  movq 40(%rsp), %rax
  movq %rax, 32(%rsp)
  call kwlog_RaiseFault
  int3
  .seh_endproc
  .globl kwlog_FaultEntryMisaligned
  .def kwlog_FaultEntryMisaligned; .scl 2; .type 32; .endef
  .seh_proc kwlog_FaultEntryMisaligned
kwlog_FaultEntryMisaligned:
  subq $48, %rsp
  .seh_stackalloc 48
  .seh_endprologue
  movq 48(%rsp), %rax
  movq %rax, 32(%rsp)
  call kwlog_RaiseFault
  int3
  .seh_endproc
)");
#else
// The registers a frame of the caller needs to go on, and the fault to report there.
struct TResumePoint {
  std::uintptr_t Ip, Sp, Ebx, Esi, Edi, Ebp;
  void* At;
};

// Loads a caller's registers, makes it look as if that caller had called the raise, and
// jumps there; never returns.
extern "C" [[noreturn]] __attribute__((regparm(1))) void kwlog_ResumeRaise(const TResumePoint*);
asm(R"(
  .text
  .globl _kwlog_ResumeRaise
  .def _kwlog_ResumeRaise; .scl 2; .type 32; .endef
_kwlog_ResumeRaise:
  movl 8(%eax), %ebx
  movl 12(%eax), %esi
  movl 16(%eax), %edi
  movl 20(%eax), %ebp
  movl 24(%eax), %ecx
  movl 0(%eax), %edx
  movl 4(%eax), %esp
  pushl %edx
  movl %ecx, %eax
  jmp _kwlog_RaiseOverflow
)");

extern "C" [[noreturn]] __attribute__((used, noinline, regparm(1))) void kwlog_RaiseOverflow(
    void* at) {
  kwlog::vcl::RaiseFaultAt(EXCEPTION_STACK_OVERFLOW, 0, 0, at, __builtin_return_address(0));
}

namespace {

struct TCallerSearch {
  std::uintptr_t FaultReturn;
  bool Found = false;
  bool Done = false;
  TResumePoint Point{};
};

// Walks up to the faulting frame, then takes the next frame.
_Unwind_Reason_Code FindCaller(_Unwind_Context* context, void* arg) {
  auto* s = static_cast<TCallerSearch*>(arg);
  std::uintptr_t ip = _Unwind_GetIP(context);
  if (!s->Found) {
    if (ip != s->FaultReturn) return _URC_NO_REASON;
    s->Found = true;
    s->Point.Sp = _Unwind_GetCFA(context);
    return _URC_NO_REASON;
  }
  s->Point.Ip = ip;
  s->Point.Ebx = _Unwind_GetGR(context, 3);
  s->Point.Ebp = _Unwind_GetGR(context, 5);
  s->Point.Esi = _Unwind_GetGR(context, 6);
  s->Point.Edi = _Unwind_GetGR(context, 7);
  s->Done = true;
  return _URC_END_OF_STACK;
}

}  // namespace

// i686 code assumes only 4-byte alignment; arguments arrive in eax, edx, ecx.
extern "C" [[noreturn]] __attribute__((noinline, regparm(3))) void kwlog_FaultEntry(
    std::uintptr_t code, std::uintptr_t info0, std::uintptr_t info1) {
  auto* at = static_cast<char*>(__builtin_return_address(0)) - 1;
  if (code == EXCEPTION_STACK_OVERFLOW) {
    TCallerSearch search{reinterpret_cast<std::uintptr_t>(at) + 1};
    _Unwind_Backtrace(&FindCaller, &search);
    search.Point.At = at;
    if (search.Done) kwlog_ResumeRaise(&search.Point);
  }
  kwlog::vcl::RaiseFaultAt(code, info0, info1, at, at + 1);
}
#endif

namespace kwlog::vcl {

namespace {

constexpr DWORD kFloatMultipleFaults = 0xC00002B4;
constexpr DWORD kFloatMultipleTraps = 0xC00002B5;

// SSE reports several float faults under one code; its status flags tell which.
DWORD FloatCode(DWORD mxcsr) {
  if (mxcsr & 0x04) return EXCEPTION_FLT_DIVIDE_BY_ZERO;
  if (mxcsr & 0x08) return EXCEPTION_FLT_OVERFLOW;
  if (mxcsr & 0x10) return EXCEPTION_FLT_UNDERFLOW;
  return EXCEPTION_FLT_INVALID_OPERATION;
}

// Faults worth translating: the hardware codes and any other error-severity code.
bool Translatable(DWORD code) {
  if (code == EXCEPTION_BREAKPOINT || code == EXCEPTION_SINGLE_STEP) return false;
  return (code & 0xC0000000u) == 0xC0000000u && (code & 0x20000000u) == 0;
}

#ifdef _WIN64
void Redirect(CONTEXT* c, DWORD code, std::uintptr_t info0, std::uintptr_t info1) {
  if (code == kFloatMultipleFaults || code == kFloatMultipleTraps) code = FloatCode(c->MxCsr);
  c->MxCsr &= ~0x3Fu;
  DWORD64 at = c->Rip, returnAddress = c->Rip + 1;
  if (code == EXCEPTION_STACK_OVERFLOW) {
    bool probe = InStackProbe(c->Rip);
    UnwindFrame(*c);
    if (probe) UnwindFrame(*c);
    returnAddress = c->Rip;
  }
  bool aligned = c->Rsp % 16 == 0;
  c->Rsp -= 8;
  *reinterpret_cast<DWORD64*>(c->Rsp) = returnAddress;
  c->Rcx = code;
  c->Rdx = info0;
  c->R8 = info1;
  c->R9 = at;
  c->Rip =
      reinterpret_cast<DWORD64>(aligned ? &kwlog_FaultEntryAligned : &kwlog_FaultEntryMisaligned);
}
#else
// The i686 stack probe has no unwinding table: it pushes ecx and eax (one byte each) and
// then touches the pages. Turns a fault in it into one at its call in the function's
// prologue, with the registers that call left.
void LeaveStackProbe(CONTEXT* c) {
  auto* sp = reinterpret_cast<DWORD*>(c->Esp);
  DWORD pushed = std::min<DWORD>(c->Eip - reinterpret_cast<DWORD>(&kwlog_StackProbe), 2);
  if (pushed == 2) c->Eax = *sp++;
  if (pushed >= 1) c->Ecx = *sp++;
  c->Eip = *sp++ - 1;
  c->Esp = reinterpret_cast<DWORD>(sp);
}

void Redirect(CONTEXT* c, DWORD code, std::uintptr_t info0, std::uintptr_t info1) {
  if (code == kFloatMultipleFaults || code == kFloatMultipleTraps)
    code = FloatCode(*reinterpret_cast<DWORD*>(c->ExtendedRegisters + 24));
  c->FloatSave.StatusWord &= ~0xFFu;
  if (code == EXCEPTION_STACK_OVERFLOW && InStackProbe(c->Eip)) LeaveStackProbe(c);
  c->Esp -= 4;
  *reinterpret_cast<DWORD*>(c->Esp) = c->Eip + 1;
  c->Eip = reinterpret_cast<DWORD>(&kwlog_FaultEntry);
  c->Eax = code;
  c->Edx = info0;
  c->Ecx = info1;
}
#endif

bool SameNameIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *a && lower(*a) == lower(*b); ++a, ++b) {
  }
  return lower(*a) == lower(*b);
}

// Whether the loaded image at Base imports from the module holding this code. Only reads the
// image's headers: no loader call, so a fault that happens while the loader is busy is safe.
bool ImportsThisModule(const unsigned char* base) {
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (nt->Signature != IMAGE_NT_SIGNATURE || !dir.VirtualAddress) return false;
  auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
  for (; import->Name; ++import)
    if (SameNameIgnoringCase(reinterpret_cast<const char*>(base + import->Name), gModuleName))
      return true;
  return false;
}

// Faults are translated in code built for the platform: this module and every module that
// imports from it (with the platform as a DLL: the package DLLs and the host). System DLLs
// import nothing of it and keep the system's handling.
bool BuiltForThePlatform(std::uintptr_t at) {
  if (at >= gModule.Begin && at < gModule.End) return true;
  MEMORY_BASIC_INFORMATION region;
  if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) ||
      region.Type != MEM_IMAGE)
    return false;
  return ImportsThisModule(static_cast<const unsigned char*>(region.AllocationBase));
}

LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* ep) {
  EXCEPTION_RECORD* r = ep->ExceptionRecord;
  auto at = reinterpret_cast<std::uintptr_t>(r->ExceptionAddress);
  if (!Translatable(r->ExceptionCode) || !BuiltForThePlatform(at)) return EXCEPTION_CONTINUE_SEARCH;
  bool av = r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2;
  RecordFault(ep);
  Redirect(ep->ContextRecord, r->ExceptionCode, av ? r->ExceptionInformation[0] : 0,
           av ? r->ExceptionInformation[1] : 0);
  return EXCEPTION_CONTINUE_EXECUTION;
}

TModuleRange ThisModule() {
  auto base = reinterpret_cast<std::uintptr_t>(
      ModuleOfAddress(reinterpret_cast<const void*>(&FaultHandler)));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
  return {base, base + nt->OptionalHeader.SizeOfImage};
}

// Room left on the stack when the overflow is reported, for the raise and the unwinding.
constexpr ULONG kStackGuarantee = 64 * 1024;

// Reserves the guaranteed room at the bottom of this thread's stack and puts a guard page
// just above it. A stack that is committed in full (as Wine's) otherwise keeps its only
// guard page at the very bottom, and the overflow then arrives with one page left.
bool ArmStackGuard() {
  MEMORY_BASIC_INFORMATION stack{};
  if (!VirtualQuery(&stack, &stack, sizeof stack)) return false;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  // The committed part holding this frame reaches up to the stack's top.
  auto* bottom = static_cast<char*>(stack.AllocationBase);
  auto* top = static_cast<char*>(stack.BaseAddress) + stack.RegionSize;
  char* guard = bottom + si.dwPageSize + kStackGuarantee;
  // Small stacks keep all their room; a deep position cannot be re-armed yet.
  if (top - bottom < static_cast<std::ptrdiff_t>(8 * kStackGuarantee) ||
      reinterpret_cast<char*>(&stack) - guard < static_cast<std::ptrdiff_t>(4 * si.dwPageSize))
    return false;
  ULONG guarantee = kStackGuarantee;
  DWORD old;
  return SetThreadStackGuarantee(&guarantee) &&
         VirtualProtect(guard, si.dwPageSize, PAGE_READWRITE | PAGE_GUARD, &old);
}

// Threads started later get their guard from this callback of the image's TLS directory;
// a thread that ends gives its raise records' slot back.
void NTAPI OnThreadStartOrEnd(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) ArmStackGuard();
  if (reason == DLL_THREAD_DETACH) ReleaseThreadRecords();
}

__attribute__((section(".CRT$XLK"), used)) const PIMAGE_TLS_CALLBACK gThreadStartCallback =
    &OnThreadStartOrEnd;

struct TFaultInstaller {
  TFaultInstaller() {
    gModule = ThisModule();
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(reinterpret_cast<HMODULE>(gModule.Begin), path, MAX_PATH);
    const char* name = path;
    for (const char* c = path; *c; ++c)
      if (*c == '\\' || *c == '/') name = c + 1;
    lstrcpynA(gModuleName, name, MAX_PATH + 1);
    ArmStackGuard();
    gInstalled = AddVectoredExceptionHandler(1, &FaultHandler) != nullptr;
  }
};

TFaultInstaller gInstaller;

}  // namespace

extern "C" {
extern const int kwlog_FaultTranslationAnchor;
const int kwlog_FaultTranslationAnchor = 1;
}

bool FaultTranslationActive() { return gInstalled; }

bool ResetStackOverflow() { return ArmStackGuard(); }

std::unique_ptr<Exception> FaultException(const void* ExceptionRecord) {
  auto* r = static_cast<const EXCEPTION_RECORD*>(ExceptionRecord);
  void* at = r->ExceptionAddress;
  std::unique_ptr<Exception> e;
  if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2)
    e = std::make_unique<EAccessViolation>(
        AccessViolationMessage(at, r->ExceptionInformation[0], r->ExceptionInformation[1]));
  else if (const TFaultClass* c = FaultClassOf(r->ExceptionCode))
    e = c->Make(c->Message);
  else
    e = std::make_unique<EExternalException>(ExternalMessage(r->ExceptionCode));
  e->FixRaiseAddress(at);
  return e;
}

}  // namespace kwlog::vcl
