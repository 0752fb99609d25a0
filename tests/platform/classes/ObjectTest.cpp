/*
 * Tests three building blocks: class names, events bound to an object, and sets stored as bit
 * masks. TTarget counts its calls and remembers the sender, and the event tests read those counts
 * to see which object was reached. The central rule is that an event outliving its target turns
 * into a call that does nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/classes/Object.h"

using namespace kwlog::vcl;

namespace {

class TTarget : public TObject {
  KW_CLASS(TTarget)
 public:
  int Calls = 0;
  TObject* LastSender = nullptr;
  // Static, so the count can still be read when the object that was called is gone.
  static inline int CallsAfterDeath = 0;
  bool Dead = false;
  ~TTarget() override { Dead = true; }
  void Handle(TObject* Sender) {
    if (Dead) ++CallsAfterDeath;
    ++Calls;
    LastSender = Sender;
  }
  void Other(TObject*) { ++Calls; }
};

// The gap before alpha makes its ordinal, 9, differ from its position, 3, so a mask built from
// positions would fail.
enum class TColour { red, green, blue, alpha = 9 };

// The class name macro keeps the access it found: a struct's members stay public.
struct TPlainStruct : TTarget {
  KW_CLASS(TPlainStruct)
  int Field = 7;
};

}  // namespace

TEST(ObjectTest, ClassNameIsTheMostDerivedDeclarationsAndLeavesAccessAlone) {
  TOwned<TPlainStruct> plain(new TPlainStruct);
  EXPECT_EQ(plain->Field, 7);
  // Asked through the base class, the name must come from the object and not from the pointer's
  // type.
  const TObject* asObject = plain.get();
  EXPECT_STREQ(asObject->ClassName(), L"TPlainStruct");
  TOwned<TTarget> target(new TTarget);
  EXPECT_STREQ(static_cast<const TObject*>(target.get())->ClassName(), L"TTarget");
}

TEST(EventTest, BoundMethodCallsItsTargetAndComparesByBothHalves) {
  TTarget a;
  TTarget b;
  TNotifyEvent unassigned;
  TNotifyEvent e(&a, &TTarget::Handle);
  EXPECT_FALSE(unassigned.Assigned());
  // Calling an unassigned event does nothing, so callers need no check first.
  unassigned(&a);
  ASSERT_TRUE(e.Assigned());
  e(&b);
  EXPECT_EQ(a.Calls, 1);
  EXPECT_EQ(a.LastSender, &b);
  EXPECT_EQ(e.Data(), &a);

  EXPECT_TRUE(e == TNotifyEvent(&a, &TTarget::Handle));
  EXPECT_FALSE(e == TNotifyEvent(&b, &TTarget::Handle));
  EXPECT_FALSE(e == TNotifyEvent(&a, &TTarget::Other));
  // A copy keeps its own binding: clearing e leaves saved assigned.
  TNotifyEvent saved = e;
  e.Clear();
  EXPECT_FALSE(e.Assigned());
  EXPECT_TRUE(saved == TNotifyEvent(&a, &TTarget::Handle));
}

TEST(EventTest, EventsWhoseTargetWasDestroyedAreNeverCalled) {
  TTarget::CallsAfterDeath = 0;
  auto* target = new TTarget;
  TNotifyEvent method(target, &TTarget::Handle);
  int lambdaCalls = 0;
  auto bound = TNotifyEvent::Bind(target, [&](TObject*) { ++lambdaCalls; });
  // With no target there is no lifetime to follow, so this one is still called after target is
  // freed. Together with the one call of bound before that, lambdaCalls reaches 2.
  auto unbound = TNotifyEvent::Bind(nullptr, [&](TObject*) { ++lambdaCalls; });
  method(nullptr);
  bound(nullptr);
  EXPECT_EQ(target->Calls, 1);
  EXPECT_EQ(lambdaCalls, 1);
  target->Free();
  // The storage may be reused; a second object at the same address must not be reached.
  auto* successor = new TTarget;
  method(nullptr);
  bound(nullptr);
  unbound(nullptr);
  EXPECT_EQ(TTarget::CallsAfterDeath, 0);
  EXPECT_EQ(successor->Calls, 0);
  EXPECT_EQ(lambdaCalls, 2);
  EXPECT_TRUE(bound == bound);
  EXPECT_FALSE(bound == TNotifyEvent::Bind(nullptr, [](TObject*) {}));
  successor->Free();
}

TEST(SetTest, BitNStandsForOrdinalN) {
  using TColours = TSet<TColour>;
  struct Case {
    TColours set;
    std::uint64_t mask;
  };
  // Red is bit 0 and alpha bit 9, so the last mask is 1 + 512 = 0x201.
  const Case cases[] = {{{}, 0},
                        {{TColour::red}, 1},
                        {{TColour::green, TColour::blue}, 6},
                        {{TColour::red, TColour::alpha}, 0x201}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.set.ToMask(), c.mask);
    EXPECT_EQ(TColours::FromMask(c.mask), c.set);
  }
  // 951 has bits 0 and 9 set and also bits without an enumerator, such as 4. Those survive the
  // exclusions: 951 - 1 - 512 = 438.
  TColours s = TColours::FromMask(951);
  EXPECT_TRUE(s.Contains(TColour::red));
  EXPECT_TRUE(s.Contains(TColour::alpha));
  s.Exclude(TColour::red).Exclude(TColour::alpha);
  EXPECT_EQ(s.ToMask(), 951U - 1 - 512);
  // 8 is bit 3, which has no enumerator; blue is bit 2.
  EXPECT_FALSE(TColours::FromMask(8).Contains(TColour::blue));
  TColours rg{TColour::red, TColour::green};
  TColours gb{TColour::green, TColour::blue};
  // The operands are 3 and 6: union 7, difference 1, intersection 2.
  EXPECT_EQ((rg + gb).ToMask(), 7U);
  EXPECT_EQ((rg - gb).ToMask(), 1U);
  EXPECT_EQ((rg * gb).ToMask(), 2U);
  EXPECT_TRUE(TColours().Empty());
}
