// The numeric kind by the current locale's decimal separator, and the editions' rule for
// an upper bound that is not a number. Runs under en-US and de-DE with the static library,
// and against the package DLL of every edition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "src/checks/KwLChecks.h"
#include "src/core/Edition.h"

namespace {

using namespace kwlog;
using namespace kwlog::vcl;

class NumericTest : public ::testing::Test {
 protected:
  TKwLCheckStatus Check(const wchar_t* text, double min, double max) {
    Edit->SetText(text);
    Provider->SetMinValue(min);
    Provider->SetMaxValue(max);
    Provider->ExecuteCheck();
    return Provider->CheckStatus();
  }
  // The decimal separator and a text with the other one, which is no number here.
  static std::pair<wchar_t, const wchar_t*> Separator() {
    const char* locale = std::getenv("KW_LOCALE");
    bool german = locale && std::string(locale).starts_with("de_DE");
    return german ? std::pair{L',', L"0.5"} : std::pair{L'.', L"0,5"};
  }

  TOwned<TEdit> Edit{TComponent::New<TEdit>(nullptr)};
  TOwned<TKwLCheckProviders> Providers{new TKwLCheckProviders(nullptr)};
  TKwLCheckProviderNumericEdit* Provider = [this] {
    auto* p = TCollectionItem::New<TKwLCheckProviderNumericEdit>(Providers.get());
    p->SetCheckControl(Edit.get());
    return p;
  }();
};

TEST_F(NumericTest, TextIsReadWithTheLocalesDecimalSeparator) {
  auto [separator, foreign] = Separator();
  ASSERT_EQ(FormatSettings().DecimalSeparator, separator);
  String half = String(L"0") + separator + L"5";
  EXPECT_EQ(Check(half.c_str(), 0, 1), csValid);
  EXPECT_EQ(Check(half.c_str(), 0.6, 1), csFailed);
  EXPECT_THROW(Check(foreign, 0, 1), EConvertError);
  Provider->SetMinValue(1.5);
  Provider->SetMaxValue(10);
  EXPECT_EQ(Provider->GetHintText(), String(L"Editbox must contain the value in range betwen 1") +
                                         separator + L"50 and 10" + separator + L"00");
}

TEST_F(NumericTest, HintShowsLargeBoundsInFixedPointWithTwoDecimals) {
  const String separator(1, Separator().first);
  Provider->SetMinValue(-1e15);
  Provider->SetMaxValue(1e20);
  EXPECT_EQ(Provider->GetHintText(),
            L"Editbox must contain the value in range betwen -1000000000000000" + separator +
                L"00 and 100000000000000000000" + separator + L"00");
}

TEST_F(NumericTest, UpperBoundThatIsNoNumberPassesFromTheLowerBoundOnlyInOldEditions) {
  const double nan = std::nan("");
  TKwLCheckStatus atOrAbove = Edition <= 250 ? csValid : csFailed;
  EXPECT_EQ(Check(L"1", 1, nan), atOrAbove);
  EXPECT_EQ(Check(L"1000000", 1, nan), atOrAbove);
  EXPECT_EQ(Check(L"0", 1, nan), csFailed) << "below the lower bound in every edition";
  EXPECT_EQ(Check(L"5", nan, 10), csFailed) << "a NaN lower bound fails in every edition";
}

}  // namespace
