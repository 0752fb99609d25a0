#include "src/exceptions/ExceptionFilter.h"

#include <array>

namespace kwlog {
namespace {

enum class TGroup { Standard, Classes, Graphics };

struct TFilterEntry {
  TGroup Group;
  unsigned Ordinal;
  bool (*Matches)(const vcl::Exception&);
};

template <class T>
bool IsA(const vcl::Exception& E) {
  return dynamic_cast<const T*>(&E) != nullptr;
}

template <class T>
constexpr TFilterEntry Std(TKwExceptionStandard member) {
  return {TGroup::Standard, member, &IsA<T>};
}
template <class T>
constexpr TFilterEntry Cls(TKwExceptionClass member) {
  return {TGroup::Classes, member, &IsA<T>};
}
template <class T>
constexpr TFilterEntry Gfx(TKwExceptionGraphic member) {
  return {TGroup::Graphics, member, &IsA<T>};
}

// The order is the contract: an ancestor listed earlier decides for its descendants.
constexpr std::array<TFilterEntry, 50> FilterOrder = {
    Std<vcl::EAbort>(efAbort),
    Std<vcl::EOutOfMemory>(efOutOfMemory),
    Std<vcl::EInOutError>(efInOutError),
    Std<vcl::EIntError>(efIntError),
    Std<vcl::EDivByZero>(efDivByZero),
    Std<vcl::ERangeError>(efRangeError),
    Std<vcl::EIntOverflow>(efIntOverflow),
    Std<vcl::EMathError>(efMathError),
    Std<vcl::EInvalidOp>(efInvalidOp),
    Std<vcl::EZeroDivide>(efZeroDivide),
    Std<vcl::EOverflow>(efOverflow),
    Std<vcl::EUnderflow>(efUnderflow),
    Std<vcl::EInvalidPointer>(efInvalidPointer),
    Std<vcl::EInvalidCast>(efInvalidCast),
    Std<vcl::EConvertError>(efConvertError),
    Std<vcl::EAccessViolation>(efAccessViolation),
    Std<vcl::EPrivilege>(efPrivilege),
    Std<vcl::EStackOverflow>(efStackOverflow),
    Std<vcl::EControlC>(efControlC),
    Std<vcl::EVariantError>(efVariantError),
    Std<vcl::EPropReadOnly>(efPropReadOnly),
    Std<vcl::EPropWriteOnly>(efPropWriteOnly),
    Std<vcl::EExternalException>(efExternalException),
    Std<vcl::EAssertionFailed>(efAssertionFailed),
    Std<vcl::EAbstractError>(efAbstractError),
    Std<vcl::EIntfCastError>(efIntfCastError),
    Std<vcl::EInvalidContainer>(efInvalidContainer),
    Std<vcl::EInvalidInsert>(efInvalidInsert),
    Std<vcl::EPackageError>(efPackageError),
    Std<vcl::EWin32Error>(efWin32Error),
    Cls<vcl::EStreamError>(efStreamError),
    Cls<vcl::EFCreateError>(efFCreateError),
    Cls<vcl::EFOpenError>(efFOpenError),
    Cls<vcl::EFilerError>(efFilerError),
    Cls<vcl::EReadError>(efReadError),
    Cls<vcl::EWriteError>(efWriteError),
    Cls<vcl::EClassNotFound>(efClassNotFound),
    Cls<vcl::EMethodNotFound>(efMethodNotFound),
    Cls<vcl::EInvalidImage>(efInvalidImage),
    Cls<vcl::EResNotFound>(efResNotFound),
    Cls<vcl::EListError>(efListError),
    Cls<vcl::EBitsError>(efBitsError),
    Cls<vcl::EStringListError>(efStringListError),
    Cls<vcl::EComponentError>(efComponentError),
    Cls<vcl::EParserError>(efParserError),
    Cls<vcl::EOutOfResources>(efOutOfResources),
    Cls<vcl::EInvalidOperation>(efInvalidOperation),
    Cls<vcl::EThread>(efThread),
    Gfx<vcl::EInvalidGraphic>(efInvalidGraphic),
    Gfx<vcl::EInvalidGraphicOperation>(efInvalidGraphicOperation),
};

bool MemberSet(const TFilterEntry& entry, const TKwExceptionFilter& Filter) {
  switch (entry.Group) {
    case TGroup::Standard:
      return Filter.Standard.Contains(static_cast<TKwExceptionStandard>(entry.Ordinal));
    case TGroup::Classes:
      return Filter.Classes.Contains(static_cast<TKwExceptionClass>(entry.Ordinal));
    case TGroup::Graphics:
      return Filter.Graphics.Contains(static_cast<TKwExceptionGraphic>(entry.Ordinal));
  }
  return true;
}

}  // namespace

bool PassesFilter(const vcl::Exception& E, const TKwExceptionFilter& Filter) {
  for (const TFilterEntry& entry : FilterOrder) {
    if (entry.Matches(E)) return MemberSet(entry, Filter);
  }
  return true;
}

}  // namespace kwlog
