// What the upload tests share: a logger pointed at a collector and a queue folder of its
// own, short pauses and limits, the test root trusted, and waits that keep the hand-overs
// of the upload worker running.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/LogBase.h"
#include "src/core/ReportQueue.h"
#include "src/core/UploadSeams.h"
#include "tests/support/collector/Collector.h"

namespace kwlog::test {

/// One OnUploaded call.
struct TUploaded {
  vcl::String Folder;
  int Status = 0;
  vcl::String Answer;
  bool FolderThere = false;
};

/// Pauses of 200 ms doubling to 5 s, 5 s to connect and send, 3 s for the answer.
class TFastUploads {
 public:
  TFastUploads();
  ~TFastUploads();

 private:
  upload::TRetryPauses FPauses;
  upload::TUploadTimeouts FTimeouts;
};

/// Trusts a test root through kwtrustroot (KW_TRUST_ROOT), or takes it out again.
bool TrustRoot(const std::wstring& Certificate, bool Trust);

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// A base logger writing Dir + "app.log", uploading to Url from Dir + "queue", without
  /// screenshots, recording OnUploaded.
  TKwLogBase* NewUploadLogger(const std::wstring& Url);
  std::vector<upload::TQueuedReport> Queued() const;
  std::vector<std::wstring> Rejected() const;
  std::string LogText() const;
  /// Handles messages (and so the worker's hand-overs) until Done() or TimeoutMs.
  static bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 20000);

  TFastUploads fast;
  std::wstring dir;
  std::vector<TUploaded> uploaded;
  vcl::TOwned<TKwLogBase> log;
};

}  // namespace kwlog::test
