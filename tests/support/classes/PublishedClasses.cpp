/*
 * Supplies sample classes whose properties, methods and fields are published by name, and a log
 * that shows in which order they are created, written and loaded. Each Publish lists the members
 * of its own class, and KW_REGISTER_CLASS names the class together with its parent. Create, Loaded
 * and the logging setters append to the one list behind Log(), so a test can compare the sequence
 * of calls.
 */
#include "tests/support/classes/PublishedClasses.h"

namespace kwtest::published {

using namespace kwlog::vcl;

// The list is built on first use and lives until the program ends. Entries pile up across tests in
// the same process unless the caller clears it through the returned reference.
std::vector<String>& Log() {
  static std::vector<String> log;
  return log;
}

void TTestItem::Publish(TPublisher<TTestItem>& p) {
  // Reading and writing both name the field itself, so setting this property leaves no entry in
  // the log.
  p.String(L"Title", &TTestItem::FTitle, &TTestItem::FTitle);
  p.Integer(L"Width", &TTestItem::FWidth, &TTestItem::FWidth).Default(0);
}
KW_REGISTER_CLASS(TTestItem, TCollectionItem)

TTestSettings::TTestSettings() : FFiles(new TStringList()) {}

void TTestSettings::Publish(TPublisher<TTestSettings>& p) {
  using T = TTestSettings;
  p.String(L"EMail", &T::FEMail, &T::FEMail);
  p.Boolean(L"Open", &T::FOpen, &T::FOpen).Default(true);
  p.Strings(L"Files", &T::Files);
}
KW_REGISTER_CLASS(TTestSettings, TPersistent)

static const TIdentMap kColors = {{0x0000FF, L"clRed"}, {0xFF0000, L"clBlue"}};

TTestComp::TTestComp()
    : FSettings(new TTestSettings()),
      FLines(new TStringList()),
      FItems(new TCollection(ItemClassOf<TTestItem>)) {}

void TTestComp::Publish(TPublisher<TTestComp>& p) {
  using T = TTestComp;
  // Active and Caption are written through setters that log; properties that name a field for
  // writing change silently. To make another write visible in the log, give it a setter that calls
  // Note.
  p.Boolean(L"Active", &T::FActive, &T::SetActive);
  p.Integer(L"Count", &T::FCount, &T::FCount).Default(0).Stored(&T::IsCountStored);
  p.Integer(L"Color", &T::FColor, &T::FColor).Default(0).Idents(kColors);
  p.Enum(L"Kind", &T::FKind, &T::FKind, {L"tkAlpha", L"tkBeta", L"tkGamma"}).Default(tkAlpha);
  p.Set(L"Style", &T::FStyle, &T::FStyle, {L"tsBold", L"tsItalic", L"tsUnderline"}).Default(1);
  p.Float(L"Ratio", &T::FRatio, &T::FRatio).Default(0.0);
  p.Float(L"Scale", &T::FScale, &T::FScale).Default(0.0);
  p.String(L"Caption", &T::FCaption, &T::SetCaption);
  p.Char(L"Ch", &T::FCh, &T::FCh).Default(0);
  p.Object(L"Settings", &T::Settings);
  p.Strings(L"Lines", &T::Lines);
  p.Collection(L"Items", &T::Items);
  p.Component(L"Buddy", &T::FBuddy, &T::FBuddy);
  p.Event(L"OnChange", &T::FOnChange, &T::FOnChange);
  p.Binary(L"Data", &T::FData, &T::FData);
}
KW_REGISTER_CLASS(TTestComp, TComponent)

void TTestComp::Create(TComponent* AOwner) {
  TComponent::Create(AOwner);
  // Sets the field directly, because SetCaption would add a Caption entry ahead of the Create
  // entry.
  FCaption = L"kwevents.log";
  Log().push_back(L"Create:" + String(ClassName()));
}

void TTestComp::Loaded() {
  TComponent::Loaded();
  // Logged after the base class has run. The entry holds the component's name and not its class,
  // so several instances can be told apart.
  Log().push_back(L"Loaded:" + Name());
}

// Marks a write that happens while csLoading is set: SetActive(true) logs "Active:1:loading" then,
// and "Active:1" otherwise.
void TTestComp::Note(const String& What) {
  bool loading = ComponentState().Contains(csLoading);
  Log().push_back(What + (loading ? L":loading" : L""));
}

void TTestComp::SetActive(bool Value) {
  FActive = Value;
  Note(Value ? L"Active:1" : L"Active:0");
}

void TTestComp::SetCaption(const String& Value) {
  FCaption = Value;
  Note(L"Caption");
}

// Lists only what this class adds; the properties of TTestComp belong to the parent named in the
// registration.
void TTestPanel::Publish(TPublisher<TTestPanel>& p) {
  p.Integer(L"Tag2", &TTestPanel::FTag2, &TTestPanel::FTag2);
}
KW_REGISTER_CLASS(TTestPanel, TTestComp)

void TTestForm::Publish(TPublisher<TTestForm>& p) {
  p.String(L"Title", &TTestForm::FTitle, &TTestForm::FTitle);
  // The names given here are text, so renaming a method or field in C++ does not change the name
  // it is published under.
  p.Method(L"DoChange", &TTestForm::DoChange);
  p.Method(L"DoOther", &TTestForm::DoOther);
  p.Method(L"DoValue", &TTestForm::DoValue);
  p.Field(L"Comp1", &TTestForm::Comp1);
  p.Field(L"Panel1", &TTestForm::Panel1);
}
KW_REGISTER_CLASS(TTestForm, TComponent)

void TTestForm::Create(TComponent* AOwner) {
  TComponent::Create(AOwner);
  Log().push_back(L"Create:TTestForm");
}

void TTestForm::Loaded() {
  TComponent::Loaded();
  Log().push_back(L"Loaded:" + Name());
}

void TTestForm::DoChange(TObject* Sender) { LastSender = Sender; }
void TTestForm::DoOther(TObject* Sender) { LastSender = Sender; }
// Takes an extra int, unlike the two handlers above, so its signature differs from theirs; the
// number itself is ignored.
void TTestForm::DoValue(TObject* Sender, int) { LastSender = Sender; }

KW_REGISTER_CLASS(TTestPlain, TPersistent)

}  // namespace kwtest::published
