/*
 * Reads call stacks back from the text of an exception log and fills in unit, procedure and line
 * from map files. StacksOfLog sorts the log's lines into frames and modules; ResolveStacks then
 * groups each stack's frames by module and asks TMapChooser for one map per group. The chooser
 * reads a map on first need and keeps it, so the pointers it hands out are valid as long as the
 * chooser lives. Maps that are passed over do not stop the run: they are named in Warnings, and
 * frames without a map are printed as logged.
 */
#include <windows.h>

#include "tools/kwmapresolve/ReportResolve.h"

#include <algorithm>
#include <new>

#include "platform/classes/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "src/exceptions/LogErrorReport.h"

namespace kwmapresolve {

namespace vcl = kwlog::vcl;

namespace {

// The root has depth 0, so files up to eight folders below it are found.
constexpr int MaxFolderDepth = 8;

// Strips blanks and control characters at both ends, and a byte order mark in front. The result is
// a view into the caller's text, which must outlive it.
std::wstring_view Trimmed(std::wstring_view s) {
  while (!s.empty() && (s.front() <= L' ' || s.front() == 0xFEFF)) s.remove_prefix(1);
  while (!s.empty() && s.back() <= L' ') s.remove_suffix(1);
  return s;
}

// An XML log holds the sections as elements: a section's first line follows its opening tag,
// its last one is followed by the closing tag, and &, < and > are written as entities.
String LineOfSection(std::wstring_view Line, bool Xml) {
  std::wstring_view s = Trimmed(Line);
  if (!Xml) return String(s);
  // Both tags are tried on each line, as a section of one line carries both. They go before the
  // entities are decoded, so that a decoded "<" cannot be taken for a tag. The 2 and 3 count the
  // characters around the name in "<x>" and "</x>".
  for (kwlog::TKwLFormat section : {kwlog::lfCallStack, kwlog::lfModules}) {
    const String tag = kwlog::SectionTag(section);
    if (s.starts_with(L"<" + tag + L">")) s.remove_prefix(tag.size() + 2);
    if (s.ends_with(L"</" + tag + L">")) s.remove_suffix(tag.size() + 3);
  }
  String text;
  // A single pass decodes each entity once: "&amp;lt;" becomes "&lt;", not "<".
  for (size_t i = 0; i < s.size(); ++i) {
    std::wstring_view rest = s.substr(i);
    if (rest.starts_with(L"&amp;")) {
      text += L'&';
      // The loop's own step adds the fifth character of "&amp;".
      i += 4;
    } else if (rest.starts_with(L"&lt;")) {
      text += L'<';
      i += 3;
    } else if (rest.starts_with(L"&gt;")) {
      text += L'>';
      i += 3;
    } else {
      text += s[i];
    }
  }
  return text;
}

void ListMapFiles(const String& Folder, int Depth, std::vector<String>& Files) {
  std::vector<String> files, folders;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((Folder + L"*").c_str(), &found);
  // A folder that cannot be searched adds no files and gives no message.
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const String name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      folders.push_back(Folder + name + L"\\");
    else if (vcl::SameText(vcl::ExtractFileExt(name), L".map"))
      files.push_back(Folder + name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  // The search returns names in an order that depends on the file system. MapFor prefers earlier
  // files, so sorting keeps its choice the same between runs; a folder's own files come before
  // those of its subfolders.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  Files.insert(Files.end(), files.begin(), files.end());
  if (Depth < MaxFolderDepth)
    for (const String& folder : folders) ListMapFiles(folder, Depth + 1, Files);
}

String Stem(const String& FileName) {
  return vcl::ChangeFileExt(vcl::ExtractFileName(FileName), L"");
}

}  // namespace

std::vector<TLogStack> StacksOfLog(const String& Text) {
  // Decided once for the whole log, by its first character after blanks and a byte order mark.
  const bool xml = Trimmed(Text).starts_with(L"<");
  std::vector<TLogStack> stacks;
  // A module list belongs to the stack before it, up to the first line after it that is
  // neither frame nor module.
  bool inModules = false, modulesClosed = true;
  for (std::wstring_view raw : vcl::SplitTextLines(Text)) {
    const String line = LineOfSection(raw, xml);
    if (auto frame = kwlog::ParseStackFrameLine(line)) {
      // Frame 0 starts a new stack. A log that begins in the middle of a stack gets one for its
      // first frame too.
      if (stacks.empty() || frame->Index == 0) stacks.emplace_back();
      stacks.back().Frames.push_back(std::move(*frame));
      inModules = false;
      modulesClosed = false;
    } else if (auto module = kwlog::ParseModuleLine(line)) {
      // Module lines before the first stack, or after its list was closed, are dropped.
      if (!stacks.empty() && !modulesClosed) stacks.back().Modules.push_back(std::move(*module));
      inModules = true;
    } else if (inModules) {
      inModules = false;
      modulesClosed = true;
    }
  }
  return stacks;
}

TMapChooser TMapChooser::OneMap(std::unique_ptr<kwlog::TKwMapFile> Map) {
  // Taken before Map is moved from below.
  const String file = Map->MapFileName();
  Map->SetMapFileBase(0);
  TMapChooser chooser({file}, vcl::ExtractFilePath(file));
  // Stored under its name, so Loaded finds it and does not read the file again.
  chooser.FMaps[file] = std::move(Map);
  return chooser;
}

TMapChooser TMapChooser::Folder(const String& Folder) {
  const String root = vcl::IncludeTrailingPathDelimiter(Folder);
  std::vector<String> files;
  ListMapFiles(root, 0, files);
  return TMapChooser(std::move(files), root);
}

String TMapChooser::Named(const String& File) const {
  // The root ends in a path delimiter, so a file below it is shown as "sub\App.map"; a name that
  // does not start with the root is shown whole.
  return vcl::ShownText(std::wstring_view(File).substr(File.starts_with(FRoot) ? FRoot.size() : 0));
}

kwlog::TKwMapFile* TMapChooser::Loaded(const String& File, String& Warnings) {
  // The entry is made, still null, before the file is read. A file that fails keeps its null, so
  // later calls neither read it nor warn again.
  auto [at, added] = FMaps.try_emplace(File);
  if (!added) return at->second.get();
  auto map = std::make_unique<kwlog::TKwMapFile>();
  map->SetMapFileName(File);
  // Frames give offsets from their module's code section, which map offsets are.
  map->SetMapFileBase(0);
  String problem;
  try {
    if (map->IsDetailedMap())
      at->second = std::move(map);
    else
      problem = L"is not a detailed map file";
  } catch (const vcl::Exception& e) {
    problem = L"cannot be read: " + e.Message();
  } catch (const std::bad_alloc&) {
    problem = L"cannot be read: out of memory";
  }
  if (!problem.empty()) Warnings += Named(File) + L" " + problem + L"\n";
  return at->second.get();
}

kwlog::TKwMapFile* TMapChooser::MapFor(const String& Module, const TLogStack& Stack,
                                       String& Warnings) {
  // The module list is matched by full file name, the map files below by the name without
  // extension, so App.exe finds App.map.
  auto listed = std::find_if(Stack.Modules.begin(), Stack.Modules.end(), [&](const auto& m) {
    return vcl::SameText(vcl::ExtractFileName(m.Path), Module);
  });
  kwlog::TKwMapFile* unrecorded = nullptr;
  for (const String& file : FFiles) {
    if (!vcl::SameText(Stem(file), Stem(Module))) continue;
    kwlog::TKwMapFile* map = Loaded(file, Warnings);
    if (!map) continue;
    // Without a listed build there is nothing to compare, so the first usable map wins.
    if (listed == Stack.Modules.end()) return map;
    const kwlog::TKwMapRecord record = map->Recorded();
    // A map without a recorded build is kept as a fallback while the search goes on for one that
    // matches exactly.
    if (!record.TimeStamp && !record.Size) {
      if (!unrecorded) unrecorded = map;
      continue;
    }
    if (kwlog::IsMapOfBuild(record,
                            {nullptr, listed->Size, listed->TimeStamp, listed->CheckSum, 0}))
      return map;
    // MapFor runs again for each stack with this module; the set keeps the warning to one per
    // file.
    if (FWarned.insert(file).second)
      Warnings += Named(file) + L" is a map of another build of " + Module + L"\n";
  }
  return unrecorded;
}

String ResolveStacks(const std::vector<TLogStack>& Stacks, TMapChooser& Maps, String& Warnings) {
  String out;
  for (const TLogStack& stack : Stacks) {
    // A copy, as the caller's stacks stay unchanged.
    std::vector<kwlog::TKwFrameLine> frames = stack.Frames;
    std::map<String, std::vector<size_t>> byModule;
    for (size_t i = 0; i < frames.size(); ++i)
      if (!frames[i].Frame.Module.empty())
        byModule[vcl::UpperCase(frames[i].Frame.Module)].push_back(i);
    for (const auto& [name, indexes] : byModule) {
      kwlog::TKwMapFile* map = Maps.MapFor(frames[indexes.front()].Frame.Module, stack, Warnings);
      if (!map) continue;
      std::vector<std::uintptr_t> offsets;
      for (size_t i : indexes) offsets.push_back(frames[i].Frame.Offset);
      // One call resolves the whole group. Its results are read in the order of the offsets, so
      // found[k] belongs to frame indexes[k].
      std::vector<kwlog::TKwMapLocation> found = map->ResolveAddresses(offsets);
      for (size_t k = 0; k < indexes.size(); ++k) {
        kwlog::TKwStackFrame& frame = frames[indexes[k]].Frame;
        frame.Note = kwlog::TKwMapNote::None;
        frame.ExportName.clear();
        frame.UnitName = std::move(found[k].UnitName);
        frame.MethodName = std::move(found[k].MethodName);
        frame.LineNumber = found[k].LineNumber;
      }
    }
    if (!out.empty()) out += L"\n";
    // Walks the frames in their logged order with their logged numbers, whatever the order in
    // which the groups were resolved.
    for (const kwlog::TKwFrameLine& f : frames)
      out += kwlog::StackFrameText(f.Index, f.Frame) + L"\n";
  }
  return out;
}

}  // namespace kwmapresolve
