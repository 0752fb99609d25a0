// Minidumps of a reported exception: written with dbghelp's MiniDumpWriteDump, which is
// loaded at run time, holding the exception's record and processor state, the process's
// threads and modules, and the report's text as a user stream.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "src/exceptions/LogErrorTypes.h"

namespace kwlog {

/// Type of the user stream that holds the report's text, in UTF-8 ('KWLR').
inline constexpr std::uint32_t KwLReportStreamType = 0x4B574C52;
/// Exception code of the record made up for a C++ throw (the code GCC's x64 runtime
/// raises for one), when no fault state of the system is at hand.
inline constexpr std::uint32_t KwLCxxThrowCode = 0x20474343;

/// Loads dbghelp ahead of any crash, so that a dying process need not call the loader,
/// whose lock a crashed thread may hold. Later calls do nothing.
void PrepareMiniDumps();

/// Writes a minidump of the kind Kind into the new file Path, for the exception E on the
/// calling thread, with ReportText as the user stream KwLReportStreamType. The exception's
/// state is ExceptionPointers (EXCEPTION_POINTERS) when the system reported the fault with
/// them; otherwise the state kept for a fault translated at E's address on this thread;
/// otherwise a record with code KwLCxxThrowCode and this thread's registers with E's raise
/// address as the instruction. Returns empty when the dump was written (or Kind is mdNone),
/// else why it was not; no partial file is left.
vcl::String WriteMiniDump(const vcl::String& Path, TKwLMiniDump Kind, const vcl::Exception& E,
                          const void* ExceptionPointers, const vcl::String& ReportText);

}  // namespace kwlog
