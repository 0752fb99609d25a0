// A multipart/form-data body as crash-collection servers take it (the minidump upload
// protocol): form fields and file parts, each file with its name. Internal to the log core.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Strings.h"

namespace kwlog::upload {

class TMultipartBody {
 public:
  /// Boundary: text that occurs in no part; the builder checks every part against it.
  explicit TMultipartBody(std::string Boundary);
  /// A text field; name and value are sent as UTF-8.
  void AddField(const vcl::String& Name, const vcl::String& Value);
  /// A file part: Bytes sent as application/octet-stream under FileName.
  void AddFile(const vcl::String& Name, const vcl::String& FileName, std::string_view Bytes);
  /// The whole body, closed by the final boundary. Call once.
  std::string Finish();
  /// The Content-Type header value that goes with the body.
  std::string ContentType() const;
  const std::string& Boundary() const { return FBoundary; }

 private:
  void OpenPart(const vcl::String& Name);
  void Append(std::string_view Bytes);

  std::string FBoundary;
  std::string FBody;
};

/// A name or file name as a quoted parameter of Content-Disposition: UTF-8, with '"', CR
/// and LF written as %22, %0D and %0A (as browsers send them).
std::string QuotedPartName(const vcl::String& Name);

}  // namespace kwlog::upload
