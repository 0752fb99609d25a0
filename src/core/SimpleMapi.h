// The steps of a Simple MAPI send, kept apart from the logger so that each can be tested:
// recipient splitting and classes, attachment names, the default profile and the send.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kwlog::mapi {

/// Recipient classes of Simple MAPI.
inline constexpr unsigned long kRecipTo = 1;
inline constexpr unsigned long kRecipCc = 2;
inline constexpr unsigned long kRecipBcc = 3;

/// One recipient text: its class from a leading "CC:" or "BCC:" (any case, first character
/// only) and the text behind that prefix.
struct TRecipientText {
  unsigned long RecipClass;
  vcl::String Text;
};
TRecipientText ClassifyRecipient(const vcl::String& Text);

/// Splits at ',' and ';': every ended segment counts, even an empty one; the last one only
/// when it is not empty. Nothing is trimmed.
std::vector<vcl::String> SplitRecipients(const vcl::String& EMail);

/// The file name an attachment is shown with: the text behind the last '\' or ':'.
vcl::String AttachmentFileName(const vcl::String& Path);

/// Name of the default messaging profile from the current user's registry; false when
/// neither profile key opens (or reading fails). A key without the value gives "".
bool ReadDefaultMapiProfile(vcl::String& ProfileName);

/// Hands one message to the system's mapi32.dll and returns its result code; a missing
/// mapi32.dll or MAPISendMail counts as a general MAPI failure (2).
unsigned long SendMapiMessage(const vcl::String& Subject, const vcl::String& Body,
                              const std::vector<vcl::String>& Recipients,
                              const std::vector<vcl::String>& Attachments, bool ShowBeforeSending,
                              bool Resolve);

}  // namespace kwlog::mapi
