// Paths for tests running under Wine: the source tree and fixtures as Windows paths,
// and a fresh scratch folder per test.
#pragma once

#include <string>

namespace kwtest {

/// A Unix path as Wine's Z: drive sees it.
std::wstring WinPath(const std::string& unixPath);
/// Path inside the source tree (KW_SOURCE_DIR), e.g. SourcePath("tests/data/x.dfm").
std::wstring SourcePath(const std::string& relative);
/// Path inside the real-world fixtures (KW_FIXTURES), e.g. FixturePath("real-world/maps").
std::wstring FixturePath(const std::string& relative);
/// A new empty folder under the system's temporary folder, ending in '\'.
std::wstring ScratchDir(const std::wstring& tag);
/// Whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace kwtest
