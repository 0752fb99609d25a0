// English descriptions of Simple MAPI result codes.
#include "src/core/LogBase.h"

namespace kwlog {

// Looks the code up by its position in the table. Code 11 gives "Attachment not found"; 7, -1 and
// 27 have no text and come back as a number behind a fixed prefix.
vcl::String TKwLogBase::MAPIErrorDescription(std::int32_t intErrorCode) {
  // The index is the result code, so an entry taken out or put in would shift the texts of the
  // codes behind it. A code without a text keeps its place with nullptr.
  static const wchar_t* const kTexts[] = {nullptr,  // 0: success has no description
                                          L"User cancelled request",
                                          L"General MAPI failure",
                                          L"Logon failure",
                                          L"Disk full",
                                          L"Insufficient memory",
                                          L"Access denied",
                                          nullptr,  // 7: not a Simple MAPI code
                                          L"Too many sessions",
                                          L"Too many files open",
                                          L"Too many recipients",
                                          L"Attachment not found",
                                          L"Failed to open attachment",
                                          L"Failed to write attachment",
                                          L"Unknown recipient",
                                          L"Invalid recipient type",
                                          L"No messages",
                                          L"Invalid message",
                                          L"Text too large.",
                                          L"Invalid session",
                                          L"Type not supported",
                                          L"Ambiguous recipient",
                                          L"Message in use",
                                          L"Network failure",
                                          L"Invalid edit fields",
                                          L"Invalid recipients",
                                          L"Not supported"};
  // Follows the table's length, now 27 entries for the codes 0 to 26, and is signed like the code
  // it is compared with.
  constexpr std::int32_t kCount = sizeof kTexts / sizeof kTexts[0];
  // The range is tested before the table is read; the last test sends the nullptr places on to the
  // numbered text.
  if (intErrorCode >= 0 && intErrorCode < kCount && kTexts[intErrorCode])
    return kTexts[intErrorCode];
  return L"Unknown Error Code: " + vcl::IntToStr(intErrorCode);
}

}  // namespace kwlog
