// Text formatting with the platform's printf-like directives, interpreted here so that no
// pattern (least of all one that comes from outside) ever reaches the C library's printf.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// One argument of Format: a tagged value that knows its kind, so that every directive can
/// be checked against the argument it consumes.
class TVarRec {
 public:
  enum class TKind { vtInt, vtInt64, vtUInt64, vtDouble, vtChar, vtString, vtPointer };

  TVarRec(int v) : FKind(TKind::vtInt), FInt(v) {}
  TVarRec(long v) : FKind(TKind::vtInt), FInt(v) {}
  TVarRec(unsigned v) : FKind(TKind::vtInt64), FInt(v) {}
  TVarRec(unsigned long v) : FKind(TKind::vtInt64), FInt(static_cast<std::int64_t>(v)) {}
  TVarRec(long long v) : FKind(TKind::vtInt64), FInt(v) {}
  TVarRec(unsigned long long v) : FKind(TKind::vtUInt64), FInt(static_cast<std::int64_t>(v)) {}
  TVarRec(double v) : FKind(TKind::vtDouble), FDouble(v) {}
  TVarRec(wchar_t v) : FKind(TKind::vtChar), FInt(v) {}
  TVarRec(const wchar_t* s) : FKind(TKind::vtString), FText(s ? std::wstring_view(s) : L"") {}
  TVarRec(const String& s) : FKind(TKind::vtString), FText(s) {}
  TVarRec(std::wstring_view s) : FKind(TKind::vtString), FText(s) {}
  TVarRec(std::nullptr_t) : FKind(TKind::vtPointer), FPointer(nullptr) {}
  TVarRec(const void* p) : FKind(TKind::vtPointer), FPointer(p) {}
  /// Any other pointer is a pointer argument; a wchar_t* is text.
  template <class T>
  TVarRec(T* p) : TVarRec(Pointer(p)) {}

  TKind Kind() const { return FKind; }
  bool IsInteger() const { return FKind <= TKind::vtUInt64; }
  /// The integer value (bit pattern for vtUInt64); only for integer kinds.
  std::int64_t Int() const { return FInt; }
  double Double() const { return FDouble; }
  wchar_t Char() const { return static_cast<wchar_t>(FInt); }
  std::wstring_view Text() const { return FText; }
  const void* Ptr() const { return FPointer; }

 private:
  template <class T>
  static TVarRec Pointer(T* p) {
    if constexpr (std::is_same_v<std::remove_cv_t<T>, wchar_t>)
      return TVarRec(static_cast<const wchar_t*>(p));
    else
      return TVarRec(static_cast<const void*>(p));
  }

  TKind FKind;
  std::int64_t FInt = 0;
  double FDouble = 0;
  std::wstring_view FText;
  const void* FPointer = nullptr;
};

/// Formats `args` into `pattern`. Directives: "%" ["index:"] ["-"] [width] ["." precision]
/// type, with index, width and precision given as digits or "*" (taken from the arguments);
/// the index counts from 0. Types: d (decimal), u (unsigned), x (upper-case hex), e
/// (scientific), f (fixed), g (general), n (fixed with thousand separators), m (money), p
/// (pointer, upper-case hex of pointer width), s (text); "%%" is a percent sign.
/// Numbers use the user's locale. A missing argument, one of the wrong kind or a malformed
/// directive raises EConvertError naming the pattern.
String Format(const String& pattern, std::initializer_list<TVarRec> args);

}  // namespace kwlog::vcl
