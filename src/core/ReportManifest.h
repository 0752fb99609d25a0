// The manifest of a stored report (upload.txt in its folder): what the report holds
// besides its files' bytes, as UTF-8 lines of escaped key=value pairs. Internal to the log
// core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog::upload {

/// One file part: the part's name and the file's name, which is also the name the file
/// has in the report's folder for that part.
struct TManifestFile {
  vcl::String Part;
  vcl::String FileName;
  bool operator==(const TManifestFile&) const = default;
};

struct TManifest {
  /// Identifies the report towards the server (field "guid").
  vcl::String Guid;
  /// Reports with the same non-empty signature are one report seen Count times.
  vcl::String Signature;
  int Count = 1;
  /// Form fields in the order they are sent.
  std::vector<std::pair<vcl::String, vcl::String>> Fields;
  std::vector<TManifestFile> Files;
  bool operator==(const TManifest&) const = default;
};

std::string EncodeManifest(const TManifest& Manifest);
/// Raises EConvertError for text that is no manifest of this format.
TManifest DecodeManifest(std::string_view Text);

}  // namespace kwlog::upload
