/*
 * Keeps the list of tour stages and gives them a common way to write to the log. Stage files add
 * an order and a factory during static initialisation, and MakeTourStages later sorts a copy of
 * that list and calls each factory. Stages pass their logger through UseTourLog first, since
 * WriteTourEntry picks escaping or a line break from the logger's format.
 */
#include "examples/demo/TourStage.h"

#include <algorithm>
#include <utility>

#include "src/core/XmlText.h"

namespace kwdemo {

namespace {

// A function-local static is built on first use, so registration works whichever file's static
// initialisers run first.
std::vector<std::pair<int, TTourStageFactory>>& Registered() {
  static std::vector<std::pair<int, TTourStageFactory>> stages;
  return stages;
}

}  // namespace

void UseTourLog(kwlog::TKwLogBase& Log, const TTourContext& Context) {
  Log.SetFormatting(Context.Formatting);
  Log.SetLogFile(Context.LogFile);
}

void WriteTourEntry(kwlog::TKwLogBase& Log, const vcl::String& Name, const vcl::String& Text) {
  Log.WriteAsString(Name,
                    Log.Formatting() == kwlog::kwlfXML ? kwlog::XmlEscape(Text) : Text + L"\r\n");
}

bool RegisterTourStage(int Order, TTourStageFactory Factory) {
  Registered().emplace_back(Order, Factory);
  return true;
}

std::vector<std::unique_ptr<TTourStage>> MakeTourStages() {
  auto ordered = Registered();
  // The stable sort leaves stages of equal Order in the sequence in which they registered.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::unique_ptr<TTourStage>> stages;
  for (const auto& [order, factory] : ordered) stages.push_back(factory());
  return stages;
}

}  // namespace kwdemo
