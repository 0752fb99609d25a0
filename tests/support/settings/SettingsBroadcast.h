// Settings-change broadcasts from another process, for tests of main-window hooks.
#pragma once

namespace kwtest {

/// Runs kwbroadcastsettings (path in KW_SETTINGS_BROADCASTER) and handles this thread's
/// messages until it has ended, so that the broadcast reaches this process's windows.
/// True when the program ran and reported its broadcast sent.
bool BroadcastSettingChange();

}  // namespace kwtest
