// The base logger: construction order, the settings it owns, formats and typed writes.
#include "src/core/LogBase.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "src/core/KeptLog.h"
#include "src/core/LogRollover.h"
#include "src/core/LogTurn.h"

namespace kwlog {

vcl::TCriticalSection* LogFileLock = nullptr;

namespace {

// The unit's initialisation and finalisation: the lock lives exactly as long as the unit.
struct TLogBaseUnit {
  TLogBaseUnit() : Lock(new vcl::TCriticalSection()) { LogFileLock = Lock.get(); }
  ~TLogBaseUnit() { LogFileLock = nullptr; }
  vcl::TOwned<vcl::TCriticalSection> Lock;
} LogBaseUnit;

}  // namespace

void TKwLogBase::Publish(vcl::TPublisher<TKwLogBase>& p) {
  using T = TKwLogBase;
  p.Boolean(L"Active", &T::FActive, &T::SetActive);
  p.String(L"LogFile", &T::FLogFile, &T::FLogFile);
  p.Object(L"SendTo", &T::SendTo, &T::SetSendTo);
  p.Enum(L"Formatting", &T::FFormatting, &T::SetFormatting, {L"kwlfText", L"kwlfXML"})
      .Default(kwlfText);
  p.Integer(L"MaxLogSize", &T::FMaxLogSize, &T::SetMaxLogSize).Default(0);
  p.Integer(L"MaxLogFiles", &T::FMaxLogFiles, &T::SetMaxLogFiles).Default(KwLDefaultMaxLogFiles);
  p.Boolean(L"KeepLogOpen", &T::FKeepLogOpen, &T::SetKeepLogOpen).Default(false);
}

TKwLogBase::TKwLogBase() : FKept(std::make_unique<TKeptLog>()) {}

void TKwLogBase::Create(vcl::TComponent* AOwner) {
  vcl::TComponent::Create(AOwner);
  FLogFile = KwLDefaultLogFile;
  SetActive(false);
  FSendTo.reset(new TKwLSendTo());
  FFormatting = kwlfText;
}

TKwLogBase::~TKwLogBase() { FKept->Release(); }

void TKwLogBase::BeforeDestruction() {
  StopUploads();
  vcl::TComponent::BeforeDestruction();
}

void TKwLogBase::SetActive(bool Value) {
  if (!Value) FKept->Release();
  FActive = Value;
  if (Value && !ComponentState().Contains(vcl::csLoading)) SendQueuedReports();
}

void TKwLogBase::Loaded() {
  vcl::TComponent::Loaded();
  if (FActive) SendQueuedReports();
}

void TKwLogBase::SetLogFile(const vcl::String& Value) {
  FKept->Release();
  FLogFile = Value;
}

void TKwLogBase::SetSendTo(TKwLSendTo* Value) {
  if (!Value) throw vcl::EInvalidOperation(vcl::String(SKwLNoSendTo));
  if (Value == FSendTo.get()) return;
  FSendTo.reset(Value);
}

void TKwLogBase::SetFormatting(TKwLogFormatting Value) {
  FKept->Release();
  FFormatting = Value;
  FLogFile = vcl::ChangeFileExt(FLogFile, Value == kwlfXML ? KwLXmlExt : KwLTextExt);
}

void TKwLogBase::SetMaxLogSize(std::int64_t Value) {
  if (Value != 0 && Value < KwLMinLogSize)
    throw vcl::ERangeError(vcl::Format(vcl::String(SKwLMaxLogSizeRange), {Value}));
  FMaxLogSize = Value;
}

void TKwLogBase::SetMaxLogFiles(int Value) {
  if (Value < 1 || Value > KwLMaxLogFilesLimit)
    throw vcl::ERangeError(vcl::Format(vcl::String(SKwLMaxLogFilesRange), {Value}));
  FMaxLogFiles = Value;
}

void TKwLogBase::SetKeepLogOpen(bool Value) {
  if (!Value) FKept->Release();
  FKeepLogOpen = Value;
}

void TKwLogBase::WriteAsInteger(const vcl::String& AName, std::int32_t AValue) {
  WriteAsString(AName, vcl::IntToStr(AValue));
}

void TKwLogBase::WriteAsFloat(const vcl::String& AName, double AValue) {
  WriteAsString(AName, vcl::FloatToStr(AValue));
}

void TKwLogBase::WriteAsDateTime(const vcl::String& AName, vcl::TDateTime AValue) {
  WriteAsString(AName, vcl::DateTimeToStr(AValue));
}

// Under the log's turn, so that no writer of any process is between open and close, and the
// generation moved on, so that every handle kept on the file is reopened at its next entry.
void TKwLogBase::ClearLog() {
  if (FLogFile.empty()) return;
  try {
    TLogTurn turn(FLogFile);
    FKept->Close();
    if (vcl::FileExists(FLogFile) && RemoveLog(FLogFile)) turn.Mutex().NewGeneration();
  } catch (const vcl::EFOpenError&) {
    // Another process kept the log past the wait: like a failed deletion, nothing is said.
  }
}

std::vector<vcl::String> TKwLogBase::LogFiles() const {
  if (FLogFile.empty()) return {};
  TLogTurn turn(FLogFile);
  return ExistingLogFiles(FLogFile);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwLogBase, kwlog::vcl::TComponent)
