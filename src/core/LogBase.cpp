// The base logger: construction order, the settings it owns, formats and typed writes.
#include "src/core/LogBase.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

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
}

void TKwLogBase::Create(vcl::TComponent* AOwner) {
  vcl::TComponent::Create(AOwner);
  FLogFile = KwLDefaultLogFile;
  SetActive(false);
  FSendTo.reset(new TKwLSendTo());
  FFormatting = kwlfText;
}

void TKwLogBase::SetActive(bool Value) { FActive = Value; }

void TKwLogBase::SetSendTo(TKwLSendTo* Value) {
  if (!Value) throw vcl::EInvalidOperation(vcl::String(SKwLNoSendTo));
  if (Value == FSendTo.get()) return;
  FSendTo.reset(Value);
}

void TKwLogBase::SetFormatting(TKwLogFormatting Value) {
  FFormatting = Value;
  FLogFile = vcl::ChangeFileExt(FLogFile, Value == kwlfXML ? KwLXmlExt : KwLTextExt);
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

void TKwLogBase::ClearLog() {
  if (!FLogFile.empty() && vcl::FileExists(FLogFile)) vcl::DeleteFile(FLogFile);
}

}  // namespace kwlog

KW_REGISTER_CLASS(kwlog::TKwLogBase, kwlog::vcl::TComponent)
