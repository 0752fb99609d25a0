// kwformconv --to-binary IN OUT | --to-text IN OUT: converts a form file between the text
// and the binary format; the input's format is recognised by its signature.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/filer/FormTree.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

using kwlog::vcl::String;

constexpr int kExitConverted = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

void Print(const String& text) {
  std::string bytes = kwlog::vcl::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

int Usage(const String& problem) {
  Print(L"kwformconv: " + problem +
        L"\nusage: kwformconv --to-binary IN OUT\n       kwformconv --to-text IN OUT\n");
  return kExitUsage;
}

// An input too large for this process is an input error like any other.
int OutOfMemory(const String& file) {
  Print(file + L": out of memory: the form is too large to convert\n");
  return kExitBadInput;
}

std::string Converted(bool toBinary, const std::string& data) {
  kwlog::vcl::TFormObject form = kwlog::vcl::ParseForm(data);
  return toBinary ? kwlog::vcl::WriteBinaryForm(form) : kwlog::vcl::WriteTextForm(form);
}

/// Converts IN to OUT; OUT is written only when the whole input was read.
int Convert(bool toBinary, const String& in, const String& out) {
  std::string data;
  try {
    data = kwlog::vcl::LoadWholeFile(in);
  } catch (const kwlog::vcl::Exception& e) {
    Print(in + L": " + e.Message() + L"\n");
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    return OutOfMemory(in);
  }
  std::string converted;
  try {
    converted = Converted(toBinary, data);
  } catch (const kwlog::vcl::EFormParserError& e) {
    Print(in + L":" + kwlog::vcl::IntToStr(e.Line()) + L": " + e.Detail() + L"\n");
    return kExitBadInput;
  } catch (const kwlog::vcl::Exception& e) {
    // Binary input has no lines: line 0 stands for "the file as a whole".
    Print(in + L":0: " + e.Message() + L"\n");
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    return OutOfMemory(in);
  } catch (const std::length_error&) {
    return OutOfMemory(in);
  }
  data = std::string();
  try {
    kwlog::vcl::SaveWholeFile(out, converted);
  } catch (const kwlog::vcl::Exception& e) {
    Print(out + L": " + e.Message() + L"\n");
    return kExitBadInput;
  }
  return kExitConverted;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return Usage(L"cannot read the command line");
  std::vector<String> args(argv + 1, argv + argc);
  LocalFree(argv);
  if (args.size() != 3) return Usage(L"expected a mode, an input and an output file");
  if (args[0] != L"--to-binary" && args[0] != L"--to-text")
    return Usage(L"unknown mode '" + args[0] + L"'");
  return Convert(args[0] == L"--to-binary", args[1], args[2]);
}
