/*
 * Reads a loaded module's PE headers and export table straight from its mapped memory. NtHeaders
 * validates the headers first, and the readers return an empty result when it refuses them.
 * InImage then bounds the export tables by the image size before they are read. ReadModuleExports
 * returns a sorted list without duplicate addresses, which is what NearestExport needs for its
 * binary search.
 */
#include <windows.h>

#include "src/exceptions/ModuleImage.h"

#include <algorithm>
#include <cstring>

namespace kwlog {

namespace {

// The loader maps a module's headers in its first page; headers said to lie further on are
// not those of an image this process loaded.
constexpr LONG HeadersPage = 0x1000;

// The offset is checked before it is followed, so that the whole header structure lies in the
// first page. The Magic test admits only images of this build's own bitness, whose optional header
// has the layout used here.
const IMAGE_NT_HEADERS* NtHeaders(const unsigned char* Base) {
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
      dos->e_lfanew > HeadersPage - static_cast<LONG>(sizeof(IMAGE_NT_HEADERS)))
    return nullptr;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(Base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
    return nullptr;
  return nt;
}

DWORD CodeSectionAddress(const IMAGE_NT_HEADERS* Nt) {
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(Nt);
  // Six bytes include the terminating zero, so a longer name such as ".textbss" does not match.
  for (WORD i = 0; i < Nt->FileHeader.NumberOfSections; ++i, ++section)
    if (std::memcmp(section->Name, ".text", 6) == 0) return section->VirtualAddress;
  return Nt->OptionalHeader.BaseOfCode;
}

// A range of Count items of T at Rva, when it lies within an image of Size bytes.
template <class T>
const T* InImage(const unsigned char* Base, DWORD Size, DWORD Rva, DWORD Count) {
  // Dividing the remaining bytes avoids the overflow that Count * sizeof(T) could have. With Size
  // 0x3000, Rva 0x2FF8 and DWORD items, 8 / 4 = 2 items fit and a Count of 3 is refused.
  if (Rva == 0 || Rva > Size || (Size - Rva) / sizeof(T) < Count) return nullptr;
  return reinterpret_cast<const T*>(Base + Rva);
}

}  // namespace

TKwModuleImage ReadModuleImage(const void* Module) {
  auto base = static_cast<const unsigned char*>(Module);
  const IMAGE_NT_HEADERS* nt = base ? NtHeaders(base) : nullptr;
  if (!nt) return {};
  TKwModuleImage image;
  image.Handle = Module;
  image.Size = nt->OptionalHeader.SizeOfImage;
  image.TimeStamp = nt->FileHeader.TimeDateStamp;
  image.CheckSum = nt->OptionalHeader.CheckSum;
  // With a load address of 0x400000 and a code section at 0x1000 this gives 0x401000.
  image.CodeBase = reinterpret_cast<std::uintptr_t>(base) + CodeSectionAddress(nt);
  return image;
}

std::uintptr_t CodeBaseOfModule(const void* Module) {
  return ReadModuleImage(Module ? Module : GetModuleHandleW(nullptr)).CodeBase;
}

std::vector<TKwExport> ReadModuleExports(const void* Module) {
  auto base = static_cast<const unsigned char*>(Module);
  const IMAGE_NT_HEADERS* nt = base ? NtHeaders(base) : nullptr;
  // The header may declare fewer directories than the array has room for, so the export entry is
  // read only when it is counted.
  if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) return {};
  const DWORD size = nt->OptionalHeader.SizeOfImage;
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto exports = InImage<IMAGE_EXPORT_DIRECTORY>(base, size, directory.VirtualAddress, 1);
  if (!exports) return {};
  auto functions =
      InImage<DWORD>(base, size, exports->AddressOfFunctions, exports->NumberOfFunctions);
  auto names = InImage<DWORD>(base, size, exports->AddressOfNames, exports->NumberOfNames);
  auto ordinals = InImage<WORD>(base, size, exports->AddressOfNameOrdinals, exports->NumberOfNames);
  if (!functions || !names || !ordinals) return {};
  std::vector<TKwExport> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // Names and ordinals run in parallel: entry i of ordinals is the index into functions for name
    // i, counted from 0 without the directory's ordinal base.
    if (ordinals[i] >= exports->NumberOfFunctions) continue;
    const DWORD rva = functions[ordinals[i]];
    // An address inside the export directory is the text of a forwarder, not code.
    const bool forwarded =
        rva >= directory.VirtualAddress && rva - directory.VirtualAddress < directory.Size;
    if (forwarded || rva == 0 || rva >= size || names[i] == 0 || names[i] >= size) continue;
    const char* name = reinterpret_cast<const char*>(base + names[i]);
    // The length is limited to the rest of the image, in case the name has no terminating zero
    // before its end.
    found.push_back({rva, std::string(name, strnlen(name, size - names[i]))});
  }
  // Sorting by address puts equal addresses side by side, as std::unique needs.
  std::sort(found.begin(), found.end(), [](const TKwExport& a, const TKwExport& b) {
    return a.Rva != b.Rva ? a.Rva < b.Rva : a.Name < b.Name;
  });
  // Of several names for one address, the first in name order stands for it.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const TKwExport& a, const TKwExport& b) { return a.Rva == b.Rva; }),
              found.end());
  return found;
}

// Steps back one from the first export above Rva. With exports at 0x1000 and 0x1040, 0x1050 gives
// the second, 0x1000 the first and 0xFFF null. The distance has no limit, so the export found need
// not be the function that holds Rva.
const TKwExport* NearestExport(const std::vector<TKwExport>& Exports, std::uint32_t Rva) {
  auto above = std::upper_bound(Exports.begin(), Exports.end(), Rva,
                                [](std::uint32_t rva, const TKwExport& e) { return rva < e.Rva; });
  return above == Exports.begin() ? nullptr : &*(above - 1);
}

}  // namespace kwlog
