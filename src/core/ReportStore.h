// Storing a report for a later delivery step: the report's text and the files that belong
// with it (the log, a minidump) in one folder of their own, written whole or not at all
// (ReportFolder.h): a folder under its final name is always whole, and a crash while storing
// leaves at most a temporary one behind.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog {

/// The report's text in a stored report's folder (UTF-8).
inline constexpr wchar_t KwLStoredReportText[] = L"report.txt";
/// Suffix of a stored report's folder while it is written.
inline constexpr wchar_t KwLStoringSuffix[] = L".tmp";

/// Stores Text as KwLStoredReportText and a copy of each of Files that exists (under its own
/// name; a file named twice is copied once) into the folder Folder, which must not exist yet; its
/// parent folder is made when missing. Everything goes into Folder + KwLStoringSuffix first, which
/// then becomes Folder. Raises EFCreateError naming the folder or file that could not be written,
/// after removing what it wrote.
void StoreReport(const vcl::String& Folder, const vcl::String& Text,
                 const std::vector<vcl::String>& Files);

}  // namespace kwlog
