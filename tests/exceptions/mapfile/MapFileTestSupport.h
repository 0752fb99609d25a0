// Map files written by the tests and a reader pointed at one of them.
#pragma once

#include <cstdint>
#include <string>

#include "src/exceptions/KwMapFile.h"

namespace kwtest {

/// Joins lines with CR LF into the bytes of a map file.
std::string MapText(std::initializer_list<const char*> lines);
/// Writes bytes to a new file in a fresh scratch folder and returns its path.
std::wstring WriteMap(const std::wstring& tag, const std::string& bytes);

/// Analyses the map offset Offset: the reader's base is set so that the address handed in
/// is never null.
void AnalyseOffset(kwlog::TKwMapFile& map, std::uint32_t Offset);

/// Expects the same results from the map's bytes, read in the ANSI code page, and from the same
/// text written as UTF-8 with a byte-order mark: the unit names, and the analysis at up to
/// about MaxOffsets offsets taken from the map's own addresses and their neighbours.
void ExpectSameAsUtf8Copy(const std::wstring& tag, const std::string& bytes, size_t MaxOffsets);

}  // namespace kwtest
