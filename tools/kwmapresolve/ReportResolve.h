// The call stacks of an exception log written where no map file was at hand, read back from
// the log and resolved frame by frame, each module's frames with the map chosen for them: by
// the module's name and, where the report lists its modules, by the module's build.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "src/exceptions/KwMapFile.h"
#include "src/exceptions/ReportSections.h"

namespace kwmapresolve {

using kwlog::vcl::String;

/// One call stack of a log, with the module list of the same report where it has one.
struct TLogStack {
  std::vector<kwlog::TKwFrameLine> Frames;
  std::vector<kwlog::TKwLoadedModule> Modules;
};

/// The call stacks of a text or XML log's Text, in the order written.
std::vector<TLogStack> StacksOfLog(const String& Text);

/// The map files a log is resolved with: one given file, or every map file in a folder and its
/// subfolders. Each file is read once, when a frame first needs it.
class TMapChooser {
 public:
  /// Only Map (a detailed map, read already), which serves the module of its file's name.
  static TMapChooser OneMap(std::unique_ptr<kwlog::TKwMapFile> Map);
  /// Every "*.map" below Folder, searched to a depth of 8 folders.
  static TMapChooser Folder(const String& Folder);

  /// The map for the module Module (a file name) of Stack: among the files of the module's
  /// name, one that records the build the report's module list gives for it, else one that
  /// records no build; without a module list, the first of the module's name. Null when
  /// there is none; a file that cannot be read, is no map or records another build is passed
  /// over and named once in Warnings, by its path below the folder.
  kwlog::TKwMapFile* MapFor(const String& Module, const TLogStack& Stack, String& Warnings);

 private:
  TMapChooser(std::vector<String> Files, String Root)
      : FFiles(std::move(Files)), FRoot(std::move(Root)) {}
  kwlog::TKwMapFile* Loaded(const String& File, String& Warnings);
  /// File as a message names it: its path below the folder searched.
  String Named(const String& File) const;

  std::vector<String> FFiles;
  String FRoot;
  std::map<String, std::unique_ptr<kwlog::TKwMapFile>> FMaps;
  std::set<String> FWarned;
};

/// Every frame line of Stacks, resolved where Maps has a map for its module (the note and
/// exported name then give way to unit, procedure and line), the others as the log has them;
/// a blank line between stacks.
String ResolveStacks(const std::vector<TLogStack>& Stacks, TMapChooser& Maps, String& Warnings);

}  // namespace kwmapresolve
