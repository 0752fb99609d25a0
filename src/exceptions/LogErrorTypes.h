// Enumerations and sets of the exception logger: dialog mode, report sections, dialog
// options and the three class-filter groups.
#pragma once

#include <cstdint>

#include "platform/classes/Object.h"

namespace kwlog {

/// What the logger shows for a handled exception.
enum TKwLErrorDialog : std::uint8_t { edNone, edStandard, edExtended };

/// Report sections, in report order; lfSeparator only closes a text report.
enum TKwLFormat : std::uint8_t {
  lfDate,
  lfTime,
  lfPhysAddress,
  lfExceptionClassName,
  lfMessage,
  lfSeparator,
  lfSourceLine,
  lfApplication,
  lfActiveControl,
  lfComputerInfo,
  lfOSInfo,
  lfCPUInfo,
  lfMemoryInfo,
  lfVideoCard
};
using TKwLFormats = vcl::TSet<TKwLFormat>;
inline constexpr std::uint64_t KwDefaultFormatsMask = 951;

/// Elements of the error dialog (mail button, support link and button, source line).
enum TKwLAOption : std::uint8_t { laShowSendEMail, laShowSupportLink, laShowSourceLine };
using TKwLAOptions = vcl::TSet<TKwLAOption>;
inline constexpr std::uint64_t KwDefaultLAOptionsMask = 3;

/// Filter group of the platform's standard exception classes (30 members).
enum TKwExceptionStandard : std::uint8_t {
  efAbort,
  efOutOfMemory,
  efInOutError,
  efIntError,
  efDivByZero,
  efRangeError,
  efIntOverflow,
  efMathError,
  efInvalidOp,
  efZeroDivide,
  efOverflow,
  efUnderflow,
  efInvalidPointer,
  efInvalidCast,
  efConvertError,
  efAccessViolation,
  efPrivilege,
  efStackOverflow,
  efControlC,
  efVariantError,
  efPropReadOnly,
  efPropWriteOnly,
  efExternalException,
  efAssertionFailed,
  efAbstractError,
  efIntfCastError,
  efInvalidContainer,
  efInvalidInsert,
  efPackageError,
  efWin32Error
};
using TKwExceptionStandards = vcl::TSet<TKwExceptionStandard>;
inline constexpr std::uint64_t KwAllStandardsMask = (std::uint64_t{1} << 30) - 1;

/// Filter group of the class-library exception classes (18 members).
enum TKwExceptionClass : std::uint8_t {
  efStreamError,
  efFCreateError,
  efFOpenError,
  efFilerError,
  efReadError,
  efWriteError,
  efClassNotFound,
  efMethodNotFound,
  efInvalidImage,
  efResNotFound,
  efListError,
  efBitsError,
  efStringListError,
  efComponentError,
  efParserError,
  efOutOfResources,
  efInvalidOperation,
  efThread
};
using TKwExceptionClasses = vcl::TSet<TKwExceptionClass>;
inline constexpr std::uint64_t KwAllClassesMask = (std::uint64_t{1} << 18) - 1;

/// Filter group of the graphics exception classes (2 members).
enum TKwExceptionGraphic : std::uint8_t { efInvalidGraphic, efInvalidGraphicOperation };
using TKwExceptionGraphics = vcl::TSet<TKwExceptionGraphic>;
inline constexpr std::uint64_t KwAllGraphicsMask = 3;

}  // namespace kwlog
