#include "platform/classes/ClassRegistry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace kwlog::vcl {

namespace {

struct TRegistry {
  /// Owns every class information record, keyed by C++ type.
  std::unordered_map<std::type_index, std::unique_ptr<TClassInfo>> ByType;
  /// Upper-cased name to class, for FindClass.
  std::map<String, const TClassInfo*> ByName;
  std::vector<std::pair<String, std::vector<const TClassInfo*>>> Pages;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

namespace detail {

const TClassInfo* AddClassInfo(std::unique_ptr<TClassInfo> Info) {
  TRegistry& r = Registry();
  const TClassInfo* info = Info.get();
  r.ByName[UpperCase(info->Name())] = info;
  r.ByType[info->Type()] = std::move(Info);
  return info;
}

void RemoveClassInfo(const TClassInfo* Info) {
  TRegistry& r = Registry();
  auto byName = r.ByName.find(UpperCase(Info->Name()));
  if (byName != r.ByName.end() && byName->second == Info) r.ByName.erase(byName);
  for (auto& page : r.Pages) std::erase(page.second, Info);
  std::erase_if(r.Pages, [](const auto& page) { return page.second.empty(); });
  auto byType = r.ByType.find(Info->Type());
  if (byType != r.ByType.end() && byType->second.get() == Info) r.ByType.erase(byType);
}

void RaiseClassNotFound(const String& AName) {
  throw EClassNotFound(L"Class " + AName + L" not found");
}

String UnqualifiedName(const char* AName) {
  std::string_view s(AName);
  std::size_t colon = s.rfind(':');
  if (colon != std::string_view::npos) s.remove_prefix(colon + 1);
  return String(s.begin(), s.end());
}

String TypeName(std::type_index AType) {
  int status = 0;
  char* name = abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status);
  String result = UnqualifiedName(status == 0 && name ? name : AType.name());
  std::free(name);
  return result;
}

}  // namespace detail

const TClassInfo* GetClassInfo(std::type_index AType) {
  TRegistry& r = Registry();
  auto it = r.ByType.find(AType);
  return it == r.ByType.end() ? nullptr : it->second.get();
}

const TClassInfo* GetClassInfo(const TObject* Instance) {
  return Instance ? GetClassInfo(typeid(*Instance)) : nullptr;
}

void RegisterClass(const TClassInfo* AClass) {
  Registry().ByName[UpperCase(AClass->Name())] = AClass;
}

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
  for (const TClassInfo* c : Classes) RegisterClass(c);
}

const TClassInfo* GetClass(const String& ClassName) {
  auto& byName = Registry().ByName;
  auto it = byName.find(UpperCase(ClassName));
  return it == byName.end() ? nullptr : it->second;
}

const TClassInfo* FindClass(const String& ClassName) {
  const TClassInfo* c = GetClass(ClassName);
  if (!c) detail::RaiseClassNotFound(ClassName);
  return c;
}

TComponent* CreateComponent(const String& ClassName, TComponent* AOwner) {
  return FindClass(ClassName)->Create(AOwner);
}

void RegisterComponents(const String& Page, std::initializer_list<const TClassInfo*> Classes) {
  auto& pages = Registry().Pages;
  auto it = std::find_if(pages.begin(), pages.end(), [&](auto& p) { return p.first == Page; });
  if (it == pages.end()) it = pages.insert(pages.end(), {Page, {}});
  for (const TClassInfo* c : Classes) {
    RegisterClass(c);
    if (std::find(it->second.begin(), it->second.end(), c) == it->second.end())
      it->second.push_back(c);
  }
}

std::vector<const TClassInfo*> GetPaletteClasses(const String& Page) {
  for (auto& [name, classes] : Registry().Pages)
    if (name == Page) return classes;
  return {};
}

std::vector<String> GetPalettePages() {
  std::vector<String> names;
  for (auto& page : Registry().Pages) names.push_back(page.first);
  return names;
}

}  // namespace kwlog::vcl
