// The send through the system's mapi32.dll: optional logon, recipients (resolved or as
// given), attachments and the message records, kept alive until MAPISendMail returns.
#include <windows.h>

#include <mapi.h>

#include <memory>

#include "platform/classes/Registry.h"
#include "platform/forms/Application.h"
#include "platform/rtl/Modules.h"
#include "src/core/SimpleMapi.h"
#include "src/core/SimpleMapiSeams.h"

namespace kwlog::mapi {

namespace {

// ReadDefaultMapiProfile tries this key before the next one, and the first that opens decides.
constexpr wchar_t kProfilesKey[] = L"Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";
constexpr wchar_t kNTProfilesKey[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";

// A failed query gives 0, which LogOn treats like any version below 6, so a logon is still tried.
unsigned long SystemMajorVersion() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) ? info.dwMajorVersion : 0;
}

// Asked at each LogOn and never null, since SetOSMajorVersionSource puts the system's own query in
// place of a null.
TOSMajorVersionSource VersionSource = SystemMajorVersion;

/// Narrow texts that stay where they are while the records point at them.
class TNarrowTexts {
 public:
  // Each text sits in its own heap string, so growing the vector moves only the owning pointers.
  // If the strings were stored directly, a short text kept inside its string object would move
  // with it and leave pointers returned earlier dangling.
  LPSTR Add(const vcl::String& text) {
    FTexts.push_back(std::make_unique<std::string>(vcl::ToAnsi(text)));
    return FTexts.back()->data();
  }
  LPSTR AddOrNull(const vcl::String& text) { return text.empty() ? nullptr : Add(text); }

 private:
  std::vector<std::unique_ptr<std::string>> FTexts;
};

/// The attachment descriptors (TlpAttachArray) and their narrow paths and names
/// (TAttachList).
class TAttachList {
 public:
  // The descriptors point into FPaths and FNames, so this object has to outlive the send.
  explicit TAttachList(const std::vector<vcl::String>& paths) : FFiles(paths.size()) {
    for (size_t i = 0; i < paths.size(); ++i) {
      MapiFileDesc& f = FFiles[i];
      // This value tells MAPI that no position within the note text is given for the attachment.
      f.nPosition = 0xFFFFFFFFU;
      f.lpszPathName = FPaths.Add(paths[i]);
      f.lpszFileName = FNames.Add(AttachmentFileName(paths[i]));
    }
  }
  ULONG Count() const { return static_cast<ULONG>(FFiles.size()); }
  lpMapiFileDesc Array() { return FFiles.empty() ? nullptr : FFiles.data(); }

 private:
  std::vector<MapiFileDesc> FFiles;
  TNarrowTexts FPaths, FNames;
};

/// The recipient descriptors, with what name resolution allocated for them.
class TRecipientList {
 public:
  // Resolves while it fills the list, so construction may already show a dialog. The module has to
  // stay loaded for this object's life, as both function pointers lead into it.
  TRecipientList(const vcl::TModule& mapi, const std::vector<vcl::String>& texts, bool resolve)
      : FRecips(texts.size()),
        FResolveName(mapi.Proc<MAPIRESOLVENAME>("MAPIResolveName")),
        FFreeBuffer(mapi.Proc<ULONG WINAPI(LPVOID)>("MAPIFreeBuffer")) {
    for (size_t i = 0; i < texts.size(); ++i) FillRecipient(texts[i], resolve, FRecips[i]);
  }
  ~TRecipientList() { Release(); }
  TRecipientList(const TRecipientList&) = delete;
  TRecipientList& operator=(const TRecipientList&) = delete;

  ULONG Count() const { return static_cast<ULONG>(FRecips.size()); }
  lpMapiRecipDesc Array() { return FRecips.empty() ? nullptr : FRecips.data(); }
  /// Gives back what resolution allocated; the descriptors are unusable afterwards.
  void Release() {
    for (lpMapiRecipDesc r : FResolved)
      if (FFreeBuffer) FFreeBuffer(r);
    // Emptied so that the destructor frees nothing a second time after an explicit Release.
    FResolved.clear();
  }

 private:
  void FillRecipient(const vcl::String& text, bool resolve, MapiRecipDesc& recip) {
    const TRecipientText parsed = ClassifyRecipient(text);
    // The class comes from the recipient's text and stays even when resolution supplies the name
    // and entry.
    recip.ulRecipClass = parsed.RecipClass;
    if (!resolve || !ResolveRecipient(parsed.Text, recip)) {
      recip.lpszName = recip.lpszAddress = FTexts.Add(parsed.Text);
      recip.ulEIDSize = 0;
      recip.lpEntryID = nullptr;
    }
  }

