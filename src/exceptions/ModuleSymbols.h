// Names for code addresses in the modules of this process other than the one the exception
// logger's own map file describes: each module's map file, found by the module's name beside
// it or in search folders, read on first need and kept; for a module without a map of its
// build, the names its export table gives.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "src/exceptions/KwMapFile.h"
#include "src/exceptions/ReportSections.h"

namespace kwlog {

/// The map of one loaded module, or why there is none.
struct TKwModuleMap {
  /// The module's map file with MapFileBase at the module's code; when Note says there is no
  /// map of this build, a reader without a file, whose analyses find nothing.
  TKwMapFile* Map = nullptr;
  TKwMapNote Note = TKwMapNote::None;
};

/// An exported name near an address: the name and the distance from its address.
struct TKwExportSymbol {
  vcl::String Name;
  std::uint32_t Offset = 0;
};

/// Map files and export tables of loaded modules, each read once, when first asked for, and
/// kept until the search folders change or the object goes. Main thread only.
class TKwModuleSymbols {
 public:
  TKwModuleSymbols();
  ~TKwModuleSymbols();
  TKwModuleSymbols(const TKwModuleSymbols&) = delete;
  TKwModuleSymbols& operator=(const TKwModuleSymbols&) = delete;

  /// Folders searched for a module's map after the module's own, separated by ";"; a
  /// relative one counts from the executable's folder. Forgets every map read so far.
  void SetSearchPath(const vcl::String& Path);

  /// The map of the loaded module Module (HMODULE): the file of the module's name with the
  /// extension ".map" in the module's folder or else in the search folders, the first that is
  /// a detailed map recording this build of the module (or no build at all). A missing or
  /// unreadable file, or one that is no map, counts as none (TKwMapNote::NoMap); when every
  /// map found records another build, TKwMapNote::OtherBuild. A null Module (an address in no
  /// module) has no map.
  TKwModuleMap MapOf(const void* Module);

  /// The name Module exports at Address or nearest below it; none when it exports nothing
  /// there.
  std::optional<TKwExportSymbol> ExportAt(const void* Module, const void* Address);

 private:
  struct TEntry;
  TEntry& EntryOf(const void* Module);
  std::unique_ptr<TKwMapFile> FindMap(const vcl::String& ModulePath, const TKwModuleImage& Image,
                                      TKwMapNote& Note) const;

  std::vector<vcl::String> FFolders;
  /// By the module's upper-case path and load address.
  std::map<std::pair<vcl::String, std::uintptr_t>, std::unique_ptr<TEntry>> FEntries;
  /// The reader of addresses in no module.
  std::unique_ptr<TKwMapFile> FNoModule;
};

}  // namespace kwlog
