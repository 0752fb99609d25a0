/*
 * Checks the life of components: creation through a virtual Create, ownership, removal notices,
 * naming and state. TProbe writes each creation, notice and destruction into one static log, and
 * the tests compare its lines, often picked by prefix, to prove order as well as occurrence. The
 * fixture empties that log before each test. Many tests empty it again after building their
 * components, so that only the step under test is recorded. Components without an owner have to be
 * freed by the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/Component.h"

using namespace kwlog::vcl;

namespace {

// Records construction, notifications and destruction into a shared log.
class TProbe : public TComponent {
  KW_CLASS(TProbe)
 public:
  static inline std::vector<std::wstring> Log;

  // The line shows Kind and not Name, because a component gets its name only after New has
  // returned.
  void Create(TComponent* AOwner) override {
    TComponent::Create(AOwner);
    Log.push_back(L"create " + String(Kind()));
  }
  // This body runs before TComponent's destructor, so name and state can still be read and the
  // owned components still exist. That is why an owner's line comes before those of its
  // components.
  ~TProbe() override {
    Log.push_back(L"destroy " + Name() +
                  (ComponentState().Contains(csDestroying) ? L" destroying" : L" live"));
  }
  // The first name is the receiver and the second the component concerned: "B remove A" means that
  // B was told of A leaving. A null component is written as "?".
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Log.push_back(Name() + (Operation == opInsert ? L" insert " : L" remove ") +
                  (AComponent ? AComponent->Name() : L"?"));
  }
  virtual const wchar_t* Kind() const { return L"probe"; }
};

class TDerivedProbe : public TProbe {
  KW_CLASS(TDerivedProbe)
 public:
  const wchar_t* Kind() const override { return L"derived"; }
};

// Fails only after the inherited Create has run with the owner, so the clean-up has to undo a
// component that was already set up.
class TFailingProbe : public TProbe {
  KW_CLASS(TFailingProbe)
 public:
  void Create(TComponent* AOwner) override {
    TProbe::Create(AOwner);
    throw EComponentError(L"create failed");
  }
};

// Notices sent while New runs cannot show this name yet, which is one reason why tests clear the
// log after their setup.
TProbe* Named(TComponent* owner, const wchar_t* name) {
  auto* p = TComponent::New<TProbe>(owner);
  p->SetName(name);
  return p;
}

// Searching backwards from position 0 can match only at the start, so this is a "starts with"
// test. An empty prefix returns the whole log in order.
std::vector<std::wstring> Matching(const std::wstring& prefix) {
  std::vector<std::wstring> out;
  for (auto& line : TProbe::Log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { TProbe::Log.clear(); }
};

}  // namespace

TEST_F(ComponentTest, CreateReachesTheMostDerivedClass) {
  auto* d = TComponent::New<TDerivedProbe>();
  EXPECT_EQ(TProbe::Log, std::vector<std::wstring>{L"create derived"});
  EXPECT_STREQ(d->ClassName(), L"TDerivedProbe");
  d->Free();
}

TEST_F(ComponentTest, FailedCreateFreesTheObjectAndLeavesTheOwner) {
  auto* owner = Named(nullptr, L"Owner");
  // New passes the exception on after destroying the half-made object: the owner is left with no
  // component and the log with exactly one "destroy" line.
  EXPECT_THROW(TComponent::New<TFailingProbe>(owner), EComponentError);
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(Matching(L"destroy").size(), 1U);
  owner->Free();
}

TEST_F(ComponentTest, OwnerFreesOwnedComponentsLastFirstWhileMarkedDestroying) {
  auto* owner = Named(nullptr, L"Owner");
  Named(owner, L"A");
  auto* b = Named(owner, L"B");
  Named(b, L"B1");
  Named(owner, L"C");
  // B1 belongs to B, so the owner counts three components, not four.
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(b->Owner(), owner);
  TProbe::Log.clear();
  owner->Free();
  // The owner's destructor body runs first; owned ones follow last-first, depth first,
  // and every one of them is already marked csDestroying.
  std::vector<std::wstring> expected = {L"destroy Owner destroying", L"destroy C destroying",
                                        L"destroy B destroying", L"destroy B1 destroying",
                                        L"destroy A destroying"};
  EXPECT_EQ(Matching(L"destroy"), expected);
}

TEST_F(ComponentTest, FreeingAnOwnedComponentTellsOwnerAndSiblingsOnce) {
  auto* owner = Named(nullptr, L"Owner");
  auto* a = Named(owner, L"A");
  Named(owner, L"B");
  // Components(1) is B, which can now hear of A's end in two ways, as a sibling and through this
  // link. It must still be told only once.
  a->FreeNotification(owner->Components(1));
  TProbe::Log.clear();
  a->Free();
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(Matching(L"B remove"), std::vector<std::wstring>{L"B remove A"});
  EXPECT_EQ(Matching(L"Owner remove"), std::vector<std::wstring>{L"Owner remove A"});
  owner->Free();
}

TEST_F(ComponentTest, AWatchedSiblingFreedWithItsOwnerIsReportedBeforeItGoes) {
  auto* owner = Named(nullptr, L"Owner");
  auto* watcher = Named(owner, L"Watcher");
  auto* watched = Named(owner, L"Watched");
  // Created last, Quiet is destroyed first, while the other two could still hear of it. That they
  // log nothing shows that an unlinked component is not announced when its owner goes.
  Named(owner, L"Quiet");
  // The call marks both sides: Watcher too leaves with a broadcast, although Watched is gone by
  // then and only Watcher itself is left to hear it.
  watcher->FreeNotification(watched);
  TProbe::Log.clear();
  owner->Free();
  // Quiet leaves silently; the watched and the watcher leave with a broadcast to every
  // component still owned (themselves included), before they are destroyed.
  std::vector<std::wstring> expected = {L"destroy Owner destroying",   L"destroy Quiet destroying",
                                        L"Watched remove Watched",     L"Watcher remove Watched",
                                        L"destroy Watched destroying", L"Watcher remove Watcher",
                                        L"destroy Watcher destroying"};
  EXPECT_EQ(Matching(L""), expected);
}

TEST_F(ComponentTest, InsertBroadcastsToOwnerAndOwnedComponents) {
  auto* owner = Named(nullptr, L"Owner");
  Named(owner, L"A");
  // Made without an owner and named first, so that the insert notices carry the name "Late".
  auto* late = TComponent::New<TProbe>();
  late->SetName(L"Late");
  TProbe::Log.clear();
  owner->InsertComponent(late);
  // Owned components hear first, last first (the newcomer included), then the owner.
  std::vector<std::wstring> expected = {L"Late insert Late", L"A insert Late",
                                        L"Owner insert Late"};
  EXPECT_EQ(Matching(L""), expected);
  EXPECT_EQ(late->Owner(), owner);
  owner->Free();
}

TEST_F(ComponentTest, FreeNotificationAcrossOwnersWorksBothWaysUntilRemoved) {
  auto* x = Named(nullptr, L"X");
  auto* y = Named(nullptr, L"Y");
  auto* z = Named(nullptr, L"Z");
  x->FreeNotification(y);
  x->FreeNotification(z);
  // Y and Z are linked alike and only Z's link is taken back, so Z's silence below must come from
  // the removal.
  x->RemoveFreeNotification(z);
  TProbe::Log.clear();
  x->Free();
  EXPECT_EQ(Matching(L"Y remove"), std::vector<std::wstring>{L"Y remove X"});
  EXPECT_TRUE(Matching(L"Z remove").empty());
  TProbe::Log.clear();
  auto* w = Named(nullptr, L"W");
  // The link is made from W, yet it is Y that is freed: W hears of it, so either end is told about
  // the other.
  w->FreeNotification(y);
  y->Free();
  EXPECT_EQ(Matching(L"W remove"), std::vector<std::wstring>{L"W remove Y"});
  w->Free();
  z->Free();
}

namespace {

// Frees its partner when told that a third component goes away.
class TChainFreer : public TProbe {
  KW_CLASS(TChainFreer)
 public:
  TComponent* Partner = nullptr;
  // Freeing Partner sends a further round of notices, which can reach this method again. The
  // comparison with AComponent keeps it from freeing a partner that is already leaving.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TProbe::Notification(AComponent, Operation);
    if (Operation == opRemove && Partner && AComponent != Partner) FreeAndNil(Partner);
  }
};

}  // namespace

TEST_F(ComponentTest, ComponentsFreedDuringABroadcastAreSkippedSafely) {
  auto* owner = Named(nullptr, L"Owner");
  auto* victim = Named(owner, L"Victim");
  Named(owner, L"Other");
  auto* freer = TComponent::New<TChainFreer>(owner);
  freer->SetName(L"Freer");
  freer->Partner = victim;
  // Freeing Last starts a broadcast, in which Freer destroys Victim while the owner's list is
  // still being walked. Of four components, Other and Freer remain, hence the count of 2.
  Named(owner, L"Last")->Free();
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent(L"Victim"), nullptr);
  owner->Free();
}

TEST_F(ComponentTest, NamesAreCheckedAndFoundCaseInsensitively) {
  auto* owner = Named(nullptr, L"Owner");
  auto* a = Named(owner, L"Button1");
  EXPECT_EQ(owner->FindComponent(L"BUTTON1"), a);
  // An empty name finds nothing, so components left unnamed cannot be looked up this way.
  EXPECT_EQ(owner->FindComponent(L""), nullptr);
  auto* b = Named(owner, L"Other");
  struct Case {
    const wchar_t* name;
    const wchar_t* message;
  };
  // The duplicate differs from "Button1" only in case, so uniqueness ignores case. The message
  // quotes the name as it was asked for, not the existing one.
  const Case cases[] = {{L"button1", L"A component named button1 already exists"},
                        {L"1st", L"'1st' is not a valid component name"},
                        {L"with space", L"'with space' is not a valid component name"}};
  for (const Case& c : cases) {
    try {
      b->SetName(c.name);
      ADD_FAILURE() << "no error for " << testing::PrintToString(std::wstring(c.name));
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A refused name leaves the old one in place.
  EXPECT_EQ(b->Name(), L"Other");
  // A component may change the case of its own name; the duplicate check does not count it against
  // itself.
  a->SetName(L"BUTTON1");
  EXPECT_EQ(a->Name(), L"BUTTON1");
  b->SetName(L"_x2");
  EXPECT_EQ(b->Name(), L"_x2");
  // The owner has two components, so 2 is the first index past the end.
  EXPECT_THROW(owner->Components(2), EListError);
  owner->Free();
}

TEST_F(ComponentTest, AssignWithoutSupportRaisesTheConvertError) {
  auto* a = Named(nullptr, L"A");
  auto* d = TComponent::New<TDerivedProbe>();
  struct Case {
    TPersistent* source;
    const wchar_t* message;
  };
  // A null source is named "nil" in the message, and otherwise the source's actual class is named.
  // The target is named by its class too.
  const Case cases[] = {{nullptr, L"Cannot assign a nil to a TProbe"},
                        {d, L"Cannot assign a TDerivedProbe to a TProbe"}};
  for (const Case& c : cases) {
    try {
      a->Assign(c.source);
      ADD_FAILURE() << "assignment succeeded";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  a->Free();
  d->Free();
}

TEST_F(ComponentTest, DesigningStateIsInheritedAndLoadedClearsLoading) {
  auto* owner = Named(nullptr, L"Owner");
  // Set before A is created, because A takes the state over when it joins its owner.
  owner->SetComponentState(csDesigning, true);
  auto* a = Named(owner, L"A");
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
  // Set by hand to stand in for a form being read, so that Loaded has something to clear.
  a->SetComponentState(csLoading, true);
  a->Loaded();
  EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  owner->Free();
}
