/*
 * Builds an upload body in memory, part by part. AddField and AddFile let OpenPart write the
 * boundary line and the start of the headers, complete the headers themselves and pass the content
 * to Append, which refuses content that holds the boundary. Finish closes the body and gives it
 * away.
 */
#include "src/core/Multipart.h"

#include "platform/rtl/Exceptions.h"

namespace kwlog::upload {

std::string QuotedPartName(const vcl::String& Name) {
  std::string out = "\"";
  // Works on UTF-8 bytes: those of a character outside ASCII are 0x80 or above, so none is
  // mistaken for a quote or line break.
  for (char c : vcl::ToUtf8(Name)) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out + "\"";
}

TMultipartBody::TMultipartBody(std::string Boundary) : FBoundary(std::move(Boundary)) {}

void TMultipartBody::OpenPart(const vcl::String& Name) {
  FBody.append("--").append(FBoundary).append("\r\n");
  FBody.append("Content-Disposition: form-data; name=").append(QuotedPartName(Name));
}

// A part holding the boundary would end the body early for the server: such a body is
// refused here rather than sent cut.
void TMultipartBody::Append(std::string_view Bytes) {
  if (Bytes.find(FBoundary) != std::string_view::npos)
    throw vcl::EConvertError(L"A part of the upload contains its multipart boundary");
  FBody.append(Bytes).append("\r\n");
}

void TMultipartBody::AddField(const vcl::String& Name, const vcl::String& Value) {
  OpenPart(Name);
  // The first CRLF ends the disposition line, the second is the empty line before the content.
  FBody.append("\r\n\r\n");
  Append(vcl::ToUtf8(Value));
}

void TMultipartBody::AddFile(const vcl::String& Name, const vcl::String& FileName,
                             std::string_view Bytes) {
  OpenPart(Name);
  FBody.append("; filename=").append(QuotedPartName(FileName)).append("\r\n");
  FBody.append("Content-Type: application/octet-stream\r\n\r\n");
  Append(Bytes);
}

std::string TMultipartBody::Finish() {
  FBody.append("--").append(FBoundary).append("--\r\n");
  return std::move(FBody);
}

std::string TMultipartBody::ContentType() const {
  return "multipart/form-data; boundary=" + FBoundary;
}

}  // namespace kwlog::upload
