// kwmapresolve MAPFILE ADDRESS [--base HEX]: resolves one code address with the map file
// reader and prints the unit, procedure, line number and map offset it found.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "src/exceptions/KwMapFile.h"

namespace {

using kwlog::vcl::String;

constexpr int kExitAnalysed = 0;
constexpr int kExitMapFile = 1;
constexpr int kExitUsage = 2;

void Print(FILE* stream, const String& text) {
  std::string bytes = kwlog::vcl::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

int Usage(const String& problem) {
  Print(stderr, L"kwmapresolve: " + problem +
                    L"\nusage: kwmapresolve MAPFILE ADDRESS [--base HEX]\n"
                    L"  ADDRESS and HEX are hexadecimal, with or without 0x\n");
  return kExitUsage;
}

std::optional<std::uint64_t> ParseHex(const String& text) {
  std::wstring_view digits = text;
  if (digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X'))
    digits.remove_prefix(2);
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : digits) {
    int d = (c >= L'0' && c <= L'9')   ? c - L'0'
            : (c >= L'a' && c <= L'f') ? c - L'a' + 10
            : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                       : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  return value;
}

struct TArguments {
  String MapFile;
  std::uint64_t Address = 0;
  std::uint64_t Base = kwlog::TKwMapFile::DefaultMapFileBase;
};

// Returns an empty string on success, else what was wrong.
String ParseArguments(int argc, wchar_t** argv, TArguments& args) {
  if (argc != 3 && argc != 5) return L"expected a map file and an address";
  args.MapFile = argv[1];
  auto address = ParseHex(argv[2]);
  if (!address) return L"not a hexadecimal address: " + String(argv[2]);
  args.Address = *address;
  if (argc == 5) {
    if (String(argv[3]) != L"--base") return L"unknown option: " + String(argv[3]);
    auto base = ParseHex(argv[4]);
    if (!base) return L"not a hexadecimal base: " + String(argv[4]);
    args.Base = *base;
  }
  return {};
}

int Resolve(const TArguments& args) {
  if (!kwlog::vcl::FileExists(args.MapFile)) {
    Print(stderr, L"kwmapresolve: map file not found: " + args.MapFile + L"\n");
    return kExitMapFile;
  }
  // Only the difference of address and base counts (its low 32 bits); shifting both keeps it
  // and keeps a zero address from standing for "the exception being handled".
  auto address = static_cast<std::uintptr_t>(args.Address);
  auto base = static_cast<std::uintptr_t>(args.Base);
  if (address == 0) ++address, ++base;
  kwlog::TKwMapFile map;
  map.SetMapFileName(args.MapFile);
  map.SetMapFileBase(base);
  try {
    map.LoadExceptionData(reinterpret_cast<const void*>(address));
  } catch (const kwlog::vcl::Exception& e) {
    Print(stderr,
          L"kwmapresolve: cannot read map file " + args.MapFile + L": " + e.Message() + L"\n");
    return kExitMapFile;
  }
  Print(stdout, L"Unit: " + map.ExceptUnitName() + L"\nProcedure: " + map.ExceptMethodName() +
                    L"\nLine No: " + kwlog::vcl::IntToStr(map.ExceptLineNumber()) + L"\nAddress: " +
                    kwlog::vcl::IntToHex(map.ExceptAddress(), 8) + L"\n");
  return kExitAnalysed;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  TArguments args;
  String problem = argv ? ParseArguments(argc, argv, args) : L"cannot read the command line";
  int status = problem.empty() ? Resolve(args) : Usage(problem);
  LocalFree(argv);
  return status;
}
