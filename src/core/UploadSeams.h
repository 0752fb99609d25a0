// Internal, for the tests only and not part of the installed interface: shortening the
// upload's waits and stopping a process at the one moment a crash matters while storing.
#pragma once

#include "platform/rtl/Strings.h"
#include "src/core/HttpUpload.h"
#include "src/core/UploadPolicy.h"

namespace kwlog::upload {

/// Installs the pauses between failed attempts of every worker started afterwards and
/// returns the ones used before (1 min doubling to 1 h by default).
TRetryPauses SetRetryPauses(const TRetryPauses& Pauses);
/// Installs the limits of every upload started afterwards (30 s each by default) and
/// returns the ones used before.
TUploadTimeouts SetUploadTimeouts(const TUploadTimeouts& Timeouts);

/// Called after a staged report's manifest is written and before its folder is renamed
/// into the queue. Null: nothing.
using TQueueingHook = void (*)(const vcl::String& StagedFolder);
TQueueingHook SetQueueingHook(TQueueingHook Hook);

}  // namespace kwlog::upload
