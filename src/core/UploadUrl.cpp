// Upload addresses: only http and https, so that no other scheme reaches the HTTP client.
#include "src/core/UploadUrl.h"

#include "platform/rtl/Exceptions.h"

namespace kwlog::upload {

namespace {

using vcl::String;

// Never returns, so callers need no value on a refused path: ParseUploadUrl leaves rest unset
// there.
[[noreturn]] void Refuse(const String& Text, const wchar_t* Why) {
  throw vcl::EConvertError(L"UploadURL " + vcl::ShownText(Text, L"'") + L" is not an http or " +
                           L"https address: " + Why);
}

// Brackets and the colon pass because the whole authority is tested, port and IPv6 literal
// included.
bool IsHostChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'-' || c == L'.' || c == L'_' || c == L'[' || c == L']' || c == L':';
}

std::uint16_t ParsePort(const String& Text, const String& Digits) {
  // An empty port ("host:") is refused too, and five digits keep value at 99999 or less, so it
  // cannot overflow before the range check.
  if (Digits.empty() || Digits.size() > 5) Refuse(Text, L"bad port");
  unsigned value = 0;
  for (wchar_t c : Digits) {
    if (c < L'0' || c > L'9') Refuse(Text, L"bad port");
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value == 0 || value > 65535) Refuse(Text, L"bad port");
  return static_cast<std::uint16_t>(value);
}

// User information may hold a password, which the message must not show.
String WithoutUserInformation(const String& Text, const String& Authority) {
  const size_t start = Text.find(Authority);
  return Text.substr(0, start) + L"***" + Text.substr(start + Authority.rfind(L'@'));
}

// Splits "host[:port]"; an IPv6 literal keeps its brackets out of the host name.
void ParseAuthority(const String& Text, const String& Authority, TUploadUrl& Url) {
  // Must come before the host check: '@' is no host character, and that refusal would show the
  // text unmasked.
  if (Authority.find(L'@') != String::npos)
    Refuse(WithoutUserInformation(Text, Authority), L"user information is not allowed");
  for (wchar_t c : Authority)
    if (!IsHostChar(c)) Refuse(Text, L"bad host name");
  size_t portAt = String::npos;
  if (!Authority.empty() && Authority[0] == L'[') {
    // "[::1]:8080" has close = 4, which gives the host "::1" and portAt = 5. Only a colon may
    // follow the bracket.
    const size_t close = Authority.find(L']');
    if (close == String::npos) Refuse(Text, L"bad host name");
    Url.Host = Authority.substr(1, close - 1);
    if (close + 1 < Authority.size()) {
      if (Authority[close + 1] != L':') Refuse(Text, L"bad host name");
      portAt = close + 1;
    }
  } else {
    // Without a colon portAt is npos: the host is the whole authority, and Url.Port keeps the
    // default of its scheme.
    portAt = Authority.find(L':');
    Url.Host = Authority.substr(0, portAt);
  }
  if (Url.Host.empty()) Refuse(Text, L"no host");
  if (portAt != String::npos) Url.Port = ParsePort(Text, Authority.substr(portAt + 1));
}

}  // namespace

TUploadUrl ParseUploadUrl(const String& Text) {
  for (wchar_t c : Text)
    if (c <= L' ' || c == 0x7F) Refuse(Text, L"blanks and control characters are not allowed");
  TUploadUrl url;
  size_t rest;
  if (vcl::SameText(std::wstring_view(Text).substr(0, 7), L"http://")) {
    rest = 7;
  } else if (vcl::SameText(std::wstring_view(Text).substr(0, 8), L"https://")) {
    url.Secure = true;
    url.Port = 443;
    rest = 8;
  } else {
    Refuse(Text, L"the scheme must be http or https");
  }
  const size_t end = Text.find_first_of(L"/?#", rest);
  ParseAuthority(Text, Text.substr(rest, end == String::npos ? String::npos : end - rest), url);
  String target = end == String::npos ? String() : Text.substr(end);
  // The fragment is cut off, and a query without a path gets its slash: "?a=1#x" becomes "/?a=1".
  target = target.substr(0, target.find(L'#'));
  if (target.empty() || target[0] != L'/') target.insert(0, L"/");
  url.Target = target;
  return url;
}

}  // namespace kwlog::upload
