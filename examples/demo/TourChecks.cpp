// Tour stage: an input form with a check processor, filled wrongly and checked (markers
// shown and photographed), then corrected and checked again; one log line per run.
#include "examples/demo/Screenshot.h"
#include "examples/demo/TourStage.h"
#include "platform/forms/ExtCtrls.h"
#include "src/checks/KwLCheckProcessor.h"
#include "src/core/LogBase.h"

namespace kwdemo {

namespace {

using namespace kwlog;
using namespace kwlog::vcl;

// The fields in the order of their providers.
const wchar_t* const FieldNames[] = {L"name", L"age", L"terms"};

// Holds the form under test with its check processor and logger. Those and the controls are
// created with the form as owner, so the raw pointers are valid only as long as FForm lives.
class TInputForm {
 public:
  explicit TInputForm(const TTourContext& Context) : FForm(TComponent::New<TForm>(nullptr)) {
    FForm->SetCaption(L"Input checks");
    FForm->SetClientWidth(300);
    FForm->SetClientHeight(120);
    FName = Add<TEdit>(10, 150);
    FAge = Add<TEdit>(40, 60);
    FTerms = Add<TCheckBox>(70, 180);
    FTerms->SetCaption(L"I accept the terms");
    FChecks = TComponent::New<TKwLCheckProcessor>(FForm.get());
    // Providers are added in the order name, age, terms. Check pairs them with FieldNames by
    // index, so a new provider needs its name at the same position.
    TCollectionItem::New<TKwLCheckProviderEdit>(FChecks->GetCheckProviders())
        ->SetCheckControl(FName);
    auto* age = TCollectionItem::New<TKwLCheckProviderNumericEdit>(FChecks->GetCheckProviders());
    age->SetCheckControl(FAge);
    // The first fill uses 200, which exceeds this limit; the second uses 36.
    age->SetMaxValue(150);
    TCollectionItem::New<TKwLCheckProviderCheckbox>(FChecks->GetCheckProviders())
        ->SetCheckControl(FTerms);
    FLog = TComponent::New<TKwLogBase>(FForm.get());
    UseTourLog(*FLog, Context);
    FLog->SetActive(true);
  }

  void Fill(const wchar_t* Name, const wchar_t* Age, bool Terms) {
    FName->SetText(Name);
    FAge->SetText(Age);
    FTerms->SetChecked(Terms);
  }

  // Runs the checks and logs what they found.
  void Check(int Run) {
    bool passed = FChecks->Execute();
    String line = L"run " + IntToStr(Run) + L": ";
    if (passed) {
      line += L"all " + IntToStr(FChecks->GetCheckProviders()->Count()) + L" checks passed";
    } else {
      line += IntToStr(FChecks->FailedCount()) + L" failed";
      // Appends the hint of each failed provider. If name and age failed in run 1, the line would
      // read "run 1: 2 failed; name: ...; age: ...", with the hints in place of the dots.
      for (int i = 0; i < FChecks->GetCheckProviders()->Count(); ++i) {
        TKwLCheckProvider* p = FChecks->GetCheckProviders()->GetCheckProvider(i);
        if (p->CheckStatus() == csFailed)
          line += L"; " + String(FieldNames[i]) + L": " + p->GetHintText();
      }
    }
    WriteTourEntry(*FLog, L"CHECK", line);
  }

  TForm* Form() const { return FForm.get(); }

 private:
  template <class T>
  T* Add(int Top, int Width) {
    T* c = TComponent::New<T>(FForm.get());
    c->SetParent(FForm.get());
    // Only position and width are given; the control keeps the height it was created with.
    c->SetBounds(10, Top, Width, c->Height());
    return c;
  }

  TOwned<TForm> FForm;
  TEdit* FName = nullptr;
  TEdit* FAge = nullptr;
  TCheckBox* FTerms = nullptr;
  TKwLCheckProcessor* FChecks = nullptr;
  TKwLogBase* FLog = nullptr;
};

// Spreads the scenario over timer ticks: Start fills in wrong values and shows the form, the first
// tick checks them, the second photographs the markers, corrects the values and checks again, and
// the third destroys the form and reports the stage as finished.
class TChecksStage : public TTourStage {
 public:
  void Start(const TTourContext& Context) override {
    FOutputDir = Context.OutputDir;
    FInput = std::make_unique<TInputForm>(Context);
    FInput->Fill(L"", L"200", false);
    FInput->Form()->Show();
  }

  bool Step() override {
    switch (++FTick) {
      case 1:
        FInput->Check(1);
        return false;
      case 2:
        // Taken one tick after the check, which gives the message loop time to paint the markers,
        // and before Fill replaces the wrong values.
        SaveWindowScreenshot(FInput->Form()->Handle(), FOutputDir + L"check-markers.bmp");
        FInput->Fill(L"Ada", L"36", true);
        FInput->Check(2);
        return false;
      default:
        FInput.reset();
        return true;
    }
  }

 private:
  String FOutputDir;
  std::unique_ptr<TInputForm> FInput;
  int FTick = 0;
};

// The initializer runs during static initialization and registers only a factory; the stage object
// itself is created when that factory is called.
const bool registered =
    RegisterTourStage(50, [] { return std::unique_ptr<TTourStage>(new TChecksStage()); });

}  // namespace

}  // namespace kwdemo
