// A Simple MAPI provider for tests: the system's mapi32.dll forwards to it once it is the
// registered default mail client. It records every call it receives, with the records it
// was handed and what the attached files held at that moment, into the file named by
// KWL_MAPI_LOG, and answers with the result codes the test puts into the environment:
//   KWL_MAPI_SEND, KWL_MAPI_LOGON, KWL_MAPI_LOGOFF  result of that call (default 0)
//   KWL_MAPI_RESOLVE  "name=r1,r2;other=r": results of the successive resolutions of each
//                     name (default, and after the list is used up, 0)
// A resolved name gets the display name "R:<name>" and the entry identifier "EID-<name>".
#include <windows.h>

#include <mapi.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/mapi/MapiRecord.h"

namespace {

using kwtest::mapi::Escape;

// Answers Simple MAPI calls from environment variables and logs them as key=value lines. Each
// exported function builds a local Record, adds its arguments and result, and the Record's
// destructor appends the text to the log file on return. Name resolution keeps state for the life
// of the process: ResolveCounts picks the next scripted answer, and Blocks remembers the
// descriptors from NewResolved until MAPIFreeBuffer releases them.
std::string Env(const char* name) {
  char buffer[4096];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // When the buffer is too small the call returns the size needed, which is not below the buffer
  // size. Such a value, above 4095 characters, reads as empty, just like an unset one.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// An unset variable or one without a leading number gives 0, which is SUCCESS_SUCCESS.
ULONG EnvResult(const char* name) {
  return static_cast<ULONG>(std::strtol(Env(name).c_str(), nullptr, 10));
}

// Null gets its own marker, since it cannot be turned into a std::string for Escape.
std::string Text(const char* s) { return s ? Escape(s) : std::string(kwtest::mapi::kNull); }

std::string Hex(const void* data, ULONG size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (ULONG i = 0; i < size; ++i) {
    const auto b = static_cast<const unsigned char*>(data)[i];
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

class Record {
 public:
  explicit Record(const char* call) { Add("call", call); }
  // Writes on every way out of the exported function, early returns included. The file is created
  // when needed and opened for appending, so the records of earlier calls stay; each starts with
  // its "call" line. Without a path or a file the record is dropped and the MAPI call still gets
  // its answer.
  ~Record() {
    const std::string path = Env("KWL_MAPI_LOG");
    if (path.empty()) return;
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, FText.data(), static_cast<DWORD>(FText.size()), &written, nullptr);
    CloseHandle(h);
  }
  void Add(const std::string& key, const std::string& value) { FText += key + "=" + value + "\n"; }
  void Add(const std::string& key, unsigned long long value) { Add(key, std::to_string(value)); }

 private:
  std::string FText;
};

// Reads an attached file while the caller still holds it: its size and, for a bitmap,
// the dimensions from its headers.
void AddFileContent(Record& r, const std::string& key, const char* path) {
  HANDLE h = path ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr)
                  : INVALID_HANDLE_VALUE;
  // This tells whether the file could be opened for reading; a null path counts as 0 as well.
  r.Add(key + ".exists", h != INVALID_HANDLE_VALUE ? 1 : 0);
  if (h == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size = {};
  GetFileSizeEx(h, &size);
  r.Add(key + ".size", static_cast<unsigned long long>(size.QuadPart));
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  DWORD got = 0;
  // The two headers are read one after the other from the start. 0x4D42 is "BM" in little-endian
  // order, and the size checks keep a file that is too short from being taken for a bitmap.
  if (ReadFile(h, &fh, sizeof fh, &got, nullptr) && got == sizeof fh && fh.bfType == 0x4D42 &&
      ReadFile(h, &ih, sizeof ih, &got, nullptr) && got == sizeof ih) {
    // Top-down bitmaps have a negative height, so 32 by -16 at 24 bits is written as "32x16x24".
    r.Add(key + ".bmp", std::to_string(ih.biWidth) + "x" + std::to_string(std::abs(ih.biHeight)) +
                            "x" + std::to_string(ih.biBitCount));
    r.Add(key + ".bmpsize", fh.bfSize);
  }
  CloseHandle(h);
}

// How often each name was resolved so far; logging off does not reset it.
std::map<std::string, unsigned>& ResolveCounts() {
  static std::map<std::string, unsigned> counts;
  return counts;
}

// The n-th result the environment gives for resolving `name`.
ULONG ResolveResult(const std::string& name, unsigned n) {
  const std::string answers = Env("KWL_MAPI_RESOLVE");
  for (size_t at = 0; at < answers.size();) {
    size_t end = answers.find(';', at);
    if (end == std::string::npos) end = answers.size();
    const std::string item = answers.substr(at, end - at);
    // Moved on before the test below, so that skipped entries do not stall the loop.
    at = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos || item.substr(0, eq) != name) continue;
    // The added comma ends the last result like the others. For "x=21,0" the first call (n = 0)
    // gives 21, the second 0, and the third runs out of results and ends at the default 0.
    std::string results = item.substr(eq + 1) + ",";
    for (size_t p = 0, i = 0; (p = results.find(',')) != std::string::npos; ++i) {
      if (i == n) return static_cast<ULONG>(std::strtol(results.substr(0, p).c_str(), nullptr, 10));
      results.erase(0, p + 1);
    }
  }
  return 0;
}

// Resolved descriptors live in one block each; the map tells MAPIFreeBuffer whose it is.
std::map<void*, std::string>& Blocks() {
  static std::map<void*, std::string> blocks;
  return blocks;
}

// Puts the descriptor, the display name with its terminator and the unterminated identifier into
// one heap block, so a single HeapFree releases all. For "ab" the text "R:ab" takes 5 bytes and
// "EID-ab" 6, which is also ulEIDSize. The descriptor stands at the start, so the pointer the
// caller gets is the key in Blocks.
lpMapiRecipDesc NewResolved(const std::string& name) {
  const std::string display = "R:" + name, eid = "EID-" + name;
  auto* block = static_cast<char*>(HeapAlloc(
      GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(MapiRecipDesc) + display.size() + 1 + eid.size()));
  auto* desc = reinterpret_cast<lpMapiRecipDesc>(block);
  char* text = block + sizeof(MapiRecipDesc);
  CopyMemory(text, display.c_str(), display.size() + 1);
  CopyMemory(text + display.size() + 1, eid.data(), eid.size());
  desc->ulRecipClass = MAPI_TO;
  desc->lpszName = text;
  desc->lpszAddress = text;
  desc->ulEIDSize = static_cast<ULONG>(eid.size());
  desc->lpEntryID = text + display.size() + 1;
  Blocks()[block] = name;
  return desc;
}

void AddRecipients(Record& r, const MapiMessage& m) {
  // The count is logged as passed, even with a null array; the loop then adds no entries. Keys
  // start at 1, as in "recip1.name".
  r.Add("recips", m.nRecipCount);
  r.Add("recips.null", m.lpRecips ? 0 : 1);
  for (ULONG i = 0; i < m.nRecipCount && m.lpRecips; ++i) {
    const MapiRecipDesc& d = m.lpRecips[i];
    const std::string key = "recip" + std::to_string(i + 1);
    r.Add(key + ".reserved", d.ulReserved);
    r.Add(key + ".class", d.ulRecipClass);
    r.Add(key + ".name", Text(d.lpszName));
    r.Add(key + ".address", Text(d.lpszAddress));
    r.Add(key + ".eidsize", d.ulEIDSize);
    r.Add(key + ".eid",
          d.lpEntryID ? Hex(d.lpEntryID, d.ulEIDSize) : std::string(kwtest::mapi::kNull));
  }
}

void AddFiles(Record& r, const MapiMessage& m) {
  r.Add("files", m.nFileCount);
  r.Add("files.null", m.lpFiles ? 0 : 1);
  for (ULONG i = 0; i < m.nFileCount && m.lpFiles; ++i) {
    const MapiFileDesc& f = m.lpFiles[i];
    const std::string key = "file" + std::to_string(i + 1);
    r.Add(key + ".reserved", f.ulReserved);
    r.Add(key + ".flags", f.flFlags);
    // The field is unsigned; as a 32-bit long, 0xFFFFFFFF is written as -1.
    r.Add(key + ".position", std::to_string(static_cast<long>(f.nPosition)));
    r.Add(key + ".path", Text(f.lpszPathName));
    r.Add(key + ".name", Text(f.lpszFileName));
    r.Add(key + ".type", f.lpFileType ? "set" : kwtest::mapi::kNull);
    AddFileContent(r, key, f.lpszPathName);
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                 ULONG ulReserved) {
  Record r("MAPISendMail");
  r.Add("session", lhSession);
  r.Add("uiparam", ulUIParam);
  r.Add("flags", flFlags);
  r.Add("reserved", ulReserved);
  const ULONG result = EnvResult("KWL_MAPI_SEND");
  r.Add("result", result);
  // The result is already logged here, so a call without a message still leaves a full record of
  // its other arguments.
  if (!lpMessage) return result;
  const MapiMessage& m = *lpMessage;
  r.Add("msg.reserved", m.ulReserved);
  r.Add("subject", Text(m.lpszSubject));
  r.Add("note", Text(m.lpszNoteText));
  r.Add("msg.type", Text(m.lpszMessageType));
  r.Add("msg.date", Text(m.lpszDateReceived));
  r.Add("msg.conversation", Text(m.lpszConversationID));
  r.Add("msg.flags", m.flFlags);
  r.Add("msg.originator", m.lpOriginator ? "set" : kwtest::mapi::kNull);
  AddRecipients(r, m);
  AddFiles(r, m);
  return result;
}

__declspec(dllexport) ULONG WINAPI
    MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, LPSTR lpszName, FLAGS flFlags,
                    ULONG ulReserved, lpMapiRecipDesc* lppRecip) {
  Record r("MAPIResolveName");
  const std::string name = lpszName ? lpszName : "";
  r.Add("session", lhSession);
  r.Add("uiparam", ulUIParam);
  r.Add("name", Text(lpszName));
  r.Add("flags", flFlags);
  r.Add("reserved", ulReserved);
  // The counter starts at 0 for a new name and goes up after use, also when the answer is a
  // failure, so a retry gets the next result in the list.
  const ULONG result = ResolveResult(name, ResolveCounts()[name]++);
  r.Add("result", result);
  if (result == SUCCESS_SUCCESS && lppRecip) *lppRecip = NewResolved(name);
  return result;
}

__declspec(dllexport) ULONG WINAPI MAPIFreeBuffer(LPVOID pv) {
  Record r("MAPIFreeBuffer");
  auto it = Blocks().find(pv);
  r.Add("block", it == Blocks().end() ? std::string("unknown") : Escape(it->second));
  // Only blocks handed out by NewResolved are freed; for other pointers, null included, the call
  // is just logged as "unknown". The map entry goes too, so a second release of the same block is
  // logged that way.
  if (it != Blocks().end()) {
    Blocks().erase(it);
    HeapFree(GetProcessHeap(), 0, pv);
  }
  return SUCCESS_SUCCESS;
}

__declspec(dllexport) ULONG WINAPI
    MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
              ULONG ulReserved, LPLHANDLE lplhSession) {
  Record r("MAPILogon");
  r.Add("uiparam", ulUIParam);
  r.Add("profile", Text(lpszProfileName));
  r.Add("password", Text(lpszPassword));
  r.Add("flags", flFlags);
  r.Add("reserved", ulReserved);
  const ULONG result = EnvResult("KWL_MAPI_LOGON");
  r.Add("result", result);
  // A failed logon sets the session to 0 rather than leaving the caller's old value.
  if (lplhSession) *lplhSession = result == SUCCESS_SUCCESS ? kwtest::mapi::kSession : 0;
  return result;
}

__declspec(dllexport) ULONG WINAPI
    MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved) {
  Record r("MAPILogoff");
  r.Add("session", lhSession);
  r.Add("uiparam", ulUIParam);
  r.Add("flags", flFlags);
  r.Add("reserved", ulReserved);
  const ULONG result = EnvResult("KWL_MAPI_LOGOFF");
  r.Add("result", result);
  return result;
}

}  // extern "C"
