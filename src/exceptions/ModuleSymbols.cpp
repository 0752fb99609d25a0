/*
 * Finds for each loaded module a detailed map file of its build and the names it exports, and
 * caches both. MapOf and ExportAt go through EntryOf, which recognises a module by path, load
 * address and header figures and has FindMap search the folders when it is new or changed; exports
 * are read only when ExportAt first asks. The map pointers that MapOf returns for a module belong
 * to the cache entries, so they end when SetSearchPath clears the cache or EntryOf replaces the
 * entry.
 */
#include <windows.h>

#include "src/exceptions/ModuleSymbols.h"

#include <algorithm>
#include <new>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Modules.h"

namespace kwlog {

using vcl::String;

struct TKwModuleSymbols::TEntry {
  TKwModuleImage Image;
  std::unique_ptr<TKwMapFile> Map;
  // Set by FindMap together with Map. Map itself is not null even when Note reports a failure,
  // because FindMap then returns a reader without a file.
  TKwMapNote Note = TKwMapNote::None;
  // Kept apart from Exports, so that a module with no exports is not read again at each call.
  bool ExportsRead = false;
  std::vector<TKwExport> Exports;
};

namespace {

// A path with a drive or a leading slash is left alone: "maps" is relative, while "D:maps" and
// "\maps" are not, since the executable's folder in front of them would make no valid path.
bool IsRelativePath(const String& Path) {
  const bool drive = Path.size() >= 2 && Path[1] == L':';
  const bool root = !Path.empty() && (Path[0] == L'\\' || Path[0] == L'/');
  return !drive && !root;
}

// Blank parts are dropped, so "maps; ;D:\sym" gives two folders: "maps\" under the executable's
// folder and "D:\sym\". An empty path gives none. FindMap appends the file name directly and
// relies on the trailing delimiter.
std::vector<String> SearchFolders(const String& Path) {
  const String exeFolder = vcl::ExtractFilePath(vcl::ModulePath(GetModuleHandleW(nullptr)));
  std::vector<String> folders;
  size_t from = 0;
  while (from <= Path.size()) {
    size_t to = std::min(Path.find(L';', from), Path.size());
    String folder = vcl::Trim(std::wstring_view(Path).substr(from, to - from));
    if (!folder.empty())
      folders.push_back(
          vcl::IncludeTrailingPathDelimiter(IsRelativePath(folder) ? exeFolder + folder : folder));
    from = to + 1;
  }
  return folders;
}

enum class TMapCheck { Usable, OtherBuild, Unusable };

// A file that cannot be read or is no map is no map of the module; the error that reading it
// raised is not the report's.
TMapCheck CheckMap(TKwMapFile& Map, const TKwModuleImage& Image) {
  try {
    if (!Map.IsDetailedMap()) return TMapCheck::Unusable;
    return IsMapOfBuild(Map.Recorded(), Image) ? TMapCheck::Usable : TMapCheck::OtherBuild;
  } catch (const vcl::Exception&) {
    return TMapCheck::Unusable;
  } catch (const std::bad_alloc&) {
    return TMapCheck::Unusable;
  }
}

}  // namespace

TKwModuleSymbols::TKwModuleSymbols() : FNoModule(std::make_unique<TKwMapFile>()) {}

TKwModuleSymbols::~TKwModuleSymbols() = default;

void TKwModuleSymbols::SetSearchPath(const String& Path) {
  FFolders = SearchFolders(Path);
  // The entries hold results of the old folders, so they must go for the new ones to take effect.
  FEntries.clear();
}

TKwModuleMap TKwModuleSymbols::MapOf(const void* Module) {
  if (!Module) return {FNoModule.get(), TKwMapNote::NoMap};
  TEntry& entry = EntryOf(Module);
  return {entry.Map.get(), entry.Note};
}

std::optional<TKwExportSymbol> TKwModuleSymbols::ExportAt(const void* Module, const void* Address) {
  if (!Module) return std::nullopt;
  TEntry& entry = EntryOf(Module);
  if (!entry.ExportsRead) {
    entry.Exports = ReadModuleExports(Module);
    entry.ExportsRead = true;
  }
  // Export addresses count from the load address: for a module at 0x10000000, address 0x10001234
  // becomes 0x1234, and an export at 0x1200 then gives Offset 0x34.
  const auto rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Address) -
                                              reinterpret_cast<std::uintptr_t>(Module));
  const TKwExport* found = NearestExport(entry.Exports, rva);
  if (!found) return std::nullopt;
  return TKwExportSymbol{String(found->Name.begin(), found->Name.end()), rva - found->Rva};
}

// A module unloaded and another build loaded at the same path and address is found anew.
TKwModuleSymbols::TEntry& TKwModuleSymbols::EntryOf(const void* Module) {
  const String path = vcl::ModulePath(const_cast<void*>(Module));
  const TKwModuleImage image = ReadModuleImage(Module);
  std::unique_ptr<TEntry>& entry =
      FEntries[{vcl::UpperCase(path), reinterpret_cast<std::uintptr_t>(Module)}];
  // The header figures are read at each call and all three must match; otherwise a new entry
  // replaces the old one, its map and its exports together.
  if (entry && entry->Image.TimeStamp == image.TimeStamp && entry->Image.Size == image.Size &&
      entry->Image.CheckSum == image.CheckSum)
    return *entry;
  entry = std::make_unique<TEntry>();
  entry->Image = image;
  entry->Map = FindMap(path, image, entry->Note);
  return *entry;
}

std::unique_ptr<TKwMapFile> TKwModuleSymbols::FindMap(const String& ModulePath,
                                                      const TKwModuleImage& Image,
                                                      TKwMapNote& Note) const {
  const String name = vcl::ChangeFileExt(vcl::ExtractFileName(ModulePath), L".map");
  std::vector<String> folders = {vcl::ExtractFilePath(ModulePath)};
  folders.insert(folders.end(), FFolders.begin(), FFolders.end());
  Note = TKwMapNote::NoMap;
  for (const String& folder : folders) {
    const String file = folder + name;
    if (!vcl::FileExists(file)) continue;
    auto map = std::make_unique<TKwMapFile>();
    map->SetMapFileName(file);
    map->SetMapFileBase(Image.CodeBase);
    switch (CheckMap(*map, Image)) {
      case TMapCheck::Usable:
        Note = TKwMapNote::None;
        return map;
      case TMapCheck::OtherBuild:
        // The search goes on, as a later folder may hold the right map. An unusable file after
        // this one leaves the note at OtherBuild; only a usable map resets it.
        Note = TKwMapNote::OtherBuild;
        break;
      case TMapCheck::Unusable:
        break;
    }
  }
  return std::make_unique<TKwMapFile>();
}

}  // namespace kwlog
