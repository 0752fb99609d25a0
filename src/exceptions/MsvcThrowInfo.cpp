#include "src/exceptions/MsvcThrowInfo.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace kwlog {

namespace {

// The runtime's magic numbers in the record's first parameter (one per revision).
constexpr std::uint64_t ThrowMagics[] = {0x19930520, 0x19930521, 0x19930522};

// Offsets into the records that the compiler lays out for a throw. ThrowInfo: attributes,
// unwind, forward compatibility, then the catchable type array. The array: a count, then one
// reference per type, the thrown type first. A catchable type: properties, then its type
// descriptor. A type descriptor: two pointers (vtable, spare), then its name.
constexpr std::uint64_t ThrowInfoTypes = 12;
constexpr std::uint64_t TypeArrayFirst = 4;
constexpr std::uint64_t CatchableDescriptor = 4;
constexpr std::size_t MaxNameLength = 1024;

class TThrowReader {
 public:
  TThrowReader(TThrowLayout Layout, std::uint64_t ImageBase, const TMemoryReader& Read)
      : FLayout(Layout), FImageBase(ImageBase), FRead(Read) {}

  // The reference stored at Address, resolved; 0 for a null one or unreadable memory.
  std::uint64_t Reference(std::uint64_t Address) const {
    std::int32_t value = 0;
    if (!FRead(Address, &value, sizeof value) || value == 0) return 0;
    const auto bits = static_cast<std::uint32_t>(value);
    return FLayout == TThrowLayout::X64 ? FImageBase + bits : bits;
  }

  std::optional<std::int32_t> Int(std::uint64_t Address) const {
    std::int32_t value = 0;
    if (!FRead(Address, &value, sizeof value)) return std::nullopt;
    return value;
  }

  std::uint64_t PointerSize() const { return FLayout == TThrowLayout::X64 ? 8 : 4; }

  // The NUL-terminated name at Address: printable ASCII starting with '.', as every type
  // descriptor's name does; nothing for anything else.
  std::optional<std::string> Name(std::uint64_t Address) const {
    std::string name;
    for (char c; name.size() < MaxNameLength; name += c) {
      if (!FRead(Address + name.size(), &c, 1)) return std::nullopt;
      if (c == '\0') break;
      if (c < '!' || c > '~') return std::nullopt;
    }
    if (name.size() < 2 || name.size() == MaxNameLength || name[0] != '.') return std::nullopt;
    return name;
  }

