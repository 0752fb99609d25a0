#include <windows.h>

#include "src/exceptions/KwMapFile.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog {

namespace {

using std::wstring_view;

constexpr wstring_view kSegmentsMarker = L"Detailed map of segments";
constexpr wstring_view kByNameHeaders[] = {L"Address         Publics by Name",
                                           L"Address             Publics by Name",
                                           L"Address Publics by Name"};
constexpr wstring_view kByValueHeaders[] = {L"Address         Publics by Value",
                                            L"Address             Publics by Value",
                                            L"Address Publics by Value"};
constexpr wstring_view kLineBlockMarker = L"Line numbers for";

bool Contains(wstring_view line, wstring_view marker) {
  return line.find(marker) != wstring_view::npos;
}

// Position of the earliest occurrence of any of the markers in text, or npos. The text is
// scanned once, for the markers' common prefix.
size_t FindFirstOf(wstring_view text, std::span<const wstring_view> markers) {
  wstring_view prefix = markers.front();
  for (wstring_view marker : markers)
    prefix = prefix.substr(
        0, std::mismatch(prefix.begin(), prefix.end(), marker.begin(), marker.end()).first -
               prefix.begin());
  for (size_t p = text.find(prefix); p != wstring_view::npos; p = text.find(prefix, p + 1))
    for (wstring_view marker : markers)
      if (text.substr(p).starts_with(marker)) return p;
  return wstring_view::npos;
}

// Characters at positions first..last (counted from 1), fewer when the line ends earlier.
wstring_view Field(wstring_view line, size_t first, size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Every character must be a hexadecimal digit; fields are at most 8 digits wide.
bool ReadHex(wstring_view field, std::uint32_t& value) {
  if (field.empty()) return false;
  std::uint32_t v = 0;
  for (wchar_t c : field) {
    std::uint32_t digit;
    if (c >= L'0' && c <= L'9')
      digit = static_cast<std::uint32_t>(c - L'0');
    else if (c >= L'A' && c <= L'F')
      digit = static_cast<std::uint32_t>(c - L'A' + 10);
    else if (c >= L'a' && c <= L'f')
      digit = static_cast<std::uint32_t>(c - L'a' + 10);
    else
      return false;
    v = v * 16 + digit;
  }
  value = v;
  return true;
}

// Trimmed, optional sign, decimal digits, within the signed 32-bit range.
bool ReadDecimal(wstring_view field, std::int32_t& value) {
  vcl::String text = vcl::Trim(field);
  wstring_view s = text;
  bool negative = !s.empty() && s[0] == L'-';
  if (!s.empty() && (s[0] == L'-' || s[0] == L'+')) s.remove_prefix(1);
  if (s.empty()) return false;
  std::int64_t v = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + (c - L'0');
    if (v > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// The unit between "M=" and "ACBP=", without the character right before "ACBP=".
bool UnitNameOf(wstring_view line, vcl::String& name) {
  size_t m = line.find(L"M="), a = line.find(L"ACBP=");
  if (m == wstring_view::npos || a == wstring_view::npos) return false;
  size_t from = m + 2, to = a > 0 ? a - 1 : 0;
  name = from < to ? vcl::Trim(line.substr(from, to - from)) : vcl::String();
  return true;
}

bool ReadSegmentStart(wstring_view line, std::uint32_t& start) {
  std::uint32_t length;
  return ReadHex(Field(line, 7, 14), start) && ReadHex(Field(line, 16, 23), length);
}

vcl::String SymbolNameOf(wstring_view line) { return vcl::Trim(Field(line, 22, line.size())); }

}  // namespace

/// A table of raw map lines: a range of the lines of the decoded map text, which the reader
/// holds whole. The lines follow each other in that text, so a search for markers, which hold
/// no line break, runs over the table's text at once and finds them only inside lines.
class TMapLines {
 public:
  TMapLines() = default;
  explicit TMapLines(std::span<const wstring_view> Lines) : FLines(Lines) {}

  int Count() const { return static_cast<int>(FLines.size()); }
  wstring_view Line(int Index) const { return FLines[static_cast<size_t>(Index)]; }
  /// Lines [From, To).
  TMapLines Range(int From, int To) const {
    return TMapLines(FLines.subspan(static_cast<size_t>(From), static_cast<size_t>(To - From)));
  }

  /// Index of the first line at or after From that contains any of Markers, or Count().
  int FindLine(int From, std::span<const wstring_view> Markers) const {
    if (From >= Count()) return Count();
    const wchar_t* first = Line(From).data();
    const wchar_t* last = FLines.back().data() + FLines.back().size();
    size_t found = FindFirstOf(wstring_view(first, static_cast<size_t>(last - first)), Markers);
    if (found == wstring_view::npos) return Count();
    auto after =
        std::upper_bound(FLines.begin() + From, FLines.end(), first + found,
                         [](const wchar_t* p, wstring_view line) { return p < line.data(); });
    return static_cast<int>(after - FLines.begin()) - 1;
  }
  int FindLine(int From, const wstring_view& Marker) const { return FindLine(From, {&Marker, 1}); }

 private:
  std::span<const wstring_view> FLines;
};

TKwMapFile::TKwMapFile()
    : FSegmentData(std::make_unique<TMapLines>()),
      FAdressData(std::make_unique<TMapLines>()),
      FLineData(std::make_unique<TMapLines>()) {}

TKwMapFile::~TKwMapFile() = default;

void TKwMapFile::SetMapFileName(const vcl::String& Value) {
  if (Value == FMapFileName) return;
  FMapFileName = Value;
  MapFileIsLoaded = false;
}

void TKwMapFile::LoadMapFile() {
  *FSegmentData = *FAdressData = *FLineData = TMapLines();
  std::vector<wstring_view>().swap(FMapLines);
  vcl::String().swap(FMapText);
  if (!FMapFileName.empty() && vcl::FileExists(FMapFileName)) {
    vcl::TTextEncoding encoding;
    FMapText = vcl::LoadTextFile(FMapFileName, encoding);
    FMapLines = vcl::SplitTextLines(FMapText);
    SplitTables(TMapLines(FMapLines));
  }
  MapFileIsLoaded = true;
}

void TKwMapFile::SplitTables(const TMapLines& Lines) {
  const int n = Lines.Count();
  const int segmentsFrom = std::min(Lines.FindLine(0, kSegmentsMarker) + 2, n);
  const int segmentsTo = Lines.FindLine(segmentsFrom, kByNameHeaders);
  const int publicsFrom = std::min(Lines.FindLine(segmentsTo, kByValueHeaders) + 3, n);
  const int linesFrom = Lines.FindLine(publicsFrom, kLineBlockMarker);
  *FSegmentData = Lines.Range(segmentsFrom, segmentsTo);
  *FAdressData = Lines.Range(publicsFrom, linesFrom);
  *FLineData = Lines.Range(linesFrom, n);
}

void TKwMapFile::ResetResults() {
  FExceptAddress = 0;
  FExceptLineNumber = 0;
  FExceptMethodName.clear();
  FExceptUnitName.clear();
  FExceptionAnalyzed = false;
}

void TKwMapFile::LoadExceptionData(const void* Address) {
  ResetResults();
  if (!MapFileIsLoaded) LoadMapFile();
  if (!Address) Address = vcl::ExceptAddr();
  if (!Address) return;
  FExceptAddress =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Address) - FMapFileBase);
  FindUnit();
  FindMethod();
  if (!FExceptUnitName.empty()) FindLineNumber();
  FExceptionAnalyzed = true;
}

void TKwMapFile::FindUnit() {
  const int n = FSegmentData->Count();
  for (int i = 0; i < n; ++i) {
    const wstring_view line = FSegmentData->Line(i);
    std::uint32_t start;
    if (line.empty() || !ReadSegmentStart(line, start)) continue;
    if (start > FExceptAddress) break;
    vcl::String name;
    if (UnitNameOf(line, name)) FExceptUnitName = name;
  }
}

// The symbol at the address, else the line before the first symbol above it; a first line
// above the address has no line before it and is passed over.
void TKwMapFile::FindMethod() {
  const int n = FAdressData->Count();
  for (int i = 0; i < n; ++i) {
    const wstring_view line = FAdressData->Line(i);
    std::uint32_t address;
    if (line.empty() || !ReadHex(Field(line, 7, 14), address)) continue;
    if (address < FExceptAddress) continue;
    if (address == FExceptAddress) {
      FExceptMethodName = SymbolNameOf(line);
      return;
    }
    if (i == 0) continue;
    FExceptMethodName = SymbolNameOf(FAdressData->Line(i - 1));
    return;
  }
}

// Walks the unit's block up to the next block header, keeping the last line number whose
// address is not above the analysed one; the walk does not stop when it passes that address.
void TKwMapFile::FindLineNumber() {
  const int n = FLineData->Count();
  const wstring_view unit = FExceptUnitName;
  int i = FLineData->FindLine(0, unit);
  if (i == n) return;
  std::int32_t number = 0;
  std::uint32_t address = 0;
  for (i += 2; i < n; ++i) {
    const wstring_view line = FLineData->Line(i);
    if (Contains(line, kLineBlockMarker)) break;
    for (size_t k = 0; k < 4; ++k) {
      if (!ReadHex(Field(line, 20 * k + 13, 20 * k + 20), address)) break;
      if (FExceptAddress < address) break;
      if (!ReadDecimal(Field(line, 20 * k + 1, 20 * k + 6), number)) break;
      if (address == FExceptAddress) break;
    }
  }
  if (FExceptAddress <= address) FExceptLineNumber = number;
}

void TKwMapFile::LoadUnitNames(vcl::TStrings* List) {
  if (!List) return;
  List->Clear();
  if (!MapFileIsLoaded) LoadMapFile();
  const int n = FSegmentData->Count();
  for (int i = 0; i < n; ++i) {
    const wstring_view line = FSegmentData->Line(i);
    vcl::String name;
    if (!line.empty() && UnitNameOf(line, name)) List->Add(name);
  }
}

std::uintptr_t CodeBaseOfModule(const void* Module) {
  auto base = static_cast<const unsigned char*>(Module ? Module : GetModuleHandleW(nullptr));
  if (!base) return 0;
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
    if (std::memcmp(section->Name, ".text", 6) == 0)
      return reinterpret_cast<std::uintptr_t>(base) + section->VirtualAddress;
  return reinterpret_cast<std::uintptr_t>(base) + nt->OptionalHeader.BaseOfCode;
}

}  // namespace kwlog
