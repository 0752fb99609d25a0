/*
 * Hands the suite's component classes to the class registry under one palette page.
 */
#include "src/package/LogReg.h"

#include "platform/classes/ClassRegistry.h"
#include "src/app/LogApp.h"
#include "src/checks/KwLCheckProcessor.h"
#include "src/dataset/LogDS.h"
#include "src/eventlog/LogNT.h"
#include "src/exceptions/LogError.h"
#include "src/watchers/LogFile.h"
#include "src/watchers/LogRegistry.h"

namespace kwlog {

void Register() {
  // A component class missing from this list is not registered by this call, even if its header is
  // included above.
  vcl::RegisterComponents(
      PalettePage,
      {vcl::ClassOf<TKwExceptionLog>(), vcl::ClassOf<TKwAppLog>(), vcl::ClassOf<TKwDatasetLog>(),
       vcl::ClassOf<TKwFileLog>(), vcl::ClassOf<TKwNTEventLog>(), vcl::ClassOf<TKwRegistryLog>(),
       vcl::ClassOf<TKwLCheckProcessor>()});
}

}  // namespace kwlog
