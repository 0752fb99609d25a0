// Delivery settings: their defaults and the copied list of further attachments.
#include "src/core/LogBase.h"

namespace kwlog {

TKwLSendTo::TKwLSendTo() : FEMailBody(KwLDefaultEMailBody) {
  FAdditionalFiles = new vcl::TStringList();
  FAdditionalFiles->SetDuplicates(vcl::dupAccept);
}

TKwLSendTo::~TKwLSendTo() { vcl::FreeAndNil(FAdditionalFiles); }

void TKwLSendTo::SetAdditionalFiles(vcl::TStrings* Value) { FAdditionalFiles->Assign(Value); }

}  // namespace kwlog
