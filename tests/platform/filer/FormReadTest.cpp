// Components written to form files and read back: every property kind, stored defaults,
// loading order, fixups, published fields and methods, and read errors.
#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/Streams.h"
#include "platform/filer/FormFile.h"
#include "tests/support/classes/PublishedClasses.h"

namespace filertest {
namespace {

using namespace kwlog::vcl;
using namespace kwtest::published;

/// Frees a root at the end of a test.
struct TRootDeleter {
  // Children belong to the form they were created with and go with it, so a TRoot must hold just
  // the root and not one of its children.
  void operator()(TComponent* c) const { c->Free(); }
};
using TRoot = std::unique_ptr<TComponent, TRootDeleter>;

TTestForm* NewForm(const wchar_t* Name) {
  // Created without an owner, so the caller has to free it, as a rule by putting it into a TRoot.
  TTestForm* form = TComponent::New<TTestForm>(nullptr);
  form->SetName(Name);
  return form;
}

template <class T>
T* NewChild(TComponent* Owner, const wchar_t* Name) {
  // The owner frees the new component; the pointer returned is for use and not for freeing.
  T* c = TComponent::New<T>(Owner);
  c->SetName(Name);
  return c;
}

TTestForm* Read(std::string_view Form) {
  // Takes a form in either format. The result is null if the root is of another class, and
  // otherwise belongs to the caller.
  return dynamic_cast<TTestForm*>(ReadComponent(Form, nullptr));
}

// Gives a text form the line ends the writer uses. Body is a C string and ends at its first zero
// byte, so binary forms cannot go through here.
std::string Text(const char* Body) {
  std::string s;
  for (const char* p = Body; *p; ++p) {
    if (*p == '\n') s += '\r';
    s += *p;
  }
  return s;
}

/// A form whose Comp1 has every property kind set away from its default.
TTestForm* FullForm() {
  TTestForm* form = NewForm(L"Form1");
  form->FTitle = L"Main";
  TTestComp* c = NewChild<TTestComp>(form, L"Comp1");
  TTestPanel* box = NewChild<TTestPanel>(form, L"Box");
  TTestPanel* panel = NewChild<TTestPanel>(form, L"Panel1");
  // Nothing is loaded here, so the published fields are set by hand; the round trip later reads
  // the original caption through Comp1.
  form->Comp1 = c;
  form->Panel1 = panel;
  // Panel1 is still owned by the form, but with Box as its parent it is written nested inside Box.
  panel->FParent = box;
  panel->FTag2 = -7;
  c->FActive = true;
  c->FCount = 5;
  c->FColor = 0xFF0000;
  c->FKind = tkBeta;
  c->FStyle = {tsItalic, tsUnderline};
  c->FRatio = 0.25;
  c->FScale = 1.5f;
  // 114 characters with a single quote, double quotes, a line break and a letter beyond ASCII, so
  // the text format has to double quotes, use character codes and split the string over lines.
  c->FCaption = L"It's \"here\"\r\n\u00FC" + String(100, L'x');
  c->FCh = L'Z';
  c->FSettings->FEMail = L"a@b.c";
  c->FSettings->FOpen = false;
  c->FSettings->FFiles->Add(L"C:\\one.txt");
  c->FSettings->FFiles->Add(L"C:\\two.txt");
  c->FLines->Add(L"line");
  auto* item = static_cast<TTestItem*>(c->FItems->Add());
  item->FTitle = L"first";
  item->FWidth = 12;
  // The second item keeps its defaults. It has nothing to store but must still count when the form
  // is read back.
  c->FItems->Add();
  c->FBuddy = panel;  // a component written after Comp1
  // The handler is a method of the form being written, so it can be stored by name and found again
  // in the loaded form.
  c->FOnChange = TNotifyEvent(form, &TTestForm::DoChange);
  for (int i = 0; i < 256; ++i) c->FData.push_back(static_cast<std::uint8_t>(i));
  return form;
}

class RoundTrip : public ::testing::TestWithParam<TFormFormat> {
 protected:
  // Picks the format from the test parameter, so the one test body runs once for binary and once
  // for text.
  std::string Write(TComponent* Root) const {
    return GetParam() == TFormFormat::Binary ? ComponentToBinary(Root) : ComponentToText(Root);
  }
};

TEST_P(RoundTrip, EveryPropertyKindComesBack) {
  TRoot original(FullForm());
  std::string stored = Write(original.get());
  TRoot loaded(Read(stored));
  auto* form = dynamic_cast<TTestForm*>(loaded.get());
  // The checks below go through this pointer, so a root of the wrong class has to end the test
  // here.
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Name(), L"Form1");
  EXPECT_EQ(form->FTitle, L"Main");
  ASSERT_NE(form->Comp1, nullptr);  // published fields bound by name
  ASSERT_NE(form->Panel1, nullptr);
  TTestComp* c = form->Comp1;
  EXPECT_TRUE(c->FActive);
  EXPECT_EQ(c->FCount, 5);
  EXPECT_EQ(c->FColor, 0xFF0000);
  EXPECT_EQ(c->FKind, tkBeta);
  EXPECT_EQ(c->FStyle, (TTestStyles{tsItalic, tsUnderline}));
  // 0.25 and 1.5 are exact in binary floating point, so both can be compared without a tolerance.
  EXPECT_EQ(c->FRatio, 0.25);
  EXPECT_EQ(c->FScale, 1.5f);
  EXPECT_EQ(c->FCaption, dynamic_cast<TTestForm*>(original.get())->Comp1->FCaption);
  EXPECT_EQ(c->FCh, L'Z');
  EXPECT_EQ(c->FSettings->FEMail, L"a@b.c");
  EXPECT_FALSE(c->FSettings->FOpen);
  EXPECT_EQ(c->FSettings->FFiles->Text(), L"C:\\one.txt\r\nC:\\two.txt\r\n");
  EXPECT_EQ(c->FLines->Text(), L"line\r\n");
  ASSERT_EQ(c->FItems->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(c->FItems->Items(0))->FTitle, L"first");
  EXPECT_EQ(static_cast<TTestItem*>(c->FItems->Items(0))->FWidth, 12);
  EXPECT_EQ(c->FBuddy, form->Panel1);  // forward reference fixed up
  EXPECT_EQ(c->FData.size(), 256U);
  EXPECT_EQ(c->FData[255], 255);
  c->FOnChange(c);  // bound to the loaded form's method
  // The original form is still alive, so this shows that the event was bound to the loaded form
  // and not to the one that was written.
  EXPECT_EQ(form->LastSender, c);
  EXPECT_EQ(form->Panel1->FTag2, -7);
  ASSERT_NE(form->Panel1->FParent, nullptr);  // nested inside Box
  EXPECT_EQ(form->Panel1->FParent->Name(), L"Box");
  // An empty state means that csLoading was taken away again, also from a component that no
  // published field points to.
  EXPECT_EQ(form->FindComponent(L"Box")->ComponentState(), TComponentState());
  // Storing the loaded form again must give the same bytes, which also catches differences that no
  // check above looks for.
  EXPECT_EQ(Write(form), stored);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RoundTrip,
                         ::testing::Values(TFormFormat::Binary, TFormFormat::Text));

TEST(FormWrite, TextLayoutOfComponents) {
  TRoot form(NewForm(L"Form1"));
  TTestComp* c = NewChild<TTestComp>(form.get(), L"Comp1");
  TTestPanel* box = NewChild<TTestPanel>(form.get(), L"Box");
  // The form owns Inner, but its parent is Box, so it appears inside Box and not beside it.
  NewChild<TTestPanel>(form.get(), L"Inner")->FParent = box;
  c->FColor = 0x0000FF;
  c->FSettings->FEMail = L"x";
  c->FSettings->FFiles->Add(L"f");
  c->FOnChange = TNotifyEvent(static_cast<TTestForm*>(form.get()), &TTestForm::DoOther);
  // The form is the owner of Comp1, so the reference is written as "Owner" and not by the form's
  // name.
  c->FBuddy = form.get();
  // Active, Caption and Tag2 are written although the test never sets them, while Count and others
  // left alone do not appear. Active comes first, and nested properties carry a dotted path such
  // as Settings.Files.Strings.
  EXPECT_EQ(ComponentToText(form.get()), Text(R"(object Form1: TTestForm
  object Comp1: TTestComp
    Active = False
    Color = clRed
    Caption = 'kwevents.log'
    Settings.EMail = 'x'
    Settings.Files.Strings = (
      'f')
    Buddy = Owner
    OnChange = DoOther
  end
  object Box: TTestPanel
    Active = False
    Caption = 'kwevents.log'
    Tag2 = 0
    object Inner: TTestPanel
      Active = False
      Caption = 'kwevents.log'
      Tag2 = 0
    end
  end
end
)"));
}

TEST(FormWrite, StoredDefaults) {
  TRoot form(NewForm(L"Form1"));
  TTestComp* c = NewChild<TTestComp>(form.get(), L"Comp1");
  c->FCaption.clear();  // cleared: not stored, so loading gives the constructor's value
  c->FCount = 42;       // refused by the stored predicate
  c->FOnChange = TNotifyEvent::Bind(c, [](TObject*) {});  // not a method of the root
  std::string text = ComponentToText(form.get());
  // None of the three changes made above leaves a trace in the text; Active is written even when
  // it is False.
  EXPECT_EQ(text, Text("object Form1: TTestForm\n  object Comp1: TTestComp\n"
                       "    Active = False\n  end\nend\n"));
  // What comes back is therefore not what was saved: the cleared caption returns as the
  // constructor's "kwevents.log", and the count of 42 as 0.
  TRoot loaded(Read(text));
  EXPECT_EQ(static_cast<TTestForm*>(loaded.get())->Comp1->FCaption, L"kwevents.log");
  EXPECT_EQ(static_cast<TTestForm*>(loaded.get())->Comp1->FCount, 0);
}

TEST(FormRead, OrderOfCreationPropertiesAndLoaded) {
  // The log is shared by the tests and still holds the entries of earlier ones, so it is cleared
  // before reading.
  Log().clear();
  TRoot form(Read(Text(R"(object Form1: TTestForm
  object Comp1: TTestComp
    Active = True
    Caption = 'x'
  end
  object Comp2: TTestComp
    Caption = 'y'
    Active = False
  end
end
)")));
  // Properties are applied in the order of the text: Comp1 gets Active first, Comp2 gets Caption
  // first. Loaded comes after the last component has its properties, first for the root and then
  // for the children in their order.
  std::vector<String> expected = {L"Create:TTestForm", L"Create:TTestComp", L"Active:1:loading",
                                  L"Caption:loading",  L"Create:TTestComp", L"Caption:loading",
                                  L"Active:0:loading", L"Loaded:Form1",     L"Loaded:Comp1",
                                  L"Loaded:Comp2"};
  EXPECT_EQ(Log(), expected);
  EXPECT_FALSE(form->ComponentState().Contains(csLoading));
  EXPECT_FALSE(form->FindComponent(L"Comp2")->ComponentState().Contains(csLoading));
}

TEST(FormRead, WrittenActiveComesFirstAndIsAppliedFirst) {
  TRoot form(NewForm(L"Form1"));
  TTestComp* c = NewChild<TTestComp>(form.get(), L"Comp1");
  c->FActive = true;
  c->FCaption = L"later";
  std::string binary = ComponentToBinary(form.get());
  // Building the form above has filled the log too, so it is cleared just before the read.
  Log().clear();
  TRoot loaded(Read(binary));
  std::vector<String> expected = {L"Create:TTestForm", L"Create:TTestComp", L"Active:1:loading",
                                  L"Caption:loading",  L"Loaded:Form1",     L"Loaded:Comp1"};
  EXPECT_EQ(Log(), expected);
}

TEST(FormRead, IntoAnExistingRoot) {
  // The root starts without a name, so the "Main" checked below can come just from the form that
  // is read.
  TRoot form(NewForm(L""));
  ReadRootComponent(Text("object Main: TTestForm\n  Title = 'T'\n"
                         "  object Comp1: TTestComp\n  end\nend\n"),
                    form.get());
  EXPECT_EQ(form->Name(), L"Main");
  EXPECT_EQ(static_cast<TTestForm*>(form.get())->FTitle, L"T");
  // Reading into a root that already exists binds its published fields too.
  EXPECT_EQ(static_cast<TTestForm*>(form.get())->Comp1, form->FindComponent(L"Comp1"));
}

TEST(FormRead, FromTheStoredFormOfTheClass) {
  TRoot form(NewForm(L""));
  // The values checked below come from a form stored as a resource in the test program, so a
  // change to that resource has to be matched here.
  ReadComponentRes(L"TTESTFORM", form.get());
  auto* f = static_cast<TTestForm*>(form.get());
  EXPECT_EQ(f->Name(), L"StoredForm");
  EXPECT_EQ(f->FTitle, L"From a resource");
  ASSERT_NE(f->Comp1, nullptr);
  EXPECT_TRUE(f->Comp1->FActive);
  f->Comp1->FOnChange(f->Comp1);
  EXPECT_EQ(f->LastSender, f->Comp1);
}

TEST(FormRead, InheritedEntriesReadIntoTheExistingComponent) {
  TRoot form(NewForm(L""));
  TTestComp* existing = NewChild<TTestComp>(form.get(), L"Comp1");
  ReadRootComponent(Text("object F: TTestForm\n  inherited Comp1: TTestComp\n"
                         "    Caption = 'from the form'\n  end\nend\n"),
                    form.get());
  // Still one component: "inherited" looks up Comp1 by name and reads into it instead of creating
  // another.
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(existing->FCaption, L"from the form");
  // A failed read leaves the existing component out of its loading state.
  EXPECT_THROW(ReadRootComponent(Text("object F: TTestForm\n  inherited Comp1: TTestComp\n"
                                      "    Nothing = 1\n  end\nend\n"),
                                 form.get()),
               EReadError);
  EXPECT_EQ(existing->ComponentState(), TComponentState());
  // This root has no component named Gone, and an inherited entry does not create one, so the read
  // fails.
  TRoot bare(NewForm(L""));
  EXPECT_THROW(ReadRootComponent(Text("object F: TTestForm\n  inherited Gone: TTestComp\n"
                                      "  end\nend\n"),
                                 bare.get()),
               EReadError);
}

TEST(FormRead, QualifiedReferencesToOtherRoots) {
  // The module has to stay alive while the form is read, as "Module1.Source" is looked up among
  // the roots that exist.
  TRoot module(Read(Text("object Module1: TTestForm\n  object Source: TTestComp\n  end\nend\n")));
  TRoot form(
      Read(Text("object Form1: TTestForm\n  object Comp1: TTestComp\n"
                "    Buddy = Module1.Source\n  end\nend\n")));
  TTestComp* c = static_cast<TTestForm*>(form.get())->Comp1;
  EXPECT_EQ(c->FBuddy, module->FindComponent(L"Source"));
  // Source belongs to another root, so the reference is written back with that root's name in
  // front.
  EXPECT_NE(ComponentToText(form.get()).find("Buddy = Module1.Source"), std::string::npos);

  // A root that is loaded later resolves the references waiting for it.
  TRoot early(
      Read(Text("object Form2: TTestForm\n  object Comp1: TTestComp\n"
                "    Buddy = Module2.Target\n  end\nend\n")));
  TTestComp* waiting = static_cast<TTestForm*>(early.get())->Comp1;
  // A qualified name whose root is not there yet is no error: the property stays null until that
  // root is loaded.
  EXPECT_EQ(waiting->FBuddy, nullptr);
  TRoot late(Read(Text("object Module2: TTestForm\n  object Target: TTestComp\n  end\nend\n")));
  EXPECT_EQ(waiting->FBuddy, late->FindComponent(L"Target"));
}

TEST(FormRead, StreamsAndBinaryInTheMiddleOfAStream) {
  TRoot original(FullForm());
  TMemoryStream stream;
  stream.WriteBuffer("ab", 2);
  WriteComponent(&stream, original.get());
  stream.WriteBuffer("cd", 2);
  // Skips the two bytes in front, so the form is read from the middle of the stream.
  stream.SetPosition(2);
  TRoot loaded(ReadComponent(&stream, nullptr));
  // The reader must stop right at the end of the form and leave "cd" unread for whoever reads the
  // stream next.
  EXPECT_EQ(stream.Position(), stream.Size() - 2);  // left right behind the form
  EXPECT_EQ(ComponentToText(loaded.get()), ComponentToText(original.get()));
}

struct TBadForm {
  const char* Body;
  // Unused places hold null and are skipped by the check.
  const wchar_t* Words[3];  // all of them appear in the message
};

TEST(FormRead, ErrorsNameWhatWasWrongAndLeaveNothingBehind) {
  // Unlike the qualified name of a root still to come, the plain name Ghost is refused, with the
  // property that uses it. Panel1 fails because the form's published field of that name is not for
  // a TTestComp.
  const TBadForm cases[] = {
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Colour = 1\n  end\nend\n",
       {L"Colour", L"TTestComp", L"line 3"}},
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Active = 'yes'\n  end\nend\n",
       {L"Comp1.Active", L"Invalid property value", L"line 3"}},
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Kind = tkDelta\n  end\nend\n",
       {L"Comp1.Kind", L"Invalid property value", nullptr}},
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Style = [tsBold, tsX]\n  end\nend\n",
       {L"tsX", nullptr, nullptr}},
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Settings.Nope = 1\n  end\nend\n",
       {L"Nope", L"TTestSettings", nullptr}},
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Buddy = Ghost\n  end\nend\n",
       {L"Ghost", L"Comp1.Buddy", nullptr}},
      {"object F: TTestForm\n  object Panel1: TTestComp\n  end\nend\n",
       {L"Panel1", L"TTestComp", nullptr}},
      {"object F: TTestForm\n  object Comp1: TTestComp\n    Caption.X = 1\n  end\nend\n",
       {L"Caption", L"not an object", nullptr}},
  };
  for (const TBadForm& c : cases) {
    SCOPED_TRACE(c.Body);
    // A fresh root for each case, so that nothing from a failed read can affect the next one.
    TRoot form(NewForm(L""));
    try {
      ReadRootComponent(Text(c.Body), form.get());
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
      for (const wchar_t* w : c.Words) {
        if (!w) continue;
        EXPECT_NE(e.Message().find(w), String::npos) << ToUtf8(e.Message());
      }
    }
    EXPECT_EQ(form->ComponentCount(), 0);  // the components this read made are gone
    // The field was bound by name during the read; it has to be cleared when the component is
    // freed, or it would point at freed memory.
    EXPECT_EQ(static_cast<TTestForm*>(form.get())->Comp1, nullptr);
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
  }
}

