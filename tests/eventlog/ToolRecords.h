// The records of the System log that kweventlog's tests list, in-process and as a program.
#pragma once

namespace kwtest {

class TFakeEventLog;

/// Adds four records to Log's System log: three of KwToolSource, whose messages the tests'
/// message files hold (one of them two lines long), then one of KwUnknownSource, which has
/// no message file.
void AddToolRecords(TFakeEventLog& Log);

}  // namespace kwtest
