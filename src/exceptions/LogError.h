// The exception logger: takes over the application's unhandled exceptions, filters them
// by class, writes a report of the chosen sections as one "ERROR" entry and shows the
// standard message or the extended error dialog.
#pragma once

#include "platform/classes/Published.h"
#include "platform/forms/Application.h"
#include "src/core/LogBase.h"
#include "src/exceptions/ExceptionFilter.h"
#include "src/exceptions/KwMapFile.h"
#include "src/exceptions/LogErrorTypes.h"
#include "src/exceptions/ModuleSymbols.h"

namespace kwlog {

class TfrmKwLogErrorDialog;

/// OnSaveException(Sender, E, LogText, Accept): may change the report or veto its write.
using TKwLSaveExceptionEvent = vcl::TEvent<vcl::TObject*, vcl::Exception*, vcl::String&, bool&>;

struct TKwCrash;

/// Hooks the application's exception event from construction to destruction (outside
/// design mode), whatever Active says; reports only while Active. Where the application
/// object cannot be made (no desktop for its window: a service, a program started without a
/// display) there is nothing to hook: the process-wide capture still reports, with no dialog.
///
/// Beyond the message loop, while Active with CatchAll (and outside design mode) it takes
/// part in the process-wide capture (CrashCapture.h): a hardware fault or an exception that
/// no code catches, on any thread, and std::terminate for any cause are reported through the
/// same class filter, sections and OnSaveException as in the message loop, into the same
/// log, before the process ends as it would have without the logger. Exceptions of other
/// types than the platform's are reported as EForeignException (the thrown type's name as
/// class name). With MiniDump every report also leaves a minidump beside the log.
class TKwExceptionLog : public TKwLogBase {
  KW_CLASS(TKwExceptionLog)
 public:
  static void Publish(vcl::TPublisher<TKwExceptionLog>& p);

  TKwExceptionLog() = default;
  /// Leaves the chain of the application's exception event: the handler found goes back
  /// when this logger is the installed one, else the member installed after it calls it.
  /// Raises nothing, and makes no application object.
  ~TKwExceptionLog() override;
  /// Sets the defaults, points the map file reader at the executable's ".map" file and
  /// hooks into the application object.
  void Create(vcl::TComponent* AOwner) override;

  TKwLErrorDialog ErrorDialog() const { return FErrorDialog; }
  void SetErrorDialog(TKwLErrorDialog Value) { FErrorDialog = Value; }
  TKwExceptionStandards FilterStandard() const { return FFilter.Standard; }
  void SetFilterStandard(TKwExceptionStandards Value) { FFilter.Standard = Value; }
  TKwExceptionClasses FilterClasses() const { return FFilter.Classes; }
  void SetFilterClasses(TKwExceptionClasses Value) { FFilter.Classes = Value; }
  TKwExceptionGraphics FilterGraphics() const { return FFilter.Graphics; }
  void SetFilterGraphics(TKwExceptionGraphics Value) { FFilter.Graphics = Value; }
  /// Sections of the report.
  TKwLFormats Formats() const { return FFormats; }
  void SetFormats(TKwLFormats Value) { FFormats = Value; }
  /// Elements of the error dialog; laShowSourceLine also runs the map file analysis.
  TKwLAOptions Options() const { return FOptions; }
  void SetOptions(TKwLAOptions Value) { FOptions = Value; }
  /// Reports crashes beyond the message loop while Active (default true, stored when false).
  bool CatchAll() const { return FCatchAll; }
  void SetCatchAll(bool Value);
  /// The minidump written with every report (default mdNone).
  TKwLMiniDump MiniDump() const { return FMiniDump; }
  void SetMiniDump(TKwLMiniDump Value);
  /// The minidump of the report being made (named before OnSaveException is called, written
  /// after it accepted the report) or of the last one; empty without one. Mail delivery
  /// attaches every dump written behind the log when SendTo.AttachLog is set.
  const vcl::String& MiniDumpFile() const { return FMiniDumpFile; }
  /// Starts or stops the process-wide capture besides storing the flag.
  void SetActive(bool Value) override;
  /// Called for every exception outside re-entrant processing, before filtering.
  const vcl::TExceptionEvent& OnException() const { return FOnException; }
  void SetOnException(vcl::TExceptionEvent Value) { FOnException = std::move(Value); }
  const TKwLSaveExceptionEvent& OnSaveException() const { return FOnSaveException; }
  void SetOnSaveException(TKwLSaveExceptionEvent Value) { FOnSaveException = std::move(Value); }
  /// The map file reader; the logger owns the one it holds and frees it when destroyed.
  TKwMapFile* MapFile() const { return FMapFile.get(); }
  /// Takes Value over (the logger frees it when destroyed). The reader held before is not
  /// freed: it goes back to the caller, who read it through MapFile() and frees it.
  void SetMapFile(TKwMapFile* Value) {
    FMapFile.release();
    FMapFile.reset(Value);
    FSourceMap = nullptr;
  }
  /// Folders, separated by ";", where the map file of a module other than the one MapFile
  /// describes is looked for when there is none beside the module; relative ones count from
  /// the executable's folder. Empty by default (only beside the module).
  const vcl::String& MapFileSearchPath() const { return FMapFileSearchPath; }
  /// A different value forgets the maps read so far.
  void SetMapFileSearchPath(const vcl::String& Value);

