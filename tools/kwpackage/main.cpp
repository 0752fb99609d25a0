// kwpackage PACKAGE.dll [--bitmap CLASS FILE]: loads a package as the design environment
// does, calls its Register and prints its description and its palette, each class with the
// size and depth of its palette picture; --bitmap also writes one class's picture as a BMP
// file. Exit 0 on success, 1 for a file that is no package or a class not on its palette
// (or a picture that cannot be written), 2 for bad arguments; -h and --help print the usage.
#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/Strings.h"
#include "src/package/LogReg.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/kwpackage/PackageInfo.h"

namespace {

using kwlog::vcl::String;
using kwlog::vcl::TModule;
using kwlog::vcl::ToUtf8;

constexpr int kExitListed = 0;
constexpr int kExitNotPackage = 1;

// A failure that ends the run with its exit status; Message names the file or class.
struct TFailure {
  int Status;
  String Message;
};

struct TArguments {
  String Package;
  std::optional<String> BitmapClass;
  String BitmapFile;
};

TArguments ParseArguments(const std::vector<String>& Args) {
  TArguments parsed;
  bool havePackage = false;
  kwtool::TArgumentList args(Args);
  while (!args.AtEnd()) {
    const String& arg = args.Take();
    if (arg == L"--bitmap") {
      if (parsed.BitmapClass) kwtool::UsageError(L"--bitmap given twice");
      parsed.BitmapClass = args.Value(arg, L"a class and a file");
      parsed.BitmapFile = args.Value(arg, L"a class and a file");
    } else if (kwtool::IsOption(arg)) {
      kwtool::UsageError(L"unknown option: " + kwlog::vcl::ShownText(arg));
    } else if (havePackage) {
      kwtool::UsageError(L"more than one package: " + kwlog::vcl::ShownText(arg));
    } else {
      parsed.Package = arg;
      havePackage = true;
    }
  }
  if (!havePackage) kwtool::UsageError(L"no package named");
  return parsed;
}

// The resource's bytes, or nothing when the module has no such resource.
std::optional<std::string_view> ResourceBytes(const TModule& Package, const wchar_t* Name,
                                              const wchar_t* Type) {
  const auto module = static_cast<HMODULE>(Package.Handle());
  HRSRC found = FindResourceW(module, Name, Type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// Loads the package by its full path, so that the file named is the one loaded and its own
// folder is searched for what it needs. The caller keeps it loaded while it uses the palette,
// which refers to its classes.
TModule LoadPackage(const String& Path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(Path.c_str(), ARRAYSIZE(full), full, nullptr);
  const String fullPath = length > 0 && length < ARRAYSIZE(full) ? String(full, length) : Path;
  TModule module(fullPath, TModule::TLoad::CodeBesideIt);
  if (!module.Loaded()) {
    // Some of the system's texts leave the file to the caller ("Bad EXE format for %1").
    String reason = kwlog::vcl::SysErrorMessage(GetLastError());
    if (auto at = reason.find(L"%1"); at != String::npos) reason.replace(at, 2, Path);
    throw TFailure{kExitNotPackage, L"cannot load " + Path + L": " + reason};
  }
  return module;
}

// Checks that the module is a package before calling into it, then registers it.
String RegisterPackage(const TModule& Package, const String& Path) {
  auto* registerProc = Package.Proc<void()>(kwlog::RegisterProcName);
  if (!registerProc)
    throw TFailure{kExitNotPackage, Path + L" is not a package: it exports no Register"};
  auto description = ResourceBytes(Package, L"DESCRIPTION", RT_RCDATA);
  if (!description)
    throw TFailure{kExitNotPackage, Path + L" is not a package: it has no DESCRIPTION"};
  String text;
  try {
    text = kwpackage::DecodeDescription(*description);
  } catch (const kwpackage::EPackageFormat& e) {
    throw TFailure{kExitNotPackage, Path + L": " + kwlog::vcl::FromUtf8(e.what())};
  }
  registerProc();
  return text;
}

const kwlog::vcl::TClassInfo* FindPaletteClass(const String& Name) {
  for (const String& page : kwlog::vcl::GetPalettePages())
    for (const kwlog::vcl::TClassInfo* c : kwlog::vcl::GetPaletteClasses(page))
      if (CompareStringOrdinal(c->Name().c_str(), -1, Name.c_str(), -1, TRUE) == CSTR_EQUAL)
        return c;
  return nullptr;
}

std::optional<std::string_view> PictureOf(const TModule& Package, const String& ClassName) {
  return ResourceBytes(Package, kwpackage::PictureResourceName(ClassName).c_str(), RT_BITMAP);
}

std::string PictureLine(const TModule& Package, const String& ClassName) {
  auto picture = PictureOf(Package, ClassName);
  if (!picture) return "no palette picture";
  try {
    const kwpackage::TDibInfo info = kwpackage::ReadDibInfo(*picture);
    return std::to_string(info.Width) + "x" + std::to_string(info.Height) + ", " +
           std::to_string(info.BitsPerPixel) + " bits per pixel";
  } catch (const kwpackage::EPackageFormat& e) {
    return std::string("unreadable palette picture: ") + e.what();
  }
}

std::string Listing(const TModule& Package, const String& Description) {
  std::string out = "Description: " + ToUtf8(Description) + "\n";
  for (const String& page : kwlog::vcl::GetPalettePages()) {
    out += "Palette page: " + ToUtf8(page) + "\n";
    for (const kwlog::vcl::TClassInfo* c : kwlog::vcl::GetPaletteClasses(page))
      out += "  " + ToUtf8(c->Name()) + ": " + PictureLine(Package, c->Name()) + "\n";
  }
  return out;
}

void WritePicture(const TModule& Package, const String& ClassName, const String& File) {
  const kwlog::vcl::TClassInfo* found = FindPaletteClass(ClassName);
  if (!found)
    throw TFailure{kExitNotPackage, L"class " + ClassName + L" is not on the package's palette"};
  auto picture = PictureOf(Package, found->Name());
  if (!picture)
    throw TFailure{kExitNotPackage, L"class " + found->Name() + L" has no palette picture"};
  try {
    kwlog::vcl::SaveWholeFile(File, kwpackage::DibToBmpFile(*picture));
  } catch (const kwpackage::EPackageFormat& e) {
    throw TFailure{kExitNotPackage,
                   L"palette picture of " + found->Name() + L": " + kwlog::vcl::FromUtf8(e.what())};
  } catch (const kwlog::vcl::Exception& e) {
    throw TFailure{kExitNotPackage, e.Message()};
  }
}

int Run(const std::vector<String>& Args, std::string& Out, std::string& Err) {
  // Outlives the handlers below, which may read an error that the package raised.
  TModule package;
  try {
    const TArguments args = ParseArguments(Args);
    package = LoadPackage(args.Package);
    const String description = RegisterPackage(package, args.Package);
    if (args.BitmapClass) WritePicture(package, *args.BitmapClass, args.BitmapFile);
    Out = Listing(package, description);
    return kExitListed;
  } catch (const TFailure& failure) {
    Err = "kwpackage: " + ToUtf8(failure.Message) + "\n";
    return failure.Status;
  } catch (const kwlog::vcl::Exception& e) {
    Err = "kwpackage: " + ToUtf8(e.Message()) + "\n";
    return kExitNotPackage;
  } catch (const std::exception& e) {
    Err = std::string("kwpackage: ") + e.what() + "\n";
    return kExitNotPackage;
  }
}

const kwtool::TTool kPackageTool = {
    L"kwpackage",
    L"usage: kwpackage PACKAGE.dll [--bitmap CLASS FILE]\n"
    L"  loads the package, registers it and prints its description and palette; --bitmap\n"
    L"  also writes the palette picture of CLASS to FILE as a BMP file\n",
    Run};

}  // namespace

int main() { return kwtool::ToolMain(kPackageTool); }