 private:
  TThrowLayout FLayout;
  std::uint64_t FImageBase;
  const TMemoryReader& FRead;
};

std::optional<std::string> ThrownTypeName(const TThrowReader& Reader, std::uint64_t ThrowInfo) {
  const std::uint64_t types = Reader.Reference(ThrowInfo + ThrowInfoTypes);
  if (!types) return std::nullopt;
  const std::optional<std::int32_t> count = Reader.Int(types);
  if (!count || *count < 1) return std::nullopt;
  const std::uint64_t catchable = Reader.Reference(types + TypeArrayFirst);
  if (!catchable) return std::nullopt;
  const std::uint64_t descriptor = Reader.Reference(catchable + CatchableDescriptor);
  if (!descriptor) return std::nullopt;
  return Reader.Name(descriptor + 2 * Reader.PointerSize());
}

bool IsIdentifier(std::string_view Part) {
  auto letter = [](char c) { return c == '_' || c == '$' || std::isalpha((unsigned char)c); };
  return !Part.empty() && letter(Part[0]) && std::all_of(Part.begin(), Part.end(), [&](char c) {
    return letter(c) || std::isdigit((unsigned char)c);
  });
}

// "name@scope@@" (innermost first) as "scope::name"; consumes it from Text.
std::optional<std::string> QualifiedName(std::string_view& Text) {
  std::vector<std::string_view> parts;
  while (!Text.starts_with('@')) {
    const std::size_t at = Text.find('@');
    if (at == std::string_view::npos || !IsIdentifier(Text.substr(0, at))) return std::nullopt;
    parts.push_back(Text.substr(0, at));
    Text.remove_prefix(at + 1);
  }
  Text.remove_prefix(1);
  if (parts.empty()) return std::nullopt;
  std::string name;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    name.append(name.empty() ? "" : "::").append(*part);
  return name;
}

struct TCode {
  std::string_view Code;
  std::string_view Name;
};

constexpr TCode ClassKinds[] = {
    {"V", "class "}, {"U", "struct "}, {"T", "union "}, {"W4", "enum "}};

constexpr TCode Fundamentals[] = {
    {"C", "signed char"},  {"D", "char"},           {"E", "unsigned char"},
    {"F", "short"},        {"G", "unsigned short"}, {"H", "int"},
    {"I", "unsigned int"}, {"J", "long"},           {"K", "unsigned long"},
    {"M", "float"},        {"N", "double"},         {"O", "long double"},
    {"X", "void"},         {"_J", "__int64"},       {"_K", "unsigned __int64"},
    {"_N", "bool"},        {"_W", "wchar_t"},
};

constexpr TCode Qualifiers[] = {
    {"A", ""}, {"B", " const"}, {"C", " volatile"}, {"D", " const volatile"}};

template <std::size_t N>
const TCode* TakeCode(std::string_view& Text, const TCode (&Codes)[N]) {
  for (const TCode& code : Codes)
    if (Text.starts_with(code.Code)) {
      Text.remove_prefix(code.Code.size());
      return &code;
    }
  return nullptr;
}

// One type at the start of Text, consumed: a named class, struct, union or enum, a
// fundamental type, or a pointer (64-bit ones marked 'E') to any of these.
std::optional<std::string> TypeAt(std::string_view& Text) {
  if (const TCode* kind = TakeCode(Text, ClassKinds)) {
    std::optional<std::string> name = QualifiedName(Text);
    if (!name) return std::nullopt;
    return std::string(kind->Name) + *name;
  }
  if (const TCode* fundamental = TakeCode(Text, Fundamentals))
    return std::string(fundamental->Name);
  if (!Text.starts_with('P')) return std::nullopt;
  Text.remove_prefix(1);
  if (Text.starts_with('E')) Text.remove_prefix(1);
  const TCode* qualifier = TakeCode(Text, Qualifiers);
  if (!qualifier) return std::nullopt;
  std::optional<std::string> target = TypeAt(Text);
  if (!target) return std::nullopt;
  return *target + std::string(qualifier->Name) + " *";
}

}  // namespace

std::optional<TMsvcThrow> DecodeMsvcThrow(std::uint32_t Code, std::span<const std::uint64_t> Params,
                                          TThrowLayout Layout, const TMemoryReader& Read) {
  const std::size_t needed = Layout == TThrowLayout::X64 ? 4 : 3;
  if (Code != MsvcCppExceptionCode || Params.size() < needed) return std::nullopt;
  if (std::find(std::begin(ThrowMagics), std::end(ThrowMagics), Params[0]) == std::end(ThrowMagics))
    return std::nullopt;
  const std::uint64_t throwInfo = Params[2];
  const std::uint64_t imageBase = Layout == TThrowLayout::X64 ? Params[3] : 0;
  if (!throwInfo || (Layout == TThrowLayout::X64 && !imageBase)) return std::nullopt;
  std::optional<std::string> name =
      ThrownTypeName(TThrowReader(Layout, imageBase, Read), throwInfo);
  if (!name) return std::nullopt;
  return TMsvcThrow{Params[1], *name, UndecorateTypeName(*name)};
}

std::string UndecorateTypeName(std::string_view Decorated) {
  std::string_view text = Decorated;
  if (!text.starts_with('.')) return std::string(Decorated);
  text.remove_prefix(1);
  // Class types are named as their descriptors' "?A" form; other types by their code alone.
  if (text.starts_with("?A")) text.remove_prefix(2);
  std::optional<std::string> type = TypeAt(text);
  return type && text.empty() ? *type : std::string(Decorated);
}

}  // namespace kwlog
