#include "platform/classes/ClassRegistry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace kwlog::vcl {

namespace {

// A package loaded twice in two editions registers the same classes twice, from two modules
// whose type information compares equal (by mangled name). Each registration keeps its own
// record, so that unloading one module takes away only what it brought.
struct TRegistry {
  /// Owns every class record: mangled type name to the records registered for it, in
  /// registration order. The key is a copy: a module's own name text goes with the module.
  std::map<std::string, std::vector<std::unique_ptr<TClassInfo>>, std::less<>> ByType;
  /// Upper-cased name to its records, the one registered last at the back (FindClass).
  std::map<String, std::vector<const TClassInfo*>> ByName;
  /// Pages in order of first registration; a page may hold records of one name from
  /// several modules, of which the palette shows the last.
  std::vector<std::pair<String, std::vector<const TClassInfo*>>> Pages;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// Makes Info the newest record of its name.
void AddName(TRegistry& r, const TClassInfo* Info) {
  std::vector<const TClassInfo*>& records = r.ByName[UpperCase(Info->Name())];
  std::erase(records, Info);
  records.push_back(Info);
}

template <class Map, class Key, class Value>
void EraseFrom(Map& AMap, const Key& AKey, const Value& AValue) {
  auto it = AMap.find(AKey);
  if (it == AMap.end()) return;
  std::erase(it->second, AValue);
  if (it->second.empty()) AMap.erase(it);
}

}  // namespace

namespace detail {

const TClassInfo* AddClassInfo(std::unique_ptr<TClassInfo> Info) {
  TRegistry& r = Registry();
  const TClassInfo* info = Info.get();
  AddName(r, info);
  r.ByType[info->Type().name()].push_back(std::move(Info));
  return info;
}

void RemoveClassInfo(const TClassInfo* Info) {
  TRegistry& r = Registry();
  EraseFrom(r.ByName, UpperCase(Info->Name()), Info);
  for (auto& page : r.Pages) std::erase(page.second, Info);
  std::erase_if(r.Pages, [](const auto& page) { return page.second.empty(); });
  // Records of other modules may have resolved their base class to this one.
  for (auto& [name, records] : r.ByType)
    for (auto& record : records)
      if (record.get() != Info && record->InheritsFrom(Info)) record->ForgetResolved();
  auto byType = r.ByType.find(Info->Type().name());
  if (byType == r.ByType.end()) return;
  std::erase_if(byType->second, [Info](const auto& record) { return record.get() == Info; });
  if (byType->second.empty()) r.ByType.erase(byType);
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
  auto& byType = Registry().ByType;
  auto it = byType.find(std::string_view(AType.name()));
  if (it == byType.end()) return nullptr;
  // The record of the module that asks (its own type information, the same name text)
  // describes its own layout; another module's record of that type is only a fallback.
  for (const auto& record : it->second)
    if (record->Type().name() == AType.name()) return record.get();
  return it->second.back().get();
}

const TClassInfo* GetClassInfo(const TObject* Instance) {
  return Instance ? GetClassInfo(typeid(*Instance)) : nullptr;
}

void RegisterClass(const TClassInfo* AClass) { AddName(Registry(), AClass); }

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
  for (const TClassInfo* c : Classes) RegisterClass(c);
}

const TClassInfo* GetClass(const String& ClassName) {
  auto& byName = Registry().ByName;
  auto it = byName.find(UpperCase(ClassName));
  return it == byName.end() ? nullptr : it->second.back();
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
  std::vector<const TClassInfo*> result;
  for (auto& [name, classes] : Registry().Pages) {
    if (name != Page) continue;
    // Each name keeps the place of its first registration and shows its newest record.
    for (const TClassInfo* c : classes) {
      auto same = std::find_if(result.begin(), result.end(),
                               [c](const TClassInfo* r) { return SameText(r->Name(), c->Name()); });
      if (same == result.end())
        result.push_back(c);
      else
        *same = c;
    }
  }
  return result;
}

std::vector<String> GetPalettePages() {
  std::vector<String> names;
  for (auto& page : Registry().Pages) names.push_back(page.first);
  return names;
}

}  // namespace kwlog::vcl
