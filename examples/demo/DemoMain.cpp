// kwlog-demo [--tour DIR [--xml] [--email ADDRESSES]]
// Without --tour: the demo window, for a person to press its buttons. With --tour: runs
// unattended, logging into DIR, and prints the log's path when done.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "examples/demo/DemoForm.h"
#include "examples/demo/Tour.h"
#include "platform/forms/Application.h"

namespace {

using namespace kwdemo;
using kwlog::vcl::String;

// In milliseconds; the watchdog divides by 1000 and reports 180 s.
constexpr DWORD TourTimeLimitMs = 180000;

struct TDemoOptions {
  std::optional<String> TourDir;
  bool Xml = false;
  String EMail;
};

// Skips the program name at index 0. The strings are copied into the vector before LocalFree
// releases the block that holds them all.
std::vector<String> Arguments() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<String> result(args + 1, args + count);
  LocalFree(args);
  return result;
}

bool ParseOptions(const std::vector<String>& args, TDemoOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    bool hasValue = i + 1 < args.size();
    // An option that takes a value consumes the next argument through ++i. As the last argument it
    // has none, so it falls through to the error branch.
    if (args[i] == L"--tour" && hasValue) {
      options.TourDir = args[++i];
    } else if (args[i] == L"--email" && hasValue) {
      options.EMail = args[++i];
    } else if (args[i] == L"--xml") {
      options.Xml = true;
    } else {
      std::fprintf(stderr, "kwlog-demo: unexpected argument '%s'\n",
                   kwlog::vcl::ToUtf8(args[i]).c_str());
      return false;
    }
  }
  // Checked after the loop, so the options may come in any order. A run without arguments passes
  // and opens the plain window.
  if (options.TourDir || (!options.Xml && options.EMail.empty())) return true;
  std::fprintf(stderr, "kwlog-demo: --xml and --email need --tour DIR\n");
  return false;
}

// Returns an absolute path that ends in a backslash, so callers can append a file name directly:
// "out" under C:\work becomes C:\work\out\. An existing folder makes CreateDirectoryW fail, which
// is ignored.
String FullFolderPath(const String& dir) {
  CreateDirectoryW(dir.c_str(), nullptr);
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW(dir.c_str(), MAX_PATH, full, nullptr);
  String result = full;
  if (!result.empty() && result.back() != L'\\') result += L'\\';
  return result;
}

// A mail client or shell handler that never returns must not keep the tour from ending.
DWORD WINAPI Watchdog(LPVOID) {
  Sleep(TourTimeLimitMs);
  std::fprintf(stderr, "kwlog-demo: the tour did not finish within %lu s\n",
               TourTimeLimitMs / 1000);
  std::fflush(stderr);
  // Ends the whole process from this thread, even while the main thread is stuck in a call.
  ExitProcess(3);
}

int RunDemo(const TDemoOptions& options) {
  kwlog::vcl::Application->SetTitle(L"KwLog demo");
  auto* form = kwlog::vcl::TCustomForm::CreateNew<TDemoForm>(kwlog::vcl::Application);
  kwlog::vcl::Application->SetMainForm(form);
  kwlog::TKwExceptionLog* logger = form->Logger();
  logger->SendTo()->SetWWW(L"https://example.com/kwlog/support");
  if (!options.TourDir) {
    kwlog::vcl::Application->Run();
    return 0;
  }
  String dir = FullFolderPath(*options.TourDir);
  logger->SetLogFile(dir + L"kwlog-demo.log");
  if (options.Xml) logger->SetFormatting(kwlog::kwlfXML);
  logger->SendTo()->SetEMail(options.EMail);
  CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr);
  // Lives on this stack frame for as long as Run pumps messages, because the timer callback
  // reaches it through a raw pointer.
  TDemoTour tour(form, dir);
  tour.Start();
  kwlog::vcl::Application->Run();
  // The message loop can also end before the last step, and that counts as a failure.
  if (!tour.Finished()) return 1;
  std::printf("%s\n", kwlog::vcl::ToUtf8(logger->LogFile()).c_str());
  return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 for an unfinished tour or a caught exception, 2 for bad arguments,
// 3 from the watchdog.
int main() {
  TDemoOptions options;
  if (!ParseOptions(Arguments(), options)) {
    std::fprintf(stderr, "usage: kwlog-demo [--tour DIR [--xml] [--email ADDRESSES]]\n");
    return 2;
  }
  try {
    return RunDemo(options);
  } catch (const kwlog::vcl::Exception& e) {
    std::fprintf(stderr, "kwlog-demo: %s\n", kwlog::vcl::ToUtf8(e.Message()).c_str());
    return 1;
  }
}
