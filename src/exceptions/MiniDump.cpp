/*
 * Writes a minidump of the current process for one exception. WriteMiniDump gets the dump function
 * from Writer, which loads the library once into gDbgHelp, then creates the file, lets StateOf
 * choose the record and registers, and attaches the report text. PrepareMiniDumps does the loading
 * early, and SetMiniDumpLibrary resets the shared state so that the next use loads again.
 */
#include <windows.h>

#include <dbghelp.h>

#include "src/exceptions/MiniDump.h"

#include <atomic>
#include <cstring>

#include "platform/rtl/Format.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/RaiseRecords.h"
#include "src/exceptions/MiniDumpSeams.h"

namespace kwlog {

namespace {

using TMiniDumpWriteDump = decltype(MiniDumpWriteDump);

// Loaded once, by whichever thread comes first; the others wait for it with a bound, since
// the loading thread may be the one that crashed.
enum TLoadState { lsNone, lsLoading, lsLoaded };
constexpr ULONGLONG kLoadWaitMs = 1000;

// Module stays here for as long as Write is used, because Write points into the loaded library.
struct TDbgHelp {
  vcl::String Name = L"dbghelp.dll";
  vcl::TModule Module;
  TMiniDumpWriteDump* Write = nullptr;
  std::atomic<int> State{lsNone};
};

TDbgHelp gDbgHelp;

// The thread that moves State from lsNone to lsLoading does the loading; others poll for up to
// kLoadWaitMs. Null means that the wait ran out or that the load failed, and a failed load is not
// tried again, as State is lsLoaded then too.
TMiniDumpWriteDump* Writer() {
  int expected = lsNone;
  if (gDbgHelp.State.compare_exchange_strong(expected, lsLoading)) {
    gDbgHelp.Module = vcl::TModule(gDbgHelp.Name);
    gDbgHelp.Write = gDbgHelp.Module.Proc<TMiniDumpWriteDump>("MiniDumpWriteDump");
    // Set last, so a thread that sees lsLoaded also sees the finished Write.
    gDbgHelp.State = lsLoaded;
  }
  const ULONGLONG deadline = GetTickCount64() + kLoadWaitMs;
  while (gDbgHelp.State != lsLoaded && GetTickCount64() < deadline) Sleep(1);
  return gDbgHelp.State == lsLoaded ? gDbgHelp.Write : nullptr;
}

MINIDUMP_TYPE DumpType(TKwLMiniDump Kind) {
  if (Kind == mdWithData)
    return static_cast<MINIDUMP_TYPE>(MiniDumpWithDataSegs |
                                      MiniDumpWithIndirectlyReferencedMemory);
  return MiniDumpNormal;
}

// Storage for a state that the system did not hand over.
struct TOwnState {
  EXCEPTION_RECORD Record;
  CONTEXT Context;
};

void MadeUpState(const vcl::Exception& E, TOwnState& Own) {
  Own.Record = {};
  Own.Record.ExceptionCode = KwLCxxThrowCode;
  Own.Record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  Own.Record.ExceptionAddress = E.RaiseAddress();
  RtlCaptureContext(&Own.Context);
#ifdef _WIN64
  Own.Context.Rip = reinterpret_cast<DWORD64>(E.RaiseAddress());
#else
  Own.Context.Eip = reinterpret_cast<DWORD>(E.RaiseAddress());
#endif
}

// Without given pointers the result points into Own, so Own must outlive every use of it.
EXCEPTION_POINTERS StateOf(const vcl::Exception& E, const void* Given, TOwnState& Own) {
  if (Given) return *static_cast<const EXCEPTION_POINTERS*>(Given);
  vcl::TFaultState fault;
  if (vcl::FindFault(E.RaiseAddress(), fault)) {
    std::memcpy(&Own.Record, fault.Record, sizeof Own.Record);
    std::memcpy(&Own.Context, fault.Context, sizeof Own.Context);
  } else {
    MadeUpState(E, Own);
  }
  return {&Own.Record, &Own.Context};
}

}  // namespace

void PrepareMiniDumps() { Writer(); }

void SetMiniDumpLibrary(const vcl::String& Name) {
  // The pointer is cleared before its library is released, and State is reset last, so that a new
  // load starts with the new name.
  gDbgHelp.Write = nullptr;
  gDbgHelp.Module = vcl::TModule();
  gDbgHelp.Name = Name;
  gDbgHelp.State = lsNone;
}

vcl::String WriteMiniDump(const vcl::String& Path, TKwLMiniDump Kind, const vcl::Exception& E,
                          const void* ExceptionPointers, const vcl::String& ReportText) {
  if (Kind == mdNone) return {};
  TMiniDumpWriteDump* write = Writer();
  if (!write) return gDbgHelp.Name + L" could not be loaded";
  // CREATE_NEW fails on an existing file, so an earlier dump is not overwritten, and the deletion
  // below concerns only a file made here.
  vcl::THandle file(CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return vcl::Format(L"cannot create %s: %s", {Path, vcl::SysErrorMessage(GetLastError())});
  TOwnState own;
  EXCEPTION_POINTERS pointers = StateOf(E, ExceptionPointers, own);
  // FALSE because the pointers are addresses in this process, the one that writes the dump.
  MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), &pointers, FALSE};
  // The stream refers to this buffer without copying it, so it must live until the write returns.
  std::string text = vcl::ToUtf8(ReportText);
  MINIDUMP_USER_STREAM stream{KwLReportStreamType, static_cast<ULONG>(text.size()), text.data()};
  MINIDUMP_USER_STREAM_INFORMATION streams{1, &stream};
  if (write(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), DumpType(Kind), &exception,
            &streams, nullptr))
    return {};
  // Kept first, as closing and deleting may change the last error. The file was opened without
  // sharing, so it must be closed before it can be deleted.
  const DWORD code = GetLastError();
  file.Reset();
  DeleteFileW(Path.c_str());
  return vcl::Format(L"MiniDumpWriteDump failed on %s: %s", {Path, vcl::SysErrorMessage(code)});
}

}  // namespace kwlog
