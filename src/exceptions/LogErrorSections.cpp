/*
 * Gathers the environment sections of an exception report as text. Except for the source location,
 * each getter queries the process or the screen, has a text function word the result, and passes
 * it through Separated with the current TextFormatting. The getters are const and do not depend on
 * each other, but GetFormattedSource only reads what an earlier address analysis left in a map.
 */
#include "platform/forms/Screen.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/ModuleList.h"
#include "src/exceptions/SystemQueries.h"

namespace kwlog {

using vcl::String;

String TKwExceptionLog::GetFormattedSource() const {
  // FSourceMap is set only when the analysed address lay outside the main map's module; otherwise
  // the results are in FMapFile.
  const TKwMapFile& map = FSourceMap ? *FSourceMap : *FMapFile;
  return SourceLocationText({map.ExceptionAnalyzed(), map.ExceptUnitName(), map.ExceptMethodName(),
                             map.ExceptLineNumber()});
}

// A program without the application object (no desktop for its window) has no title.
String TKwExceptionLog::GetApplicationDetails() const {
  const vcl::TApplication* application = vcl::ExistingApplication();
  const String exeName = application ? application->ExeName() : QueryExeName();
  const String title = application ? application->Title() : String();
  return Separated(ApplicationText(exeName, title, QueryParameters()), TextFormatting());
}

String TKwExceptionLog::GetActiveControlDetails() const {
  TKwActiveControl active;
  if (vcl::TForm* form = vcl::Screen->ActiveForm()) {
    active.HasForm = true;
    active.FormName = form->Name();
    if (vcl::TCustomForm* custom = vcl::Screen->ActiveCustomForm()) {
      active.FormCaption = custom->Caption();
    }
  }
  // Looked up apart from the form, so a control is reported even when no form is active.
  if (vcl::TWinControl* control = vcl::Screen->ActiveControl()) {
    active.HasControl = true;
    active.ControlName = control->Name();
  }
  return Separated(ActiveControlText(active), TextFormatting());
}

String TKwExceptionLog::GetComputerInfo() const {
  return Separated(ComputerText(QueryComputerName(), QueryUserName()), TextFormatting());
}

String TKwExceptionLog::GetMemoryInfo() const {
  return Separated(MemoryText(QueryMemoryFigures()), TextFormatting());
}

String TKwExceptionLog::GetOSInfo() const {
  return Separated(OSText(QueryOSVersion()), TextFormatting());
}

String TKwExceptionLog::GetCPUInfo(bool IncludeSpeed) const {
  // The two texts are alternatives: with IncludeSpeed the result is the clock rate without the
  // processor family, and the clock is measured only then.
  if (!IncludeSpeed) return Separated(ProcessorFamily(QueryProcessorLevel()), TextFormatting());
  return Separated(ClockRateText(MeasureClockTicks()), TextFormatting());
}

String TKwExceptionLog::GetModuleList() const {
  return Separated(ModuleListText(QueryLoadedModules()), TextFormatting());
}

String TKwExceptionLog::GetVideoCardInfo() const {
  return Separated(VideoText(QueryDisplayAdapters()), TextFormatting());
}

}  // namespace kwlog
