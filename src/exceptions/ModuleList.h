// The modules loaded in this process, as the report's module list shows them.
#pragma once

#include <vector>

#include "src/exceptions/ReportSections.h"

namespace kwlog {

/// Every module EnumProcessModules lists, in its order: base and size as
/// GetModuleInformation reports them, the link time stamp and checksum of the module's
/// header, the file version of its version resource (read from the loaded image) and its
/// full path.
std::vector<TKwLoadedModule> QueryLoadedModules();

}  // namespace kwlog
