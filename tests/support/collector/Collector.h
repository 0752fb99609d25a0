// The crash-collection server of the tests and the demo (collector.py, Python's standard
// library) started from a Windows program under Wine, and what it received read back.
// Uses nothing of the suite, so that hosts linked against the package DLLs can use it too.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kwtest {

/// One upload as the collector stored it.
struct TReceived {
  /// meta.txt: path, host, time (ms since the collector started), answer, length, error.
  std::map<std::string, std::string> Meta;
  std::map<std::string, std::string> Fields;
  /// Part name to file name and bytes.
  std::map<std::string, std::pair<std::string, std::string>> Files;
};

class TCollector {
 public:
  enum class TMode { Http, Https, HttpsUntrusted };

  /// Starts the collector with its folder Dir (a Windows path, created when missing) and
  /// waits up to 30 s for its port. Python and Script are Unix paths; by default they come
  /// from KW_PYTHON and KW_COLLECTOR.
  explicit TCollector(std::wstring Dir, TMode Mode = TMode::Http, std::string Python = {},
                      std::string Script = {});
  /// Quits it and waits up to 5 s for it to end.
  ~TCollector();
  TCollector(const TCollector&) = delete;
  TCollector& operator=(const TCollector&) = delete;

  bool Started() const { return FPort != 0; }
  int Port() const { return FPort; }
  /// http(s)://localhost:PORT + Path.
  std::wstring Url(const std::wstring& Path = L"/submit") const;
  /// The answers for the next uploads, in order (see collector.py).
  void SetAnswers(const std::vector<std::string>& Answers) const;
  /// The test root's certificate (DER) in Https mode.
  std::wstring RootCertificate() const { return FDir + L"root.der"; }
  /// The uploads received so far, in order.
  std::vector<TReceived> Received() const;
  /// Asks the collector to end.
  void Quit() const;

 private:
  std::wstring FDir;
  bool FSecure;
  int FPort = 0;
};

/// Runs the kwtrustroot program Tool (a Windows path) with "add" or "remove" on a DER
/// certificate; true when it succeeded within 30 s.
bool TrustTestRoot(const std::wstring& Tool, const std::wstring& Certificate, bool Trust);

/// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreePort();
/// The Unix path Wine maps a Windows path to; empty when there is none.
std::string UnixPath(const std::wstring& WindowsPath);

}  // namespace kwtest
