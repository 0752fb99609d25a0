// A form file holding a processor with providers of every kind, bound to its controls by
// name: read, checked, written and read back with the kinds kept.
#include <string>

#include "platform/filer/FormFile.h"
#include "platform/rtl/Exceptions.h"
#include "tests/checks/ChecksFixture.h"
#include "tests/support/common/TestPaths.h"

namespace {

using namespace kwlog;
using namespace kwlog::vcl;

std::string StoredForm() {
  return kwtest::ReadFileBytes(kwtest::SourcePath("tests/checks/data/InputForm.dfm"));
}

// Gives null both when no component has that name and when it is of another class.
TKwLCheckProcessor* ChecksOf(TComponent* root) {
  return dynamic_cast<TKwLCheckProcessor*>(root->FindComponent(L"Checks"));
}

// What the stored form says, provider by provider.
void ExpectStoredProviders(TComponent* root) {
  TKwLCheckProcessor* checks = ChecksOf(root);
  ASSERT_NE(checks, nullptr);
  EXPECT_FALSE(checks->BeepOnError());
  TKwLCheckProviders* p = checks->GetCheckProviders();
  ASSERT_EQ(p->Count(), 5);
  const wchar_t* kinds[] = {L"TKwLCheckProviderEdit", L"TKwLCheckProviderNumericEdit",
                            L"TKwLCheckProviderCheckbox", L"TKwLCheckProviderCombobox",
                            L"TKwLCheckProvider"};
  // NameEdit stands twice on purpose: the first and the last provider are bound to the same
  // control.
  const wchar_t* controls[] = {L"NameEdit", L"AgeEdit", L"TermsBox", L"CountryCombo", L"NameEdit"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(p->GetCheckProvider(i)->ClassName(), kinds[i]);
    EXPECT_EQ(p->GetCheckProvider(i)->GetCheckControl(), root->FindComponent(controls[i]));
  }
  EXPECT_EQ(p->GetCheckProvider(0)->HintText(), L"A name, please");
  auto* age = static_cast<TKwLCheckProviderNumericEdit*>(p->GetCheckProvider(1));
  EXPECT_FALSE(age->FocusOnError());
  EXPECT_EQ(age->MinValue(), 0);
  EXPECT_EQ(age->MaxValue(), 150);
  EXPECT_TRUE(age->Required());
  EXPECT_EQ(p->GetCheckProvider(4)->HintText(), L"Stored without its class");
}

// Starts from the plain forms fixture, since here the form and its controls come from the stored
// file.
class FormFileTest : public kwtest::FormsTest {};

TEST_F(FormFileTest, StoredProcessorLoadsWithEveryKindAndChecksItsControls) {
  TOwned<TComponent> root(ReadComponent(StoredForm(), nullptr));
  ExpectStoredProviders(root.get());
  TKwLCheckProcessor* checks = ChecksOf(root.get());
  EXPECT_FALSE(checks->Execute());
  // Four of the five providers fail on the form as stored; the values set below must satisfy all
  // five at once.
  EXPECT_EQ(checks->FailedCount(), 4);

  dynamic_cast<TEdit*>(root->FindComponent(L"NameEdit"))->SetText(L"Ann");
  // 150 is also the stored maximum, so the check that follows expects the upper limit itself to
  // pass.
  dynamic_cast<TEdit*>(root->FindComponent(L"AgeEdit"))->SetText(L"150");
  dynamic_cast<TCheckBox*>(root->FindComponent(L"TermsBox"))->SetChecked(true);
  dynamic_cast<TComboBox*>(root->FindComponent(L"CountryCombo"))->SetText(L"Norway");
  EXPECT_TRUE(checks->Execute());
}

TEST_F(FormFileTest, WrittenFormsKeepEachProvidersKindInBothFormats) {
  TOwned<TComponent> root(ReadComponent(StoredForm(), nullptr));
  std::string text = ComponentToText(root.get());
  EXPECT_NE(text.find("ItemClass = TKwLCheckProviderNumericEdit"), std::string::npos) << text;
  // Both strings are made before the first pass, while the original tree still exists. The loop
  // can then release it without affecting the binary form.
  for (const std::string& form : {text, ComponentToBinary(root.get())}) {
    // The old tree goes before the new one is read, so the expectations see only what came out of
    // the written form.
    root.reset();
    root.reset(ReadComponent(form, nullptr));
    ExpectStoredProviders(root.get());
  }
}

TEST_F(FormFileTest, UnknownProviderClassIsReportedAsAClassNotFound) {
  std::string form = StoredForm();
  std::string kind = "TKwLCheckProviderCombobox";
  // Only the first occurrence is replaced, which is enough to make one provider's class unknown.
  form.replace(form.find(kind), kind.size(), "TKwLCheckProviderRadio");
  try {
    TOwned<TComponent> root(ReadComponent(form, nullptr));
    // Reached only when reading succeeds, which fails the test. An exception of a type other than
    // EClassNotFound is not caught below and fails it as well.
    FAIL() << "read an unknown provider class";
  } catch (const EClassNotFound& e) {
    // The message has to name the class that was not found, so that the error points to the entry
    // in the form.
    EXPECT_NE(e.Message().find(L"TKwLCheckProviderRadio"), String::npos) << e.Message();
  }
}

}  // namespace
