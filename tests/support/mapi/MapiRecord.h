// What the recording Simple MAPI provider writes and how a test reads it back: one
// "key=value" line per item, calls started by a "call=" line, texts escaped (\\, \r, \n).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kwtest::mapi {

/// Stands for a null pointer where a text was expected.
inline constexpr const char* kNull = "<null>";
/// Session handle the provider hands out on a successful logon.
inline constexpr unsigned long kSession = 0x4B574C;

std::string Escape(const std::string& text);
std::string Unescape(const std::string& text);

/// One recorded call: its name under "call" and every item it recorded.
struct Call {
  std::map<std::string, std::string> items;
  const std::string& Name() const { return items.at("call"); }
  /// The item, "" when it was not recorded.
  std::string operator[](const std::string& key) const;
};

/// Every call recorded in the file, in order (none when the file is missing).
std::vector<Call> ReadCalls(const std::wstring& path);
/// The recorded calls with that name.
std::vector<Call> CallsNamed(const std::vector<Call>& calls, const std::string& name);

/// Makes the provider DLL the default mail client of this process's registry view
/// (HKLM\Software\Clients\Mail, as simple and as extended provider, so that Wine's
/// mapi32 forwards MAPIFreeBuffer too) until the object goes, then restores what was there.
class ProviderRegistration {
 public:
  explicit ProviderRegistration(const std::wstring& dllPath);
  ~ProviderRegistration();
  ProviderRegistration(const ProviderRegistration&) = delete;
  ProviderRegistration& operator=(const ProviderRegistration&) = delete;

 private:
  std::wstring FOldDefault;
  bool FHadDefault = false;
};

/// One test's recording: a fresh record file named to the provider through KWL_MAPI_LOG,
/// and every answer set back to success.
class Recording {
 public:
  explicit Recording(const std::wstring& tag);
  const std::wstring& Path() const { return FPath; }
  std::vector<Call> Calls() const { return ReadCalls(FPath); }
  std::vector<Call> Sends() const { return CallsNamed(Calls(), "MAPISendMail"); }
  /// Starts the record afresh (between the cases of one test).
  void Clear() const;

 private:
  std::wstring FPath;
};

/// The provider DLL built with the tests (KW_MAPI_PROVIDER, a Unix path) as a Windows path.
std::wstring ProviderPath();

}  // namespace kwtest::mapi
