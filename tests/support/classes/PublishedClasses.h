// Small classes that publish one property of every kind, for the tests of published
// properties, the class registry and form files.
#pragma once

#include <string>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/Published.h"
#include "platform/classes/StringList.h"

namespace kwtest::published {

using kwlog::vcl::String;
using kwlog::vcl::TComponent;
using kwlog::vcl::TObject;

/// What the test classes saw, in order: "Create:X", "Active:1:loading", "Loaded:X", ...
std::vector<String>& Log();

enum TTestKind { tkAlpha, tkBeta, tkGamma };
enum TTestStyle { tsBold, tsItalic, tsUnderline };
using TTestStyles = kwlog::vcl::TSet<TTestStyle>;

class TTestItem : public kwlog::vcl::TCollectionItem {
  KW_CLASS(TTestItem)
 public:
  static void Publish(kwlog::vcl::TPublisher<TTestItem>& p);
  String FTitle;
  int FWidth = 0;
};

/// Nested persistent settings (as a logger's SendTo).
class TTestSettings : public kwlog::vcl::TPersistent {
  KW_CLASS(TTestSettings)
 public:
  TTestSettings();
  static void Publish(kwlog::vcl::TPublisher<TTestSettings>& p);
  kwlog::vcl::TStringList* Files() const { return FFiles.get(); }
  String FEMail;
  bool FOpen = true;
  kwlog::vcl::TOwned<kwlog::vcl::TStringList> FFiles;
};

/// One published property of every kind; Caption starts as "kwevents.log".
class TTestComp : public TComponent {
  KW_CLASS(TTestComp)
 public:
  TTestComp();
  static void Publish(kwlog::vcl::TPublisher<TTestComp>& p);
  void Create(TComponent* AOwner) override;
  void Loaded() override;

  void SetActive(bool Value);
  void SetCaption(const String& Value);
  bool IsCountStored() const { return FCount != 42; }
  TTestSettings* Settings() const { return FSettings.get(); }
  kwlog::vcl::TStringList* Lines() const { return FLines.get(); }
  kwlog::vcl::TCollection* Items() const { return FItems.get(); }

  bool FActive = false;
  int FCount = 0;
  int FColor = 0;
  TTestKind FKind = tkAlpha;
  TTestStyles FStyle{tsBold};
  double FRatio = 0;
  float FScale = 0;
  String FCaption;
  wchar_t FCh = 0;
  kwlog::vcl::TOwned<TTestSettings> FSettings;
  kwlog::vcl::TOwned<kwlog::vcl::TStringList> FLines;
  kwlog::vcl::TOwned<kwlog::vcl::TCollection> FItems;
  TComponent* FBuddy = nullptr;
  kwlog::vcl::TNotifyEvent FOnChange;
  kwlog::vcl::TBytes FData;

 private:
  /// Records a property write with the loading state it saw.
  void Note(const String& What);
};

/// A TTestComp that nests in another one, as a control in its parent.
class TTestPanel : public TTestComp {
  KW_CLASS(TTestPanel)
 public:
  static void Publish(kwlog::vcl::TPublisher<TTestPanel>& p);
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* AParent) override { FParent = AParent; }
  TComponent* FParent = nullptr;
  int FTag2 = 0;
};

/// A root (form) with published methods and fields.
class TTestForm : public TComponent {
  KW_CLASS(TTestForm)
 public:
  static void Publish(kwlog::vcl::TPublisher<TTestForm>& p);
  void Create(TComponent* AOwner) override;
  void Loaded() override;
  void DoChange(TObject* Sender);
  void DoOther(TObject* Sender);
  void DoValue(TObject* Sender, int Value);

  String FTitle;
  TTestComp* Comp1 = nullptr;
  TTestPanel* Panel1 = nullptr;
  TObject* LastSender = nullptr;
};

/// A class that is registered but publishes nothing and is no component.
class TTestPlain : public kwlog::vcl::TPersistent {
  KW_CLASS(TTestPlain)
};

}  // namespace kwtest::published
