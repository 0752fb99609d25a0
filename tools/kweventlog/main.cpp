// kweventlog [--server NAME] [--log NAME] [--last N]: lists the newest records of an event
// log with their formatted messages.
#include "tools/kweventlog/EventLogTool.h"

int main() { return kwtool::ToolMain(kweventlog::EventLogTool); }
