// Small helpers shared by the log core's tests.
#pragma once

#include "src/core/LogBase.h"

namespace kwlog {

/// A base logger without owner; free it with Free().
inline TKwLogBase* NewLogger() { return vcl::TComponent::New<TKwLogBase>(nullptr); }

}  // namespace kwlog
