// Message files: registry value, expansion, loading as data and FormatMessageW.
#include "src/eventlog/EventMessage.h"

#include <windows.h>

#include "platform/classes/Registry.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Modules.h"

namespace kwlog::eventlog {

namespace {

// FormatMessageW knows the inserts %1 to %99.
constexpr std::size_t kMaxInserts = 99;

// "%1" ... "%99": what an insert the record does not carry is replaced with, so that it
// stays as written and FormatMessageW never reads past the strings given.
const std::vector<vcl::String>& UnfilledInserts() {
  // Static because InsertArguments hands out pointers into these strings; index 0 holds "%1".
  static const std::vector<vcl::String> texts = [] {
    std::vector<vcl::String> t;
    for (std::size_t i = 1; i <= kMaxInserts; ++i) t.push_back(L"%" + std::to_wstring(i));
    return t;
  }();
  return texts;
}

// The result borrows its pointers, so Strings must outlive it. With two strings, a and b, the
// array has 99 entries: a, b, then "%3" to "%99"; more than 99 strings make it longer.
std::vector<DWORD_PTR> InsertArguments(const std::vector<vcl::String>& Strings) {
  std::vector<DWORD_PTR> args(std::max(Strings.size(), kMaxInserts));
  for (std::size_t i = 0; i < args.size(); ++i)
    args[i] = reinterpret_cast<DWORD_PTR>(i < Strings.size() ? Strings[i].c_str()
                                                             : UnfilledInserts()[i].c_str());
  return args;
}

vcl::String FormatFromModule(HMODULE Module, std::uint32_t EventID,
                             const std::vector<DWORD_PTR>& Args) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores the address of its own buffer in the variable, hence
  // the cast and the LocalFree below. A length of 0, as for a message the module lacks, gives an
  // empty text, which tells FormatEventMessage to try the next file.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      Module, EventID, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(Args.data())));
  vcl::String text = (length > 0 && buffer) ? vcl::String(buffer, length) : vcl::String();
  if (buffer) LocalFree(buffer);
  return text;
}

}  // namespace

vcl::String ReadEventMessageFiles(const vcl::String& Log, const vcl::String& Source) {
  vcl::TOwned<vcl::TRegistry> registry(new vcl::TRegistry(vcl::RegReadAccess));
  registry->SetRootKey(vcl::RegLocalMachine());
  if (!registry->OpenKeyReadOnly(
          vcl::Format(L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\%s\\%s", {Log, Source})))
    return {};
  // A failed read ends like a missing key, with an empty value instead of an exception.
  try {
    return registry->ReadString(L"EventMessageFile");
  } catch (const vcl::ERegistryException&) {
    return {};
  }
}

std::vector<vcl::String> SplitMessageFiles(const vcl::String& Value) {
  std::vector<vcl::String> files;
  std::size_t start = 0;
  // For "a.dll;;b.dll" start goes 0, 6, 7 and then 13, past the size of 12; the empty piece at 6
  // is dropped.
  while (start <= Value.size()) {
    std::size_t end = Value.find(L';', start);
    if (end == vcl::String::npos) end = Value.size();
    if (end > start) files.push_back(Value.substr(start, end - start));
    start = end + 1;
  }
  return files;
}

vcl::String ExpandMessageFileName(const vcl::String& Name) {
  vcl::String expanded(MAX_PATH, L'\0');
  for (;;) {
    // The count returned includes the terminating null, and when the buffer is too small it is the
    // size required. If 300 are needed, the first try with MAX_PATH fails, the second fits and the
    // text is cut to 299 characters.
    const DWORD needed = ExpandEnvironmentStringsW(Name.c_str(), expanded.data(),
                                                   static_cast<DWORD>(expanded.size()));
    if (needed == 0) return {};
    if (needed <= expanded.size()) {
      expanded.resize(needed - 1);
      return expanded;
    }
    expanded.assign(needed, L'\0');
  }
}

// Removes one break at most, and tests CR LF first because the LF branch alone would leave the CR
// behind.
vcl::String CutTrailingLineBreak(vcl::String Text) {
  if (Text.ends_with(L"\r\n"))
    Text.resize(Text.size() - 2);
  else if (Text.ends_with(L'\n'))
    Text.pop_back();
  return Text;
}

vcl::String FormatEventMessage(const std::vector<vcl::String>& Files, std::uint32_t EventID,
                               const std::vector<vcl::String>& Strings) {
  const std::vector<DWORD_PTR> args = InsertArguments(Strings);
  for (const vcl::String& file : Files) {
    const vcl::String path = ExpandMessageFileName(file);
    if (path.empty()) continue;
    // The module lives for one round of the loop, so the text must be copied out before the next
    // file is tried.
    const vcl::TModule module(path, vcl::TModule::TLoad::DataFile);
    if (!module.Loaded()) continue;
    vcl::String text = FormatFromModule(static_cast<HMODULE>(module.Handle()), EventID, args);
    // Tested before the cut: a message that is only a line break still ends the search, with an
    // empty result.
    if (!text.empty()) return CutTrailingLineBreak(std::move(text));
  }
  return {};
}

}  // namespace kwlog::eventlog
