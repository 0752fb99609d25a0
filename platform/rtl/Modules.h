// Loaded modules (the executable and its DLLs) found by a code or data address.
#pragma once

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// The module whose image holds Address; null for a null address or one outside every module.
void* ModuleOfAddress(const void* Address);
/// The file name of a loaded module, without its folder; empty for null.
String ModuleFileName(void* Module);

}  // namespace kwlog::vcl
