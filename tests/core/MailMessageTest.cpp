// The pure parts of a mail: recipient texts and classes, attachment names, error texts.
#include <gtest/gtest.h>

#include "src/core/LogBase.h"
#include "src/core/SimpleMapi.h"

namespace kwlog::mapi {
namespace {

using Texts = std::vector<vcl::String>;

// Commas and semicolons both end a segment, and the end of the text ends one only if something
// stands after the last separator. So "alice;" gives one text, ";" gives one empty text and ""
// gives none, while "alice;;bob" keeps the empty text in the middle. Blanks stay, because they
// decide how ClassifyRecipient reads a segment.
TEST(Recipients, SplitKeepsEveryEndedSegmentAndTrimsNothing) {
  struct Case {
    const wchar_t* email;
    Texts expected;
  } cases[] = {
      {L"alice", {L"alice"}},
      {L"alice;CC:bob,bcc:carol", {L"alice", L"CC:bob", L"bcc:carol"}},
      {L"alice; bob", {L"alice", L" bob"}},
      {L"alice;;bob", {L"alice", L"", L"bob"}},
      {L"alice;", {L"alice"}},
      {L";", {L""}},
      {L"", {}},
      {L" a , b ", {L" a ", L" b "}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitRecipients(c.email), c.expected) << vcl::ToUtf8(c.email);
}

// A prefix counts in upper or lower case, but only with its colon and with nothing before it. A
// blank after a separator therefore matters: "alice; CC:bob" splits into "alice" and " CC:bob",
// and the second is a To recipient with its text unchanged. Only one prefix is taken off, so
// "bcc:cc:x" leaves "cc:x".
TEST(Recipients, PrefixGivesTheClassOnlyAtTheFirstCharacter) {
  struct Case {
    const wchar_t* text;
    unsigned long recipClass;
    const wchar_t* rest;
  } cases[] = {
      {L"alice", kRecipTo, L"alice"},     {L"CC:bob", kRecipCc, L"bob"},
      {L"cc:bob", kRecipCc, L"bob"},      {L"Bcc:carol", kRecipBcc, L"carol"},
      {L" CC:bob", kRecipTo, L" CC:bob"}, {L"CC:", kRecipCc, L""},
      {L"BCC", kRecipTo, L"BCC"},         {L"", kRecipTo, L""},
      {L"CCX:bob", kRecipTo, L"CCX:bob"}, {L"bcc:cc:x", kRecipBcc, L"cc:x"},
  };
  for (const Case& c : cases) {
    const TRecipientText r = ClassifyRecipient(c.text);
    EXPECT_EQ(r.RecipClass, c.recipClass) << vcl::ToUtf8(c.text);
    EXPECT_EQ(r.Text, c.rest) << vcl::ToUtf8(c.text);
  }
}

// A forward slash does not separate, so "a/b.log" comes back whole. The colon covers a drive
// without a folder, as in "C:run.log", and a path ending in a backslash has an empty name.
TEST(Attachments, NameIsTheTextBehindTheLastBackslashOrColon) {
  EXPECT_EQ(AttachmentFileName(L"C:\\temp\\KWL1A.bmp"), L"KWL1A.bmp");
  EXPECT_EQ(AttachmentFileName(L"C:run.log"), L"run.log");
  EXPECT_EQ(AttachmentFileName(L"kwevents.log"), L"kwevents.log");
  EXPECT_EQ(AttachmentFileName(L"a/b.log"), L"a/b.log");
  EXPECT_EQ(AttachmentFileName(L"C:\\dir\\"), L"");
}

TEST(MapiErrors, EveryCodeHasItsText) {
  // Codes 0 and 7 lie inside the range but have no text of their own, so they take the numbered
  // fallback like -1 and 27. The lowest int is written as a subtraction because 2147483648 does
  // not fit an int before the minus sign applies.
  const std::pair<int, const wchar_t*> table[] = {
      {1, L"User cancelled request"},
      {2, L"General MAPI failure"},
      {3, L"Logon failure"},
      {4, L"Disk full"},
      {5, L"Insufficient memory"},
      {6, L"Access denied"},
      {8, L"Too many sessions"},
      {9, L"Too many files open"},
      {10, L"Too many recipients"},
      {11, L"Attachment not found"},
      {12, L"Failed to open attachment"},
      {13, L"Failed to write attachment"},
      {14, L"Unknown recipient"},
      {15, L"Invalid recipient type"},
      {16, L"No messages"},
      {17, L"Invalid message"},
      {18, L"Text too large."},
      {19, L"Invalid session"},
      {20, L"Type not supported"},
      {21, L"Ambiguous recipient"},
      {22, L"Message in use"},
      {23, L"Network failure"},
      {24, L"Invalid edit fields"},
      {25, L"Invalid recipients"},
      {26, L"Not supported"},
      {0, L"Unknown Error Code: 0"},
      {7, L"Unknown Error Code: 7"},
      {-1, L"Unknown Error Code: -1"},
      {27, L"Unknown Error Code: 27"},
      {-2147483647 - 1, L"Unknown Error Code: -2147483648"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(TKwLogBase::MAPIErrorDescription(code), text);
}

}  // namespace
}  // namespace kwlog::mapi
