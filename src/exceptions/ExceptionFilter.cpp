/*
 * Decides whether an exception gets a report by walking a constant table built from the three
 * exception lists, each row joining a type test to a group and an ordinal. The first row that
 * matches settles the answer through that group's set in the filter. No state is kept between
 * calls.
 */
#include "src/exceptions/ExceptionFilter.h"

namespace kwlog {
namespace {

enum class TGroup { Standard, Classes, Graphics };

struct TFilterEntry {
  TGroup Group;
  unsigned Ordinal;
  bool (*Matches)(const vcl::Exception&);
};

// The cast also succeeds for descendants of T, so one row can cover a whole branch of classes.
template <class T>
bool IsA(const vcl::Exception& E) {
  return dynamic_cast<const T*>(&E) != nullptr;
}

// A list name X becomes both efX and vcl::EX, so the enumerator and the class must share it.
#define KW_STANDARD_ENTRY(Name) {TGroup::Standard, ef##Name, &IsA<vcl::E##Name>},
#define KW_CLASS_ENTRY(Name) {TGroup::Classes, ef##Name, &IsA<vcl::E##Name>},
#define KW_GRAPHIC_ENTRY(Name) {TGroup::Graphics, ef##Name, &IsA<vcl::E##Name>},

// The order is the contract: an ancestor listed earlier decides for its descendants.
// clang-format off
constexpr TFilterEntry FilterOrder[] = {
    KW_EXCEPTION_STANDARDS(KW_STANDARD_ENTRY)
    KW_EXCEPTION_CLASSES(KW_CLASS_ENTRY)
    KW_EXCEPTION_GRAPHICS(KW_GRAPHIC_ENTRY)};
// clang-format on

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
