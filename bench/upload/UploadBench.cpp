// upload_ms: one stored report (a 200 KB report text and a 200 KB dump) uploaded to the
// local test collector as the upload worker does it (claimed, its body read and put
// together, POSTed, answered), over http and over https with a test root trusted for the
// run; median of 20 each. queue_store_ms: storing such a report into the queue (files
// copied, manifest written, renamed, limits kept), median of 20.
//
// Needs the collector: KW_PYTHON and KW_COLLECTOR name Python and collector.py, KW_TRUST_ROOT
// the kwtrustroot program (defaults: those of this build tree).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/common/TempFiles.h"
#include "bench/common/Timing.h"
#include "platform/classes/Streams.h"
#include "src/core/ReportQueue.h"
#include "src/core/UploadWorker.h"
#include "tests/support/collector/Collector.h"
#include "tests/support/common/TestPaths.h"

namespace {

using namespace kwlog;
using kwtest::TCollector;

constexpr int Runs = 20;
constexpr size_t PartBytes = 200 * 1024;

std::string Setting(const char* Name, const char* Default) {
  const char* value = std::getenv(Name);
  return value && *value ? value : Default;
}

std::string RandomBytes(size_t Count, bool Printable) {
  std::mt19937 random(static_cast<unsigned>(Count + Printable));
  std::string bytes(Count, '\0');
  for (char& c : bytes) c = static_cast<char>(Printable ? 32 + random() % 95 : random() % 256);
  return bytes;
}

upload::TReportContent Content(const std::wstring& Dump) {
  upload::TReportContent content;
  content.Fields = {{L"prod", L"bench_upload"}, {L"ver", L"1.0"}};
  content.Parts.push_back({L"upload_file_minidump", L"bench.dmp", Dump, {}});
  content.Parts.push_back({L"report", L"report.txt", {}, RandomBytes(PartBytes, true)});
  return content;
}

// Median milliseconds of Runs uploads of the queued report to Collector.
double UploadMs(const upload::TReportQueue& Queue, const TCollector& Collector) {
  const upload::TUploadUrl url = upload::ParseUploadUrl(Collector.Url());
  const upload::TUploadTimeouts timeouts;
  const upload::TProxyRoute route = upload::SystemProxyRoute(url, timeouts);
  const std::wstring name = Queue.Reports().at(0).Name;
  std::vector<double> samples;
  for (int i = 0; i < Runs; ++i) {
    const double start = kwbench::Seconds();
    std::optional<upload::TClaimedReport> report = Queue.Claim(name);
    upload::TMultipartBody body = upload::ReportBody(*report);
    const std::string type = body.ContentType();
    const upload::THttpAnswer answer = upload::PostForm(url, route, type, body.Finish(), timeouts);
    samples.push_back((kwbench::Seconds() - start) * 1000);
    if (answer.StatusCode != 200) {
      std::fprintf(stderr, "bench_upload: upload %d answered %d (%s)\n", i, answer.StatusCode,
                   vcl::ToUtf8(answer.Failure).c_str());
      return -1;
    }
  }
  return kwbench::Median(samples);
}

}  // namespace

int main() {
  const std::wstring dir = kwbench::MakeTempFolder(L"bench-upload") + L"\\";
  const std::wstring dump = dir + L"bench.dmp";
  vcl::SaveWholeFile(dump, RandomBytes(PartBytes, false));
  const std::string python = Setting("KW_PYTHON", KW_DEFAULT_PYTHON);
  const std::string script = Setting("KW_COLLECTOR", KW_DEFAULT_COLLECTOR);
  const std::wstring trustRoot = kwtest::WinPath(Setting("KW_TRUST_ROOT", KW_DEFAULT_TRUST_ROOT));

  const upload::TReportQueue store(dir + L"store");
  const upload::TReportContent content = Content(dump);
  std::vector<double> stores;
  for (int i = 0; i < Runs; ++i) {
    const double start = kwbench::Seconds();
    std::unique_ptr<TKwLStagedReport> staged = store.Stage(content);
    store.Queue(*staged);
    stores.push_back((kwbench::Seconds() - start) * 1000);
  }

  const upload::TReportQueue queue(dir + L"queue");
  std::unique_ptr<TKwLStagedReport> staged = queue.Stage(content);
  queue.Queue(*staged);
  TCollector http(dir + L"http", TCollector::TMode::Http, python, script);
  TCollector https(dir + L"https", TCollector::TMode::Https, python, script);
  if (!http.Started() || !https.Started()) {
    std::fprintf(stderr, "bench_upload: the collector did not start (KW_PYTHON, KW_COLLECTOR)\n");
    return 1;
  }
  if (!kwtest::TrustTestRoot(trustRoot, https.RootCertificate(), true)) {
    std::fprintf(stderr, "bench_upload: the test root could not be trusted (KW_TRUST_ROOT)\n");
    return 1;
  }
  const double httpMs = UploadMs(queue, http);
  const double httpsMs = UploadMs(queue, https);
  kwtest::TrustTestRoot(trustRoot, https.RootCertificate(), false);
  std::printf("upload_ms_http: %.1f\n", httpMs);
  std::printf("upload_ms_https: %.1f\n", httpsMs);
  std::printf("queue_store_ms: %.2f\n", kwbench::Median(stores));
  return httpMs < 0 || httpsMs < 0 ? 1 : 0;
}
