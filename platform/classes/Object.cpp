/*
 * Creates the liveness token on first request and runs the pre-destruction hook before deletion.
 */
#include "platform/classes/Object.h"

namespace kwlog::vcl {

std::weak_ptr<const void> TObject::AliveToken() const {
  if (!FAlive) FAlive = std::make_shared<int>(0);
  return FAlive;
}

void TObject::Free() {
  BeforeDestruction();
  delete this;
}

}  // namespace kwlog::vcl