  // False when the mail system could not resolve the name: the caller uses the text.
  bool ResolveRecipient(const vcl::String& text, MapiRecipDesc& recip) {
    if (!FResolveName) return false;
    LPSTR name = FTexts.Add(text);
    lpMapiRecipDesc found = nullptr;
    // The first call passes no flags, so a clear match needs no dialog; only an unknown or
    // ambiguous name is asked again with one. Any other failure, a cancelled dialog included,
    // falls back to the given text.
    ULONG result = FResolveName(0, 0, name, 0, 0, &found);
    if (result == MAPI_E_UNKNOWN_RECIPIENT || result == MAPI_E_AMBIGUOUS_RECIPIENT)
      result = FResolveName(0, 0, name, MAPI_DIALOG, 0, &found);
    if (result != SUCCESS_SUCCESS || !found) return false;
    // Kept for Release, because recip only points at the name and entry identifier inside this
    // buffer and does not copy them.
    FResolved.push_back(found);
    recip.lpszName = recip.lpszAddress = found->lpszName;
    recip.ulEIDSize = found->ulEIDSize;
    recip.lpEntryID = found->lpEntryID;
    return true;
  }

  std::vector<MapiRecipDesc> FRecips;
  std::vector<lpMapiRecipDesc> FResolved;
  TNarrowTexts FTexts;
  MAPIRESOLVENAME* FResolveName;
  ULONG(WINAPI* FFreeBuffer)(LPVOID);
};

// An explicit session only below major version 6 and with a default profile; 0 otherwise.
LHANDLE LogOn(const vcl::TModule& mapi) {
  vcl::String profile;
  auto* logon = mapi.Proc<MAPILOGON>("MAPILogon");
  // The order matters: from version 6 on, or without MAPILogon, the registry is not read at all.
  if (VersionSource() >= 6 || !logon || !ReadDefaultMapiProfile(profile)) return 0;
  std::string name = vcl::ToAnsi(profile);
  LHANDLE session = 0;
  // A failed logon does not stop the send; it counts as having no session.
  if (logon(0, name.data(), nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session) !=
      SUCCESS_SUCCESS)
    session = 0;
  return session;
}

void LogOff(const vcl::TModule& mapi, LHANDLE session) {
  auto* logoff = mapi.Proc<MAPILOGOFF>("MAPILogoff");
  if (!session || !logoff) return;
  try {
    logoff(session, 0, 0, 0);
  } catch (...) {
    // The session is over either way; a failing logoff changes nothing for the sender.
  }
}

}  // namespace

// Returns the previous source so that a caller can put it back; null selects the system's own
// query.
TOSMajorVersionSource SetOSMajorVersionSource(TOSMajorVersionSource Source) {
  TOSMajorVersionSource old = VersionSource;
  VersionSource = Source ? Source : SystemMajorVersion;
  return old;
}

bool ReadDefaultMapiProfile(vcl::String& ProfileName) {
  vcl::TRegistry reg(vcl::RegReadAccess);
  for (const wchar_t* key : {kProfilesKey, kNTProfilesKey}) {
    // Only a key that cannot be opened leads on to the next one; a failed read ends the search
    // with false.
    if (!reg.OpenKeyReadOnly(key)) continue;
    try {
      ProfileName = reg.ReadString(L"DefaultProfile");
    } catch (const vcl::Exception&) {
      return false;
    }
    reg.CloseKey();
    return true;
  }
  return false;
}

unsigned long SendMapiMessage(const vcl::String& Subject, const vcl::String& Body,
                              const std::vector<vcl::String>& Recipients,
                              const std::vector<vcl::String>& Attachments, bool ShowBeforeSending,
                              bool Resolve) {
  // Declared first and so destroyed last: if something below throws, recips still frees its
  // buffers through a loaded library.
  const vcl::TModule mapi(L"mapi32.dll");
  auto* send = mapi.Proc<MAPISENDMAIL>("MAPISendMail");
  if (!send) return MAPI_E_FAILURE;
  const LHANDLE session = LogOn(mapi);
  TNarrowTexts texts;
  TAttachList files(Attachments);
  TRecipientList recips(mapi, Recipients, Resolve);
  MapiMessage message = {};
  message.lpszSubject = texts.AddOrNull(Subject);
  message.lpszNoteText = texts.AddOrNull(Body);
  message.nRecipCount = recips.Count();
  message.lpRecips = recips.Array();
  message.nFileCount = files.Count();
  message.lpFiles = files.Array();
  FLAGS flags = MAPI_LOGON_UI;
  if (ShowBeforeSending) flags |= MAPI_DIALOG;
  if (session == 0) flags |= MAPI_NEW_SESSION;
  const auto parent = reinterpret_cast<ULONG_PTR>(vcl::Application->Handle());
  const ULONG result = send(0, parent, &message, flags, 0);
  // Has to follow the send, because message.lpRecips points at names and entries in these buffers.
  recips.Release();
  LogOff(mapi, session);
  return result;
}

}  // namespace kwlog::mapi
