// Rollover by size: the names of a log's rolled-over and set-aside files, how many entries
// fit in the current file, and the renames of one rollover. Internal to the log core; tests
// include it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog {

class TKeptLog;
class TLogTurn;

/// "name.N.ext" beside Path: its N-th rolled-over file ("run.xml", 3: "run.3.xml"; "run", 3:
/// "run.3").
vcl::String SiblingName(const vcl::String& Path, int N);
/// "name.damaged-N.ext" beside Path: where a file that is no log of its kind is moved.
vcl::String DamagedName(const vcl::String& Path, int N);

/// Where a sequence's next bytes go in the current file: at At, behind Header (the XML
/// header of a new file) and followed by Close (an XML log's closing tag). A file where they
/// go at 0 holds no entry yet.
struct TLogPlace {
  std::int64_t At = 0;
  std::string_view Header;
  std::string_view Close;
};

/// How many of Entries, from the first, go in at Place without making the file larger than
/// Limit (0: no limit). A file holding no entry takes its first one even when that alone is
/// larger; 0 means the file is to be rolled over first.
std::size_t EntriesThatFit(const TLogPlace& Place, std::span<const std::string_view> Entries,
                           std::int64_t Limit);

/// The renames of one rollover, given which rolled-over files exist: when files 1 to
/// MaxFiles all do, the last one is removed first; then files Shift down to 1 each move one
/// up, and the log becomes file 1. Only the files below the first gap move, so a rollover
/// that stopped half way (a file held by a reader) loses nothing and the next goes on from
/// where it stopped.
struct TRotation {
  bool RemoveLast = false;
  int Shift = 0;
  bool operator==(const TRotation&) const = default;
};
TRotation PlanRotation(const std::function<bool(int)>& Exists, int MaxFiles);

/// Rolls the log at Path over under Turn: the files renamed as PlanRotation says, Kept
/// closed and the log's generation moved on so that the handles other writers keep are
/// reopened. False when a file could not be renamed or removed (a reader holds it without
/// sharing deletion): Kept still holds the current file, where the entries then stay, and
/// the next sequence tries again.
bool RollOver(TLogTurn& Turn, TKeptLog& Kept, const vcl::String& Path, int MaxFiles);

/// Removes Path: renamed to a unique name beside it and deleted there, so that the name is
/// free at once even while other writers still hold the file (under Wine a deleted file that
/// is held open keeps its name, and opening that name opens the deleted file). False when it
/// could not be renamed.
bool RemoveLog(const vcl::String& Path);
/// Moves Path whole to the first free DamagedName; false when that fails.
bool MoveAside(const vcl::String& Path);
/// Path and its rolled-over files that exist, newest first.
std::vector<vcl::String> ExistingLogFiles(const vcl::String& Path);

}  // namespace kwlog
