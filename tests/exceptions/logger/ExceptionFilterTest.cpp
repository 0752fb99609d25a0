/*
 * Checks which single filter member decides whether an exception passes PassesFilter. A table
 * pairs each exception class with a factory and with the set and member expected to decide it. The
 * first test walks that table, builds filters that lack one member at a time through AllBut, and
 * expects a rejection only for the deciding member. The second test empties all three sets and
 * checks that listed classes are rejected while an unlisted one still passes.
 */
#include "src/exceptions/ExceptionFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kwlog {
namespace {

using namespace vcl;

enum class Group { Standard, Classes, Graphics, None };

struct Case {
  const char* Name;
  std::function<std::unique_ptr<Exception>()> Make;
  Group DecidingGroup;
  // For Group::None the 0 here is a filler: no tested group equals None, so the member is not
  // compared.
  unsigned DecidingMember;
};

template <class T>
std::function<std::unique_ptr<Exception>()> Make() {
  return [] { return std::make_unique<T>(L"x"); };
}

// Starts from the default filter, which lets every table case pass, and takes one member out. The
// number is cast to the enumeration of the chosen set, so 0 means a different member in each
// group; Group::None would leave the filter whole.
TKwExceptionFilter AllBut(Group group, unsigned member) {
  TKwExceptionFilter f;
  if (group == Group::Standard) f.Standard.Exclude(static_cast<TKwExceptionStandard>(member));
  if (group == Group::Classes) f.Classes.Exclude(static_cast<TKwExceptionClass>(member));
  if (group == Group::Graphics) f.Graphics.Exclude(static_cast<TKwExceptionGraphic>(member));
  return f;
}

// Each class with the one member that decides it: its own, or an ancestor's that comes
// earlier in the fixed order.
const Case Cases[] = {
    {"EAbort", Make<EAbort>(), Group::Standard, efAbort},
    {"EOutOfMemory", Make<EOutOfMemory>(), Group::Standard, efOutOfMemory},
    {"EOutOfResources", Make<EOutOfResources>(), Group::Standard, efOutOfMemory},
    {"EInvalidPointer", Make<EInvalidPointer>(), Group::Standard, efInvalidPointer},
    {"EIntError", Make<EIntError>(), Group::Standard, efIntError},
    {"EDivByZero", Make<EDivByZero>(), Group::Standard, efIntError},
    {"ERangeError", Make<ERangeError>(), Group::Standard, efIntError},
    {"EIntOverflow", Make<EIntOverflow>(), Group::Standard, efIntError},
    {"EMathError", Make<EMathError>(), Group::Standard, efMathError},
    {"EZeroDivide", Make<EZeroDivide>(), Group::Standard, efMathError},
    {"EUnderflow", Make<EUnderflow>(), Group::Standard, efMathError},
    {"EAccessViolation", Make<EAccessViolation>(), Group::Standard, efAccessViolation},
    {"EStackOverflow", Make<EStackOverflow>(), Group::Standard, efStackOverflow},
    {"EExternalException", Make<EExternalException>(), Group::Standard, efExternalException},
    {"EConvertError", Make<EConvertError>(), Group::Standard, efConvertError},
    {"EPackageError", Make<EPackageError>(), Group::Standard, efPackageError},
    {"EWin32Error", [] { return std::make_unique<EWin32Error>(L"x", 5); }, Group::Standard,
     efWin32Error},
    {"EStreamError", Make<EStreamError>(), Group::Classes, efStreamError},
    {"EFCreateError", Make<EFCreateError>(), Group::Classes, efStreamError},
    {"EReadError", Make<EReadError>(), Group::Classes, efStreamError},
    {"EInvalidImage", Make<EInvalidImage>(), Group::Classes, efStreamError},
    {"EResNotFound", Make<EResNotFound>(), Group::Classes, efResNotFound},
    {"EStringListError", Make<EStringListError>(), Group::Classes, efStringListError},
    {"EThread", Make<EThread>(), Group::Classes, efThread},
    {"EInvalidGraphic", Make<EInvalidGraphic>(), Group::Graphics, efInvalidGraphic},
    {"EInvalidGraphicOperation", Make<EInvalidGraphicOperation>(), Group::Graphics,
     efInvalidGraphicOperation},
    {"Exception", Make<Exception>(), Group::None, 0},
    {"EDatabaseError", Make<EDatabaseError>(), Group::None, 0},
    {"EOSError", Make<EOSError>(), Group::None, 0},
    {"EFileStreamError", Make<EFileStreamError>(), Group::Classes, efStreamError},
    {"EExternal", Make<EExternal>(), Group::None, 0},
};

TEST(ExceptionFilter, OnlyTheFirstMatchingMemberDecides) {
  // The counts must match the sizes of the three enumerations; a member past its count would go
  // untested. Together they give 30 + 18 + 2 = 50 filters for each case.
  const struct {
    Group group;
    unsigned count;
  } groups[] = {{Group::Standard, 30}, {Group::Classes, 18}, {Group::Graphics, 2}};
  for (const Case& c : Cases) {
    auto e = c.Make();
    EXPECT_TRUE(PassesFilter(*e, TKwExceptionFilter{})) << c.Name;
    for (const auto& g : groups) {
      for (unsigned m = 0; m < g.count; ++m) {
        // EDivByZero shows the point: without efIntError it is rejected, but without efDivByZero
        // it still passes, because its ancestor's member comes first and is present.
        bool deciding = g.group == c.DecidingGroup && m == c.DecidingMember;
        EXPECT_EQ(PassesFilter(*e, AllBut(g.group, m)), !deciding)
            << c.Name << " without member " << m << " of group " << static_cast<int>(g.group);
      }
    }
  }
}

TEST(ExceptionFilter, EmptySetsRejectEveryListedClassButNotOthers) {
  // The three rejected classes fall under three different sets, so emptying only one or two of
  // them would not satisfy this test.
  TKwExceptionFilter none{TKwExceptionStandards(), TKwExceptionClasses(), TKwExceptionGraphics()};
  EXPECT_FALSE(PassesFilter(EAccessViolation(L"x"), none));
  EXPECT_FALSE(PassesFilter(EFOpenError(L"x"), none));
  EXPECT_FALSE(PassesFilter(EInvalidGraphic(L"x"), none));
  EXPECT_TRUE(PassesFilter(EDatabaseError(L"x"), none));
}

}  // namespace
}  // namespace kwlog
