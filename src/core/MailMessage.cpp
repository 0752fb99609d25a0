// The pure parts of a mail message: recipient texts, their classes, attachment names.
#include "src/core/SimpleMapi.h"

namespace kwlog::mapi {

TRecipientText ClassifyRecipient(const vcl::String& Text) {
  // The class prefix counts in either case and only at the very start: "cc:Ann" gives kRecipCc and
  // "Ann".
  if (vcl::UpperCase(std::wstring_view(Text).substr(0, 3)) == L"CC:")
    return {kRecipCc, Text.substr(3)};
  if (vcl::UpperCase(std::wstring_view(Text).substr(0, 4)) == L"BCC:")
    return {kRecipBcc, Text.substr(4)};
  return {kRecipTo, Text};
}

std::vector<vcl::String> SplitRecipients(const vcl::String& EMail) {
  std::vector<vcl::String> out;
  vcl::String segment;
  for (wchar_t c : EMail) {
    if (c == L',' || c == L';') {
      out.push_back(std::move(segment));
      // Brings the moved-from string back to a known empty state before the next recipient is
      // collected.
      segment.clear();
    } else {
      segment += c;
    }
  }
  // A separator at the end adds no empty recipient: "a;b;" gives two entries.
  if (!segment.empty()) out.push_back(std::move(segment));
  return out;
}

vcl::String AttachmentFileName(const vcl::String& Path) {
  // The colon covers a path relative to a drive: "C:log.txt" gives "log.txt".
  const size_t at = Path.find_last_of(L"\\:");
  return at == vcl::String::npos ? Path : Path.substr(at + 1);
}

}  // namespace kwlog::mapi
