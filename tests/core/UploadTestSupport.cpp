#include <windows.h>

#include "tests/core/UploadTestSupport.h"

#include <cstdlib>

#include "platform/classes/Thread.h"
#include "tests/support/common/TestPaths.h"
#include "tests/support/driver/Driver.h"

namespace kwlog::test {

TFastUploads::TFastUploads()
    : FPauses(upload::SetRetryPauses({200, 5000})),
      FTimeouts(upload::SetUploadTimeouts({5000, 5000, 3000})) {}

TFastUploads::~TFastUploads() {
  upload::SetRetryPauses(FPauses);
  upload::SetUploadTimeouts(FTimeouts);
}

bool TrustRoot(const std::wstring& Certificate, bool Trust) {
  const char* tool = std::getenv("KW_TRUST_ROOT");
  return tool && kwtest::TrustTestRoot(kwtest::WinPath(tool), Certificate, Trust);
}

void UploadTest::SetUp() { dir = kwtest::ScratchDir(L"upload"); }

void UploadTest::TearDown() { log.reset(); }

TKwLogBase* UploadTest::NewUploadLogger(const std::wstring& Url) {
  log.reset(vcl::TComponent::New<TKwLogBase>(nullptr));
  log->SetLogFile(dir + L"app.log");
  log->SendTo()->SetUploadURL(Url);
  log->SendTo()->SetQueueFolder(dir + L"queue");
  log->SendTo()->SetAttachScreenShot(false);
  log->SetOnUploaded(TKwLUploadedEvent::Bind(
      nullptr, [this](vcl::TObject*, const vcl::String& Folder, int Status, const vcl::String& A) {
        uploaded.push_back(
            {Folder, Status, A, GetFileAttributesW(Folder.c_str()) != INVALID_FILE_ATTRIBUTES});
      }));
  return log.get();
}

std::vector<upload::TQueuedReport> UploadTest::Queued() const {
  return upload::TReportQueue(dir + L"queue").Reports();
}

std::vector<std::wstring> UploadTest::Rejected() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((dir + L"queue\\rejected\\2*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

std::string UploadTest::LogText() const { return kwtest::ReadFileBytes(dir + L"app.log"); }

// Hand-overs queued before the application object existed wake no window: they are run
// here as well.
bool UploadTest::WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  return kwtest::PumpUntil(
      [&] {
        vcl::CheckSynchronize();
        return Done();
      },
      TimeoutMs);
}

}  // namespace kwlog::test
