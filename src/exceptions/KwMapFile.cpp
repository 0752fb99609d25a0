#include <windows.h>

#include "src/exceptions/KwMapFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Exceptions.h"

namespace kwlog {

namespace {

// The markers the reader looks for, as text of either character type.
template <class Char>
struct TMarkers {
  using TText = std::basic_string<Char>;
  static TText Of(std::string_view ascii) { return TText(ascii.begin(), ascii.end()); }

  TText Segments = Of("Detailed map of segments");
  TText ByName[3] = {Of("Address         Publics by Name"),
                     Of("Address             Publics by Name"), Of("Address Publics by Name")};
  TText ByValue[3] = {Of("Address         Publics by Value"),
                      Of("Address             Publics by Value"), Of("Address Publics by Value")};
  TText LineBlock = Of("Line numbers for");
  TText UnitStart = Of("M=");
  TText UnitEnd = Of("ACBP=");

  static const TMarkers& Get() {
    static const TMarkers markers;
    return markers;
  }
};

vcl::String Decode(std::wstring_view text) { return vcl::String(text); }

// Bytes are read as they are only where the code page allows searching them as bytes.
vcl::String Decode(std::string_view bytes) { return vcl::DecodeAnsiBytes(bytes); }

template <class Char>
std::basic_string_view<Char> TrimView(std::basic_string_view<Char> s) {
  auto blank = [](Char c) { return static_cast<std::make_unsigned_t<Char>>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <class Char>
bool Contains(std::basic_string_view<Char> line, const std::basic_string<Char>& marker) {
  return line.find(marker) != std::basic_string_view<Char>::npos;
}

// Position of the earliest occurrence of any of the markers in text, or npos. The text is
// scanned once, for the markers' common prefix.
template <class Char>
size_t FindFirstOf(std::basic_string_view<Char> text,
                   std::span<const std::basic_string<Char>> markers) {
  std::basic_string_view<Char> prefix = markers.front();
  for (std::basic_string_view<Char> marker : markers)
    prefix = prefix.substr(
        0, std::mismatch(prefix.begin(), prefix.end(), marker.begin(), marker.end()).first -
               prefix.begin());
  for (size_t p = text.find(prefix); p != text.npos; p = text.find(prefix, p + 1))
    for (std::basic_string_view<Char> marker : markers)
      if (text.substr(p).starts_with(marker)) return p;
  return text.npos;
}

// Characters at positions first..last (counted from 1), fewer when the line ends earlier.
template <class Char>
std::basic_string_view<Char> Field(std::basic_string_view<Char> line, size_t first, size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Every character must be a hexadecimal digit; fields are at most 8 digits wide.
template <class Char>
bool ReadHex(std::basic_string_view<Char> field, std::uint32_t& value) {
  if (field.empty()) return false;
  std::uint32_t v = 0;
  for (Char c : field) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else
      return false;
    v = v * 16 + digit;
  }
  value = v;
  return true;
}

// Trimmed, optional sign, decimal digits, within the signed 32-bit range.
template <class Char>
bool ReadDecimal(std::basic_string_view<Char> field, std::int32_t& value) {
  std::basic_string_view<Char> s = TrimView(field);
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  std::int64_t v = 0;
  for (Char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// The unit between "M=" and "ACBP=", without the character right before "ACBP=".
template <class Char>
bool UnitNameOf(std::basic_string_view<Char> line, std::basic_string_view<Char>& name) {
  const TMarkers<Char>& markers = TMarkers<Char>::Get();
  size_t m = line.find(markers.UnitStart), a = line.find(markers.UnitEnd);
  if (m == line.npos || a == line.npos) return false;
  size_t from = m + 2, to = a > 0 ? a - 1 : 0;
  name = from < to ? TrimView(line.substr(from, to - from)) : std::basic_string_view<Char>();
  return true;
}

template <class Char>
bool ReadSegmentStart(std::basic_string_view<Char> line, std::uint32_t& start) {
  std::uint32_t length;
  return ReadHex(Field(line, 7, 14), start) && ReadHex(Field(line, 16, 23), length);
}

template <class Char>
vcl::String SymbolNameOf(std::basic_string_view<Char> line) {
  return Decode(TrimView(Field(line, 22, line.size())));
}

// A table of raw map lines: a range of the lines of the map text, which the reader holds
// whole. The lines follow each other in that text, so a search for markers, which hold no
// line break, runs over the table's text at once and finds them only inside lines.
template <class Char>
class TMapLines {
 public:
  using TView = std::basic_string_view<Char>;

  TMapLines() = default;
  explicit TMapLines(std::span<const TView> Lines) : FLines(Lines) {}

  int Count() const { return static_cast<int>(FLines.size()); }
  TView Line(int Index) const { return FLines[static_cast<size_t>(Index)]; }
  /// Lines [From, To).
  TMapLines Range(int From, int To) const {
    return TMapLines(FLines.subspan(static_cast<size_t>(From), static_cast<size_t>(To - From)));
  }

  /// Index of the first line at or after From that contains any of Markers, or Count().
  int FindLine(int From, std::span<const std::basic_string<Char>> Markers) const {
    if (From >= Count()) return Count();
    const Char* first = Line(From).data();
    const Char* last = FLines.back().data() + FLines.back().size();
    size_t found = FindFirstOf(TView(first, static_cast<size_t>(last - first)), Markers);
    if (found == TView::npos) return Count();
    auto after = std::upper_bound(FLines.begin() + From, FLines.end(), first + found,
                                  [](const Char* p, TView line) { return p < line.data(); });
    return static_cast<int>(after - FLines.begin()) - 1;
  }
  int FindLine(int From, const std::basic_string<Char>& Marker) const {
    return FindLine(From, {&Marker, 1});
  }

 private:
  std::span<const TView> FLines;
};

}  // namespace

/// The map file's text with its lines and the three tables, and the walks of the analysis.
class TMapTables {
 public:
  virtual ~TMapTables() = default;
  /// Fills the names and line number for the map offset Address; leaves them when not found.
  virtual void Analyse(std::uint32_t Address, vcl::String& Unit, vcl::String& Method,
                       std::int32_t& Line) const = 0;
  virtual void UnitNames(vcl::TStrings* List) const = 0;
};

namespace {

// Text is the map file's bytes (read as they are) or its decoded text.
template <class Char>
class TMapTablesOf : public TMapTables {
 public:
  using TView = std::basic_string_view<Char>;

  explicit TMapTablesOf(std::basic_string<Char>&& Text)
      : FText(std::move(Text)), FLines(vcl::SplitTextLines(TView(FText))) {
    SplitTables(TMapLines<Char>(FLines));
  }

  void Analyse(std::uint32_t Address, vcl::String& Unit, vcl::String& Method,
               std::int32_t& Line) const override {
    TView unit;
    if (FindUnit(Address, unit)) Unit = Decode(unit);
    FindMethod(Address, Method);
    if (!unit.empty()) FindLineNumber(Address, unit, Line);
  }

  void UnitNames(vcl::TStrings* List) const override {
    for (int i = 0; i < FSegmentData.Count(); ++i) {
      const TView line = FSegmentData.Line(i);
      TView name;
      if (!line.empty() && UnitNameOf(line, name)) List->Add(Decode(name));
    }
  }

 private:
  void SplitTables(const TMapLines<Char>& Lines) {
    const TMarkers<Char>& markers = TMarkers<Char>::Get();
    const int n = Lines.Count();
    const int segmentsFrom = std::min(Lines.FindLine(0, markers.Segments) + 2, n);
    const int segmentsTo = Lines.FindLine(segmentsFrom, markers.ByName);
    const int publicsFrom = std::min(Lines.FindLine(segmentsTo, markers.ByValue) + 3, n);
    const int linesFrom = Lines.FindLine(publicsFrom, markers.LineBlock);
    FSegmentData = Lines.Range(segmentsFrom, segmentsTo);
    FAdressData = Lines.Range(publicsFrom, linesFrom);
    FLineData = Lines.Range(linesFrom, n);
  }

  // The unit of the last readable segment line that does not start above the address.
  bool FindUnit(std::uint32_t Address, TView& Unit) const {
    bool found = false;
    for (int i = 0; i < FSegmentData.Count(); ++i) {
      const TView line = FSegmentData.Line(i);
      std::uint32_t start;
      if (line.empty() || !ReadSegmentStart(line, start)) continue;
      if (start > Address) break;
      TView name;
      if (UnitNameOf(line, name)) {
        Unit = name;
        found = true;
      }
    }
    return found;
  }

  // The symbol at the address, else the line before the first symbol above it; a first line
  // above the address has no line before it and is passed over.
  void FindMethod(std::uint32_t Address, vcl::String& Method) const {
    for (int i = 0; i < FAdressData.Count(); ++i) {
      const TView line = FAdressData.Line(i);
      std::uint32_t address;
      if (line.empty() || !ReadHex(Field(line, 7, 14), address)) continue;
      if (address < Address) continue;
      if (address == Address) {
        Method = SymbolNameOf(line);
        return;
      }
      if (i == 0) continue;
      Method = SymbolNameOf(FAdressData.Line(i - 1));
      return;
    }
  }

  // Walks the unit's block up to the next block header, keeping the last line number whose
  // address is not above the analysed one; the walk does not stop when it passes that address.
  void FindLineNumber(std::uint32_t Address, TView Unit, std::int32_t& Line) const {
    const int n = FLineData.Count();
    const std::basic_string<Char> unit(Unit);
    int i = FLineData.FindLine(0, unit);
    if (i == n) return;
    std::int32_t number = 0;
    std::uint32_t address = 0;
    for (i += 2; i < n; ++i) {
      const TView line = FLineData.Line(i);
      if (Contains(line, TMarkers<Char>::Get().LineBlock)) break;
      for (size_t k = 0; k < 4; ++k) {
        if (!ReadHex(Field(line, 20 * k + 13, 20 * k + 20), address)) break;
        if (Address < address) break;
        if (!ReadDecimal(Field(line, 20 * k + 1, 20 * k + 6), number)) break;
        if (address == Address) break;
      }
    }
    if (Address <= address) Line = number;
  }

  std::basic_string<Char> FText;
  std::vector<TView> FLines;
  TMapLines<Char> FSegmentData, FAdressData, FLineData;
};

std::unique_ptr<TMapTables> TablesOf(std::string&& bytes) {
  if (vcl::AnsiTextIsByteSearchable() && !vcl::HasTextByteOrderMark(bytes))
    return std::make_unique<TMapTablesOf<char>>(std::move(bytes));
  vcl::TTextEncoding encoding;
  vcl::String text = vcl::DecodeTextBytes(bytes, encoding);
  bytes = std::string();
  return std::make_unique<TMapTablesOf<wchar_t>>(std::move(text));
}

// The whole file, held as its tables; a map too large for this process is refused with the
// platform's file or out-of-memory error naming the file, never read in part.
std::unique_ptr<TMapTables> ReadTables(const vcl::String& FileName) {
  std::string bytes = vcl::LoadWholeFile(FileName);
  try {
    return TablesOf(std::move(bytes));
  } catch (const std::bad_alloc&) {
    throw vcl::EOutOfMemory(L"Out of memory loading the map file \"" +
                            vcl::ExpandFileName(FileName) + L"\"");
  } catch (const std::length_error&) {
    throw vcl::EOutOfMemory(L"Out of memory loading the map file \"" +
                            vcl::ExpandFileName(FileName) + L"\"");
  }
}

}  // namespace

TKwMapFile::TKwMapFile() = default;

TKwMapFile::~TKwMapFile() = default;

void TKwMapFile::SetMapFileName(const vcl::String& Value) {
  if (Value == FMapFileName) return;
  FMapFileName = Value;
  MapFileIsLoaded = false;
}

void TKwMapFile::LoadMapFile() {
  FTables.reset();
  if (!FMapFileName.empty() && vcl::FileExists(FMapFileName)) FTables = ReadTables(FMapFileName);
  MapFileIsLoaded = true;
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
  if (FTables)
    FTables->Analyse(FExceptAddress, FExceptUnitName, FExceptMethodName, FExceptLineNumber);
  FExceptionAnalyzed = true;
}

void TKwMapFile::LoadUnitNames(vcl::TStrings* List) {
  if (!List) return;
  List->Clear();
  if (!MapFileIsLoaded) LoadMapFile();
  if (FTables) FTables->UnitNames(List);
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