  /// Unit, procedure and line of the last map file analysis: MapFile's, or, for an exception
  /// raised in another module, that of the module's own map.
  vcl::String GetFormattedSource() const;
  /// Executable, title and command-line parameters.
  vcl::String GetApplicationDetails() const;
  /// The screen's active form and control.
  vcl::String GetActiveControlDetails() const;
  /// Computer and user name.
  vcl::String GetComputerInfo() const;
  /// Page file, virtual and physical memory and the memory load.
  vcl::String GetMemoryInfo() const;
  /// Operating system name and build.
  vcl::String GetOSInfo() const;
  /// Processor family, or with IncludeSpeed the clock rate measured over half a second.
  vcl::String GetCPUInfo(bool IncludeSpeed) const;
  /// The display adapters.
  vcl::String GetVideoCardInfo() const;
  /// The call stack E was raised on, one line per frame with its module and offset; frames of
  /// the module that the map file describes (the one holding MapFile's base) are resolved
  /// from it, those of every other module from that module's own map file (see
  /// TKwModuleSymbols), read once and kept; a module without a map of its build says so on
  /// its first frame and names the exports its frames lie in.
  vcl::String GetFormattedStack(const vcl::Exception& E) const;
  /// The loaded modules, one line each: base, size, link time stamp, file version, path.
  vcl::String GetModuleList() const;
  /// Whether Address lies in the module that the map file describes (the one holding
  /// MapFileBase).
  bool InMapModule(const void* Address) const;

  /// Reports one crash that the process-wide capture caught, on the crashing thread: the
  /// class filter, the map file analysis and, with a LogFile, the report (OnSaveException
  /// with this logger as Sender; a handler that fails leaves the report as built plus a line
  /// saying so), its minidump, its write without waiting long (a file of its own beside the
  /// log when the log is out of reach: TKwLogBase::WriteAsStringBounded) and the stored
  /// report (ReportStore.h) in <log without extension>-reports; then the standard message or
  /// the error dialog, only when Crash says the dialog can be shown.
  void ReportFatal(const TKwCrash& Crash);

 protected:
  /// The handler installed in the application object.
  void DoException(vcl::TObject* Sender, vcl::Exception* E);
  /// The dialog's mail action: mails with the screenshot choice of the dialog.
  void ActivateMail(vcl::TObject* Sender, bool IncludeScreenshot);
  /// The dialog's web action: opens SendTo.WWW.
  void ActiveWeb(vcl::TObject* Sender);
  /// The dialog's "Send report" action: stores the report with its minidump (MiniDumpFile,
  /// part upload_file_minidump) and the screenshot choice of the dialog, asks the user's
  /// consent and queues it for the upload only on Send. From the dialog of a process-wide
  /// crash the report waits in the queue for the next activation of a logger of that queue.
  void ActivateUpload(vcl::TObject* Sender, bool IncludeScreenshot);

 private:
  void ProcessException(vcl::TObject* Sender, vcl::Exception* E);
  /// The map file analysis of E's raise address, when the report or dialog shows the line.
  void AnalyseSource(const vcl::Exception& E);
  static vcl::String StandardDescription(vcl::Exception* E);
  void WriteReport(vcl::TObject* Sender, vcl::Exception* E);
  /// The report as written, or empty when none was.
  vcl::String SaveFatalReport(const TKwCrash& Crash);
  /// Report is what "Send report" sends with the dump.
  void ShowFatalMessage(vcl::Exception* E, const vcl::String& Report);
  void UpdateCapture();
  /// Names the minidump of the next report, when one is due.
  void NameMiniDump(const vcl::String& Path);
  /// Writes the named minidump; empty when written or none is due, else the line that the
  /// report gets for it.
  vcl::String SaveMiniDump(const vcl::Exception& E, const void* ExceptionPointers,
                           const vcl::String& LogText);
  vcl::String BuildReport(const vcl::Exception& E, const vcl::String& Description) const;
  /// The map file analysis of Address, with the map of the module holding it.
  void AnalyseAddress(const void* Address);
  void ShowErrorDialog(vcl::Exception* E);
  void FillErrorDialog(TfrmKwLogErrorDialog& Dialog, const vcl::Exception& E);
  void ShowSendReport(TfrmKwLogErrorDialog& Dialog);
  /// Class name, where E was raised and its top frames, as module and offset: reports of
  /// one fault share it.
  vcl::String ReportSignature(const vcl::Exception& E) const;
  bool TextFormatting() const { return Formatting() == kwlfText; }
  /// The module holding MapFileBase, the one the map file describes.
  const void* MapModule() const;

  bool InternalProcessing = false;
  vcl::TExceptionEvent FoldOnException;
  vcl::TExceptionEvent FOnException;
  TKwLSaveExceptionEvent FOnSaveException;
  TKwLErrorDialog FErrorDialog = edExtended;
  TKwExceptionFilter FFilter;
  TKwLFormats FFormats = TKwLFormats::FromMask(KwDefaultFormatsMask);
  TKwLAOptions FOptions = TKwLAOptions::FromMask(KwDefaultLAOptionsMask);
  bool FCatchAll = true;
  TKwLMiniDump FMiniDump = mdNone;
  vcl::String FMiniDumpFile;
  vcl::TOwned<TKwMapFile> FMapFile;
  vcl::String FMapFileSearchPath;
  /// The maps of the other modules, read when a report first needs them.
  mutable TKwModuleSymbols FModuleSymbols;
  /// The reader of the last analysis when it was not MapFile.
  const TKwMapFile* FSourceMap = nullptr;
  /// While the error dialog is shown: its exception.
  const vcl::Exception* FDialogException = nullptr;
  /// The report written for the exception being processed and its minidump, kept for "Send
  /// report"; Dying for a process-wide crash's, which is queued for a later run, since a
  /// dying process starts no upload.
  struct TKwShownReport {
    vcl::String Text;
    vcl::String MiniDump;
    bool Dying = false;
  };
  TKwShownReport FShown;
};

}  // namespace kwlog
