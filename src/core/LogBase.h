// The log core: the base class of every logging component, its two log file formats
// under one process-wide lock, the delivery settings, and delivery by mail and web.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Published.h"
#include "platform/classes/StringList.h"
#include "platform/classes/SyncObjs.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "src/core/LogCnst.h"

namespace kwlog {

/// Format of a log file.
enum TKwLogFormatting : std::uint8_t { kwlfText = 0, kwlfXML = 1 };

/// Picture format of the mailed screenshot; only sfBitmap can be produced.
enum TKwLScreenshotFormat : std::uint8_t { sfBitmap = 0, sfJpeg = 1 };

/// Elements the error dialog offers.
enum TKwLDialogOption : std::uint8_t { doScreenshot = 0, doEmail = 1, doWeb = 2 };
using TKwLDialogOptions = vcl::TSet<TKwLDialogOption>;

/// Delivery settings of one logger: recipients, subject, body pattern, attachments,
/// screenshot format, support web address and the error dialog's elements.
class TKwLSendTo : public vcl::TPersistent {
  KW_CLASS(TKwLSendTo)
 public:
  TKwLSendTo();
  /// Published in stored order: EMail ... Options, AdditionalFiles.
  static void Publish(vcl::TPublisher<TKwLSendTo>& p);
  ~TKwLSendTo() override;

  /// Recipients separated by ',' or ';', each optionally prefixed "CC:" or "BCC:".
  const vcl::String& EMail() const { return FEMail; }
  void SetEMail(const vcl::String& Value) { FEMail = Value; }
  const vcl::String& EMailSubject() const { return FEMailSubject; }
  void SetEMailSubject(const vcl::String& Value) { FEMailSubject = Value; }
  /// Body pattern: its first %s receives EMail, its second the logger's LogFile.
  const vcl::String& EMailBody() const { return FEMailBody; }
  void SetEMailBody(const vcl::String& Value) { FEMailBody = Value; }
  /// The mail client shows the message to the user, who sends it.
  bool EMailOpenBeforeSend() const { return FEMailOpen; }
  void SetEMailOpenBeforeSend(bool Value) { FEMailOpen = Value; }
  /// Support web page, opened by SendLogByWWW and shown by the error dialog.
  const vcl::String& WWW() const { return FWWW; }
  void SetWWW(const vcl::String& Value) { FWWW = Value; }
  bool AttachScreenShot() const { return FAttachScreenShot; }
  void SetAttachScreenShot(bool Value) { FAttachScreenShot = Value; }
  TKwLScreenshotFormat ScreenshotFormat() const { return FScreenshotFormat; }
  void SetScreenshotFormat(TKwLScreenshotFormat Value) { FScreenshotFormat = Value; }
  bool AttachLog() const { return FAttachLog; }
  void SetAttachLog(bool Value) { FAttachLog = Value; }
  /// Resolve each recipient through the mail system's address book.
  bool ResolveNames() const { return FResolveNames; }
  void SetResolveNames(bool Value) { FResolveNames = Value; }
  TKwLDialogOptions Options() const { return FOptions; }
  void SetOptions(TKwLDialogOptions Value) { FOptions = Value; }
  /// Further files to attach, one full path per line; the list stays owned by this object.
  vcl::TStringList* AdditionalFiles() const { return FAdditionalFiles; }
  /// Copies the lines of Value; the caller keeps Value.
  void SetAdditionalFiles(vcl::TStrings* Value);

 private:
  vcl::String FEMail;
  vcl::String FEMailSubject;
  vcl::String FEMailBody;
  bool FEMailOpen = true;
  vcl::String FWWW;
  bool FAttachScreenShot = true;
  TKwLScreenshotFormat FScreenshotFormat = sfBitmap;
  bool FAttachLog = false;
  bool FResolveNames = true;
  vcl::TStringList* FAdditionalFiles = nullptr;
  TKwLDialogOptions FOptions{doScreenshot, doEmail, doWeb};
};

/// How long a write from a dying process waits for LogFileLock, and for a log that another
/// process holds open (TKwLogBase::WriteAsStringBounded).
inline constexpr unsigned long KwLCrashLockWaitMs = 1000;
inline constexpr unsigned long KwLCrashShareWaitMs = 1000;

/// Base class of every logging component: Active, LogFile, Formatting, SendTo and the
/// log writes. Make it with vcl::TComponent::New<T>(owner).
class TKwLogBase : public vcl::TComponent {
  KW_CLASS(TKwLogBase)
 public:
  TKwLogBase() = default;
  /// Published in stored order: Active, LogFile, SendTo, Formatting.
  static void Publish(vcl::TPublisher<TKwLogBase>& p);
  /// Frees the settings object; a derived logger unhooks in its own destructor first.
  ~TKwLogBase() override;
  /// Sets LogFile, calls SetActive(false) through the virtual slot (before SendTo exists),
  /// then creates the settings object.
  void Create(vcl::TComponent* AOwner) override;

