/*
 * Turns code addresses into unit, method and line names for the report. Addresses in the module
 * that FMapFile describes are resolved there, and those of other modules through FModuleSymbols,
 * by map or, in a stack, by exported name. AnalyseAddress keeps its result in one of the maps for
 * later reading, with FSourceMap telling which, while GetFormattedStack fills a local list of
 * frames.
 */
#include <algorithm>

#include "platform/rtl/Modules.h"
#include "src/exceptions/LogError.h"
#include "src/exceptions/SystemQueries.h"

namespace kwlog {

using vcl::String;

namespace {

// The frames of one module, named from one map in one walk of its tables.
struct TModuleFrames {
  const void* Module = nullptr;
  std::vector<size_t> Frames;
};

// Groups frame indices by module in order of first appearance. Modules A, B, A give A with frames
// 0 and 2, then B with frame 1. Frames without a module share a group under null, which the caller
// skips.
std::vector<TModuleFrames> FramesByModule(const std::vector<const void*>& Modules) {
  std::vector<TModuleFrames> groups;
  for (size_t i = 0; i < Modules.size(); ++i) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const TModuleFrames& g) { return g.Module == Modules[i]; });
    // Inserting may move the vector's storage, so the iterator must be taken anew from insert.
    if (group == groups.end()) group = groups.insert(groups.end(), {Modules[i], {}});
    group->Frames.push_back(i);
  }
  return groups;
}

void NameFromMap(TKwMapFile& Map, const TModuleFrames& Group, std::vector<TKwStackFrame>& Frames) {
  std::vector<std::uintptr_t> addresses;
  for (size_t i : Group.Frames)
    addresses.push_back(reinterpret_cast<std::uintptr_t>(Frames[i].Address));
  std::vector<TKwMapLocation> found = Map.ResolveAddresses(addresses);
  // Relies on the locations coming back in the order of the addresses: result k belongs to frame
  // Group.Frames[k], not to frame k.
  for (size_t k = 0; k < found.size(); ++k) {
    TKwStackFrame& frame = Frames[Group.Frames[k]];
    frame.UnitName = std::move(found[k].UnitName);
    frame.MethodName = std::move(found[k].MethodName);
    frame.LineNumber = found[k].LineNumber;
  }
}

}  // namespace

const void* TKwExceptionLog::MapModule() const {
  return vcl::ModuleOfAddress(reinterpret_cast<const void*>(FMapFile->MapFileBase()));
}

bool TKwExceptionLog::InMapModule(const void* Address) const {
  return Address && vcl::ModuleOfAddress(Address) == MapModule();
}

void TKwExceptionLog::SetMapFileSearchPath(const String& Value) {
  if (Value == FMapFileSearchPath) return;
  FMapFileSearchPath = Value;
  // The pointer came from FModuleSymbols, so it is dropped before the new path can affect the maps
  // there.
  FSourceMap = nullptr;
  FModuleSymbols.SetSearchPath(Value);
}

void TKwExceptionLog::AnalyseAddress(const void* Address) {
  FSourceMap = nullptr;
  if (!Address || InMapModule(Address)) {
    FMapFile->LoadExceptionData(Address);
    return;
  }
  // Clears the main map's results, so that those of an earlier address do not linger beside the
  // new ones.
  FMapFile->ResetResults();
  TKwMapFile* map = FModuleSymbols.MapOf(vcl::ModuleOfAddress(Address)).Map;
  map->LoadExceptionData(Address);
  FSourceMap = map;
}

String TKwExceptionLog::GetFormattedStack(const vcl::Exception& E) const {
  std::vector<TKwStackFrame> frames;
  std::vector<const void*> modules;
  for (const void* ret : E.StackTrace()) {
    TKwStackFrame frame;
    // A return address is the instruction after the call, which may already belong to the next
    // line or function. One byte less lies inside the call: 0x401005 becomes 0x401004.
    frame.Address = static_cast<const char*>(ret) - 1;
    TKwCodeModule module = QueryCodeModule(frame.Address);
    if (module.Handle) {
      frame.Module = module.FileName;
      frame.Offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(frame.Address) -
                                                CodeBaseOfModule(module.Handle));
    }
    frames.push_back(std::move(frame));
    modules.push_back(module.Handle);
  }
  const void* mapModule = MapModule();
  for (const TModuleFrames& group : FramesByModule(modules)) {
    if (!group.Module) continue;
    if (group.Module == mapModule) {
      NameFromMap(*FMapFile, group, frames);
      continue;
    }
    const TKwModuleMap map = FModuleSymbols.MapOf(group.Module);
    if (map.Note == TKwMapNote::None) {
      NameFromMap(*map.Map, group, frames);
      continue;
    }
    // Only the module's first frame carries the note, so the reason for missing names appears once
    // per module. A group is created together with its first index, so front() exists.
    frames[group.Frames.front()].Note = map.Note;
    for (size_t i : group.Frames) {
      if (auto symbol = FModuleSymbols.ExportAt(group.Module, frames[i].Address)) {
        frames[i].ExportName = std::move(symbol->Name);
        frames[i].ExportOffset = symbol->Offset;
      }
    }
  }
  return CallStackText(frames);
}

}  // namespace kwlog
