// Internal, for the tests only and not part of the installed interface: replacing the
// system's answers that decide how a Simple MAPI send goes.
#pragma once

namespace kwlog::mapi {

/// Where the operating system's major version comes from (logon only below version 6).
using TOSMajorVersionSource = unsigned long (*)();
/// Installs a source (null restores the system's) and returns the one used before.
TOSMajorVersionSource SetOSMajorVersionSource(TOSMajorVersionSource Source);

}  // namespace kwlog::mapi