TEST(FormRead, OtherFailures) {
  // These errors keep their own types, so a caller can tell a missing class or method from damaged
  // data.
  EXPECT_THROW(Read(Text("object F: TTestForm\n  object X: TNoSuchClass\n  end\nend\n")),
               EClassNotFound);
  EXPECT_THROW(Read(Text("object F: TTestForm\n  object C: TTestComp\n"
                         "    OnChange = Missing\n  end\nend\n")),
               EMethodNotFound);
  EXPECT_THROW(Read(Text("object F: TTestForm\n  object C: TTestComp\n"
                         "    OnChange = DoValue\n  end\nend\n")),
               EReadError);  // a method of another signature
  EXPECT_THROW(Read(Text("object F: TTestForm\n  object C: TTestPlain\n  end\nend\n")),
               EReadError);  // not a component class
  // A fault in the text itself comes through as the parser's error and not as a read error.
  EXPECT_THROW(Read("object F: TTestForm\n  Title = 'x\nend\n"), EParserError);
  // Ten bytes hold the signature, the length byte 9 and "TTest", so the data ends inside the class
  // name.
  EXPECT_THROW(Read(ObjectTextToBinary("object F: TTestForm\nend\n").substr(0, 10)), EReadError);
  TRoot form(NewForm(L""));
  EXPECT_THROW(ReadComponentRes(L"NOSUCHFORM", form.get()), EResNotFound);
}

}  // namespace
}  // namespace filertest
