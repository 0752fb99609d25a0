// Internal, for the tests only and not part of the installed interface: a call inside every
// log write, made while the log is open and LogFileLock is held, so that a test can make a
// write crash there.
#pragma once

namespace kwlog {

using TLogWriteProbe = void (*)();
/// Installs Probe (null: none) and returns the one installed before.
TLogWriteProbe SetLogWriteProbe(TLogWriteProbe Probe);

}  // namespace kwlog
