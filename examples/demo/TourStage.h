// Parts of the unattended tour that come after the exception reports: each shows one
// component at work and writes what it saw into the demo's log.
#pragma once

#include <memory>
#include <vector>

#include "examples/demo/DemoForm.h"

namespace kwdemo {

/// What a stage works with: the demo's main form and where the tour writes.
struct TTourContext {
  TDemoForm* Form = nullptr;
  /// The tour's output folder, with a trailing backslash.
  vcl::String OutputDir;
  /// The log every component of the demo writes to (the exception logger's).
  vcl::String LogFile;
  /// The format of that log: every logger of the tour writes in it.
  kwlog::TKwLogFormatting Formatting = kwlog::kwlfText;
};

/// Points a stage's logger at the tour's log, in the tour's format.
void UseTourLog(kwlog::TKwLogBase& Log, const TTourContext& Context);
/// Writes Text as one entry of the logger's log: a line of its own in a text log, element
/// content (escaped) in an XML log.
void WriteTourEntry(kwlog::TKwLogBase& Log, const vcl::String& Name, const vcl::String& Text);

/// One stage, driven from the tour's timer on the main thread (inside any modal loop).
class TTourStage {
 public:
  virtual ~TTourStage() = default;
  /// Called once, on the first tick that reaches this stage.
  virtual void Start(const TTourContext& Context) = 0;
  /// One tick after Start; returns true when the stage is done.
  virtual bool Step() = 0;
};

using TTourStageFactory = std::unique_ptr<TTourStage> (*)();

/// Adds a stage to every tour; stages run in ascending Order. Call it from a static
/// initialiser in the stage's own file.
bool RegisterTourStage(int Order, TTourStageFactory Factory);

/// The registered stages, made anew, in their order.
std::vector<std::unique_ptr<TTourStage>> MakeTourStages();

}  // namespace kwdemo