  bool Active() const { return FActive; }
  /// Stores the flag; derived loggers override it to start and stop their event source.
  virtual void SetActive(bool Value);
  /// Path of the log file, absolute or relative to the current directory.
  const vcl::String& LogFile() const { return FLogFile; }
  void SetLogFile(const vcl::String& Value) { FLogFile = Value; }
  TKwLSendTo* SendTo() const { return FSendTo; }
  /// Takes ownership of Value; the settings object held before is freed. A logger always
  /// has settings: null raises EInvalidOperation and keeps the object held.
  void SetSendTo(TKwLSendTo* Value);
  TKwLogFormatting Formatting() const { return FFormatting; }
  /// Stores the format and gives LogFile the matching extension, on every call.
  void SetFormatting(TKwLogFormatting Value);

  /// Appends one entry under LogFileLock (nothing for an empty value) and returns when it is
  /// in the file; while another thread's write of the same file runs, the entry waits and
  /// goes in with the others waiting, in one open and close. Raises EFOpenError or EFCreateError
  /// naming the file when it cannot be opened (a sharing violation after KwLShareRetryMs of
  /// retrying), a stream error when I/O fails.
  virtual void WriteAsString(const vcl::String& AName, const vcl::String& AValue);
  void WriteAsInteger(const vcl::String& AName, std::int32_t AValue);
  /// Writes the current locale's general floating-point text.
  void WriteAsFloat(const vcl::String& AName, double AValue);
  /// Writes the current locale's short date and long time (no time at exactly midnight).
  void WriteAsDateTime(const vcl::String& AName, vcl::TDateTime AValue);
  /// Appends one entry from a process that is going down, never waiting long for what a
  /// crashed thread may hold: LogFileLock at most KwLCrashLockWaitMs (not at all when the
  /// calling thread holds it, as after a crash inside a log write), a log that another
  /// process holds at most KwLCrashShareWaitMs. It bypasses the group commit and the
  /// virtual WriteAsString. When LogFile cannot be written so, the entry goes into SideFile
  /// instead, a new file in the log's format. Returns the file written; empty when neither
  /// could be (or AValue is empty). Raises nothing.
  vcl::String WriteAsStringBounded(const vcl::String& AName, const vcl::String& AValue,
                                   const vcl::String& SideFile) noexcept;
  /// Deletes the log file if there is one; a failed deletion leaves it.
  void ClearLog();

  /// Mails the log, screenshot and further files through Simple MAPI; a mail-system
  /// failure is shown in an error dialog, other failures are raised.
  void SendLogByMail();
  /// Opens SendTo.WWW through the shell; reports nothing.
  void SendLogByWWW();
  /// English description of a Simple MAPI result code.
  static vcl::String MAPIErrorDescription(std::int32_t intErrorCode);

 protected:
  /// Adds a file that belongs with the log (a minidump of a report in it): SendLogByMail
  /// attaches it behind LogFile whenever it attaches the log.
  void AddLogCompanion(const vcl::String& Path) { FLogCompanions.push_back(Path); }

 private:
  bool FActive = false;
  TKwLSendTo* FSendTo = nullptr;
  vcl::String FLogFile;
  TKwLogFormatting FFormatting = kwlfText;
  std::vector<vcl::String> FLogCompanions;
};

/// The one lock of every log write in the process, held only inside WriteAsString.
/// Exists from this unit's initialisation to its finalisation.
extern vcl::TCriticalSection* LogFileLock;

}  // namespace kwlog
