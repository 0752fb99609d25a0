// The whole public interface of the suite: its seven components, the log core with its
// upload of reports, the map file reader, the error dialog and the consent dialog of "Send
// report", the check providers and the package's registration.
// Installed as kwlog/KwLog.h; the platform's headers come in with them.
#pragma once

#include "src/app/LogApp.h"
#include "src/checks/KwLCheckProcessor.h"
#include "src/checks/KwLChecks.h"
#include "src/core/LogBase.h"
#include "src/core/LogCnst.h"
#include "src/core/UploadReport.h"
#include "src/dataset/LogDS.h"
#include "src/dataset/LogDSStatement.h"
#include "src/eventlog/LogNT.h"
#include "src/exceptions/KwMapFile.h"
#include "src/exceptions/LogDlg.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/LogSendDlg.h"
#include "src/package/LogReg.h"
#include "src/watchers/LogFile.h"
#include "src/watchers/LogRegistry.h"
