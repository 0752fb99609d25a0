// kwformconv --to-binary IN OUT | --to-text IN OUT: converts a form file between the text
// and the binary format; the input's format is recognised by its signature.
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/filer/FormTree.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tools/common/ToolCommandLine.h"

namespace {

using kwlog::vcl::String;

constexpr int kExitConverted = 0;
constexpr int kExitBadInput = 1;

void Print(std::string& Err, const String& Text) { Err += kwlog::vcl::ToUtf8(Text); }

// An input too large for this process is an input error like any other.
int OutOfMemory(std::string& Err, const String& File) {
  Print(Err, File + L": out of memory: the form is too large to convert\n");
  return kExitBadInput;
}

// "FILE:LINE: what": binary input has no lines, so line 0 stands for the file as a whole.
int BadInput(std::string& Err, const String& File, int Line, const String& What) {
  Print(Err, File + L":" + kwlog::vcl::IntToStr(Line) + L": " + What + L"\n");
  return kExitBadInput;
}

std::string Converted(bool ToBinary, const std::string& Data) {
  kwlog::vcl::TFormObject form = kwlog::vcl::ParseForm(Data);
  return ToBinary ? kwlog::vcl::WriteBinaryForm(form) : kwlog::vcl::WriteTextForm(form);
}

/// Converts IN to OUT; OUT is written only when the whole input was read.
int Convert(bool ToBinary, const String& In, const String& Out, std::string& Err) {
  std::string data;
  try {
    data = kwlog::vcl::LoadWholeFile(In);
  } catch (const kwlog::vcl::Exception& e) {
    Print(Err, In + L": " + e.Message() + L"\n");
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    return OutOfMemory(Err, In);
  }
  std::string converted;
  try {
    converted = Converted(ToBinary, data);
  } catch (const kwlog::vcl::EFormParserError& e) {
    return BadInput(Err, In, e.Line(), e.Detail());
  } catch (const kwlog::vcl::EFormWriteError& e) {
    return BadInput(Err, In, e.Line(), e.Detail());
  } catch (const kwlog::vcl::Exception& e) {
    return BadInput(Err, In, 0, e.Message());
  } catch (const std::bad_alloc&) {
    return OutOfMemory(Err, In);
  } catch (const std::length_error&) {
    return OutOfMemory(Err, In);
  }
  data = std::string();
  try {
    kwlog::vcl::SaveWholeFile(Out, converted);
  } catch (const kwlog::vcl::Exception& e) {
    Print(Err, Out + L": " + e.Message() + L"\n");
    return kExitBadInput;
  }
  return kExitConverted;
}

int Run(const std::vector<String>& Args, std::string&, std::string& Err) {
  if (Args.size() != 3) kwtool::UsageError(L"expected a mode, an input and an output file");
  if (Args[0] != L"--to-binary" && Args[0] != L"--to-text")
    kwtool::UsageError(L"unknown mode " + kwlog::vcl::ShownText(Args[0], L"'"));
  return Convert(Args[0] == L"--to-binary", Args[1], Args[2], Err);
}

const kwtool::TTool kFormConvTool = {
    L"kwformconv",
    L"usage: kwformconv --to-binary IN OUT\n"
    L"       kwformconv --to-text IN OUT\n"
    L"  converts the form file IN, text or binary, to OUT in the format named\n",
    Run};

}  // namespace

int main() { return kwtool::ToolMain(kFormConvTool); }
