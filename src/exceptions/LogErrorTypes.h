// Enumerations and sets of the exception logger: dialog mode, report sections, dialog
// options and the three class-filter groups. Each is declared as one list, from which the
// type, its stored names and (for the filter groups) the class filter are all made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/classes/Object.h"

namespace kwlog {

/// What the logger shows for a handled exception.
#define KW_ERROR_DIALOGS(X) X(edNone) X(edStandard) X(edExtended)
enum TKwLErrorDialog : std::uint8_t { KW_ERROR_DIALOGS(KW_ENUM_MEMBER) };
inline constexpr const wchar_t* TKwLErrorDialogNames[] = {KW_ERROR_DIALOGS(KW_ENUM_NAME)};

/// Minidump written beside the log with every report: none, a normal one (threads, stacks,
/// modules), or one that also holds the modules' data and the memory the stacks point to.
#define KW_MINIDUMPS(X) X(mdNone) X(mdNormal) X(mdWithData)
enum TKwLMiniDump : std::uint8_t { KW_MINIDUMPS(KW_ENUM_MEMBER) };
inline constexpr const wchar_t* TKwLMiniDumpNames[] = {KW_MINIDUMPS(KW_ENUM_NAME)};

/// Report sections; lfSeparator only closes a text report. The order the report takes them
/// in, with their tags and texts, is the section table's (LogErrorReport.h).
// clang-format off
#define KW_REPORT_SECTIONS(X) \
  X(lfDate) X(lfTime) X(lfPhysAddress) X(lfExceptionClassName) \
  X(lfMessage) X(lfSeparator) X(lfSourceLine) X(lfApplication) \
  X(lfActiveControl) X(lfComputerInfo) X(lfOSInfo) X(lfCPUInfo) \
  X(lfMemoryInfo) X(lfVideoCard) X(lfCallStack) X(lfModules)
// clang-format on
enum TKwLFormat : std::uint8_t { KW_REPORT_SECTIONS(KW_ENUM_MEMBER) };
inline constexpr const wchar_t* TKwLFormatNames[] = {KW_REPORT_SECTIONS(KW_ENUM_NAME)};
inline constexpr std::size_t KwReportSectionCount = std::size(TKwLFormatNames);
using TKwLFormats = vcl::TSet<TKwLFormat>;
inline constexpr std::uint64_t KwDefaultFormatsMask = 951;

/// Elements of the error dialog (mail button, support link and button, source line).
#define KW_DIALOG_OPTIONS(X) X(laShowSendEMail) X(laShowSupportLink) X(laShowSourceLine)
enum TKwLAOption : std::uint8_t { KW_DIALOG_OPTIONS(KW_ENUM_MEMBER) };
inline constexpr const wchar_t* TKwLAOptionNames[] = {KW_DIALOG_OPTIONS(KW_ENUM_NAME)};
using TKwLAOptions = vcl::TSet<TKwLAOption>;
inline constexpr std::uint64_t KwDefaultLAOptionsMask = 3;

// The filter groups list class names without their prefix: member efX stands for the
// platform's exception class EX.
#define KW_FILTER_MEMBER(Name) ef##Name,
#define KW_FILTER_NAME(Name) L"ef" #Name,

/// Filter group of the platform's standard exception classes (30 members).
// clang-format off
#define KW_EXCEPTION_STANDARDS(X) \
  X(Abort) X(OutOfMemory) X(InOutError) X(IntError) \
  X(DivByZero) X(RangeError) X(IntOverflow) X(MathError) \
  X(InvalidOp) X(ZeroDivide) X(Overflow) X(Underflow) \
  X(InvalidPointer) X(InvalidCast) X(ConvertError) X(AccessViolation) \
  X(Privilege) X(StackOverflow) X(ControlC) X(VariantError) \
  X(PropReadOnly) X(PropWriteOnly) X(ExternalException) X(AssertionFailed) \
  X(AbstractError) X(IntfCastError) X(InvalidContainer) X(InvalidInsert) \
  X(PackageError) X(Win32Error)
// clang-format on
enum TKwExceptionStandard : std::uint8_t { KW_EXCEPTION_STANDARDS(KW_FILTER_MEMBER) };
inline constexpr const wchar_t* TKwExceptionStandardNames[] = {
    KW_EXCEPTION_STANDARDS(KW_FILTER_NAME)};
using TKwExceptionStandards = vcl::TSet<TKwExceptionStandard>;
inline constexpr std::uint64_t KwAllStandardsMask =
    (std::uint64_t{1} << std::size(TKwExceptionStandardNames)) - 1;

/// Filter group of the class-library exception classes (18 members).
// clang-format off
#define KW_EXCEPTION_CLASSES(X) \
  X(StreamError) X(FCreateError) X(FOpenError) X(FilerError) \
  X(ReadError) X(WriteError) X(ClassNotFound) X(MethodNotFound) \
  X(InvalidImage) X(ResNotFound) X(ListError) X(BitsError) \
  X(StringListError) X(ComponentError) X(ParserError) X(OutOfResources) \
  X(InvalidOperation) X(Thread)
// clang-format on
enum TKwExceptionClass : std::uint8_t { KW_EXCEPTION_CLASSES(KW_FILTER_MEMBER) };
inline constexpr const wchar_t* TKwExceptionClassNames[] = {KW_EXCEPTION_CLASSES(KW_FILTER_NAME)};
using TKwExceptionClasses = vcl::TSet<TKwExceptionClass>;
inline constexpr std::uint64_t KwAllClassesMask =
    (std::uint64_t{1} << std::size(TKwExceptionClassNames)) - 1;

/// Filter group of the graphics exception classes (2 members).
#define KW_EXCEPTION_GRAPHICS(X) X(InvalidGraphic) X(InvalidGraphicOperation)
enum TKwExceptionGraphic : std::uint8_t { KW_EXCEPTION_GRAPHICS(KW_FILTER_MEMBER) };
inline constexpr const wchar_t* TKwExceptionGraphicNames[] = {
    KW_EXCEPTION_GRAPHICS(KW_FILTER_NAME)};
using TKwExceptionGraphics = vcl::TSet<TKwExceptionGraphic>;
inline constexpr std::uint64_t KwAllGraphicsMask =
    (std::uint64_t{1} << std::size(TKwExceptionGraphicNames)) - 1;

}  // namespace kwlog
