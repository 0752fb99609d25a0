#include "src/exceptions/KwMapFile.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/classes/TextDecoding.h"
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
  // What the map records of its module's build, each at the start of a line of its own
  // above the segment table.
  TText TimeStamp = Of("Timestamp is ");
  TText ImageSize = Of("Image size is ");
  TText CheckSum = Of("Checksum is ");
  TText CodeBase = Of("Code section at ");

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

// Every character must be a hexadecimal digit, no more than Value can hold; the map's fields
// are at most 8 digits wide.
template <class Char, class UInt>
bool ReadHex(std::basic_string_view<Char> field, UInt& value) {
  if (field.empty() || field.size() > 2 * sizeof(UInt)) return false;
  UInt v = 0;
  for (Char c : field) {
    UInt digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<UInt>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<UInt>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<UInt>(c - 'a' + 10);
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

// The hexadecimal value after Label at the start of a trimmed line, up to the next blank.
template <class Char, class UInt>
void ReadRecord(std::basic_string_view<Char> line, const std::basic_string<Char>& label,
                std::optional<UInt>& value) {
  if (!line.starts_with(label)) return;
  std::basic_string_view<Char> rest = line.substr(label.size());
  UInt v;
  if (ReadHex(rest.substr(0, rest.find(Char(' '))), v)) value = v;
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

  /// For each of Texts (none empty), the index of the first line that contains it, or
  /// Count(): all found in one pass over the table's text, which visits only the places that
  /// hold the first character of a text still missing.
  std::vector<int> FindEach(std::span<const TView> Texts) const {
    std::vector<int> lines(Texts.size(), Count());
    if (Texts.empty() || Count() == 0) return lines;
    const TView text(Line(0).data(), static_cast<size_t>(FLines.back().data() +
                                                         FLines.back().size() - Line(0).data()));
    // One stream of occurrences per first character, merged in text order.
    struct TStream {
      Char First;
      size_t Next;
    };
    std::vector<TStream> streams;
    for (TView t : Texts)
      if (std::none_of(streams.begin(), streams.end(),
                       [&](const TStream& s) { return s.First == t.front(); }))
        streams.push_back({t.front(), text.find(t.front())});
    for (;;) {
      auto s = std::min_element(streams.begin(), streams.end(),
                                [](const TStream& a, const TStream& b) { return a.Next < b.Next; });
      if (s->Next == TView::npos) return lines;
      bool waiting = false;
      for (size_t i = 0; i < Texts.size(); ++i) {
        if (lines[i] != Count() || Texts[i].front() != s->First) continue;
        if (text.substr(s->Next).starts_with(Texts[i]))
          lines[i] = LineAt(text.data() + s->Next);
        else
          waiting = true;
      }
      s->Next = waiting ? text.find(s->First, s->Next + 1) : TView::npos;
    }
  }

 private:
  // Index of the line that holds the character at p.
  int LineAt(const Char* p) const {
    auto after = std::upper_bound(FLines.begin(), FLines.end(), p,
                                  [](const Char* q, TView line) { return q < line.data(); });
    return static_cast<int>(after - FLines.begin()) - 1;
  }

  std::span<const TView> FLines;
};

}  // namespace

/// The map file's text with its lines and the three tables, and the walks of the analysis.
class TMapTables {
 public:
  virtual ~TMapTables() = default;
  /// Fills the names and line number of each location from its map offset Address; leaves
  /// them when not found. One walk of each table serves all locations.
  virtual void Analyse(std::span<TKwMapLocation> Locations) const = 0;
  virtual void UnitNames(vcl::TStrings* List) const = 0;
  /// Both the segment table's header and the publics-by-value header were found.
  virtual bool IsDetailedMap() const = 0;
  virtual TKwMapRecord Recorded() const = 0;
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

  void Analyse(std::span<TKwMapLocation> Locations) const override {
    std::vector<size_t> order(Locations.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return Locations[a].Address < Locations[b].Address;
    });
    std::vector<TView> units(Locations.size());
    FindUnits(Locations, order, units);
    FindMethods(Locations, order);
    std::vector<TView> distinct;
    for (size_t l : order) {
      Locations[l].UnitName = Decode(units[l]);
      if (!units[l].empty() &&
          std::find(distinct.begin(), distinct.end(), units[l]) == distinct.end())
        distinct.push_back(units[l]);
    }
    const std::vector<int> blocks = FLineData.FindEach(distinct);
    for (size_t u = 0; u < distinct.size(); ++u)
      FindLineNumbers(Locations, order, units, distinct[u], blocks[u]);
  }

  void UnitNames(vcl::TStrings* List) const override {
    for (int i = 0; i < FSegmentData.Count(); ++i) {
      const TView line = FSegmentData.Line(i);
      TView name;
      if (!line.empty() && UnitNameOf(line, name)) List->Add(Decode(name));
    }
  }

  bool IsDetailedMap() const override { return FDetailed; }
  TKwMapRecord Recorded() const override { return FRecord; }

 private:
  void SplitTables(const TMapLines<Char>& Lines) {
    const TMarkers<Char>& markers = TMarkers<Char>::Get();
    const int n = Lines.Count();
    const int segmentsMarker = Lines.FindLine(0, markers.Segments);
    const int segmentsFrom = std::min(segmentsMarker + 2, n);
    const int segmentsTo = Lines.FindLine(segmentsFrom, markers.ByName);
    const int publicsMarker = Lines.FindLine(segmentsTo, markers.ByValue);
    const int publicsFrom = std::min(publicsMarker + 3, n);
    const int linesFrom = Lines.FindLine(publicsFrom, markers.LineBlock);
    FSegmentData = Lines.Range(segmentsFrom, segmentsTo);
    FAdressData = Lines.Range(publicsFrom, linesFrom);
    FLineData = Lines.Range(linesFrom, n);
    FDetailed = segmentsMarker < n && publicsMarker < n;
    if (FDetailed) ReadRecords(Lines.Range(0, segmentsMarker));
  }

  void ReadRecords(const TMapLines<Char>& Header) {
    const TMarkers<Char>& markers = TMarkers<Char>::Get();
    for (int i = 0; i < Header.Count(); ++i) {
      const TView line = TrimView(Header.Line(i));
      ReadRecord(line, markers.TimeStamp, FRecord.TimeStamp);
      ReadRecord(line, markers.ImageSize, FRecord.Size);
      ReadRecord(line, markers.CheckSum, FRecord.CheckSum);
      ReadRecord(line, markers.CodeBase, FRecord.CodeBase);
    }
  }

  // For each location, the unit of the last readable segment line that does not start above
  // its address. Order lists the locations by ascending address, so each readable line ends
  // the walk of every location still waiting that lies below its start.
  void FindUnits(std::span<const TKwMapLocation> Locations, const std::vector<size_t>& Order,
                 std::vector<TView>& Units) const {
    size_t next = 0;
    TView unit;
    for (int i = 0; i < FSegmentData.Count() && next < Order.size(); ++i) {
      const TView line = FSegmentData.Line(i);
      std::uint32_t start;
      if (line.empty() || !ReadSegmentStart(line, start)) continue;
      for (; next < Order.size() && Locations[Order[next]].Address < start; ++next)
        Units[Order[next]] = unit;
      TView name;
      if (UnitNameOf(line, name)) unit = name;
    }
    for (; next < Order.size(); ++next) Units[Order[next]] = unit;
  }

  // The symbol at the address, else the line before the first symbol above it; a first line
  // above the address has no line before it and is passed over.
  void FindMethods(std::span<TKwMapLocation> Locations, std::vector<size_t> Waiting) const {
    auto first = Waiting.begin();
    for (int i = 0; i < FAdressData.Count() && first != Waiting.end(); ++i) {
      const TView line = FAdressData.Line(i);
      std::uint32_t address;
      if (line.empty() || !ReadHex(Field(line, 7, 14), address)) continue;
      auto below = [&](size_t l) { return Locations[l].Address < address; };
      // At the first line, locations below it keep waiting; only an exact match is taken.
      auto from = i == 0 ? std::find_if_not(first, Waiting.end(), below) : first;
      auto to = from;
      for (; to != Waiting.end() && Locations[*to].Address <= address; ++to)
        Locations[*to].MethodName =
            SymbolNameOf(Locations[*to].Address == address ? line : FAdressData.Line(i - 1));
      Waiting.erase(from, to);
      first = Waiting.begin();
    }
  }

  // Walks the unit's block up to the next block header, keeping for each location of the unit
  // the last line number whose address is not above the location's; the walk does not stop
  // when it passes that address. Block is the first line of the line table that contains the
  // unit's name.
  void FindLineNumbers(std::span<TKwMapLocation> Locations, const std::vector<size_t>& Order,
                       const std::vector<TView>& Units, TView Unit, int Block) const {
    const int n = FLineData.Count();
    int i = Block;
    if (i == n) return;
    struct TWalk {
      TKwMapLocation* Location;
      std::int32_t Number = 0;
      std::uint32_t Address = 0;
    };
    std::vector<TWalk> walks;
    for (size_t l : Order)
      if (Units[l] == Unit) walks.push_back({&Locations[l]});
    for (i += 2; i < n; ++i) {
      const TView line = FLineData.Line(i);
      if (Contains(line, TMarkers<Char>::Get().LineBlock)) break;
      const TLineEntries entries = ReadLineEntries(line);
      for (TWalk& w : walks) {
        for (int k = 0; k < entries.Count; ++k) {
          const TLineEntry& e = entries.Entries[k];
          w.Address = e.Address;
          if (w.Location->Address < e.Address || !e.HasNumber) break;
          w.Number = e.Number;
          if (e.Address == w.Location->Address) break;
        }
      }
    }
    for (const TWalk& w : walks)
      if (w.Location->Address <= w.Address) w.Location->LineNumber = w.Number;
  }

  // The entries of a line-number data line up to the first unreadable address.
  struct TLineEntry {
    std::uint32_t Address = 0;
    bool HasNumber = false;
    std::int32_t Number = 0;
  };
  struct TLineEntries {
    TLineEntry Entries[4];
    int Count = 0;
  };
  static TLineEntries ReadLineEntries(TView line) {
    TLineEntries result;
    for (size_t k = 0; k < 4; ++k) {
      TLineEntry& e = result.Entries[k];
      if (!ReadHex(Field(line, 20 * k + 13, 20 * k + 20), e.Address)) break;
      e.HasNumber = ReadDecimal(Field(line, 20 * k + 1, 20 * k + 6), e.Number);
      ++result.Count;
    }
    return result;
  }

  std::basic_string<Char> FText;
  std::vector<TView> FLines;
  TMapLines<Char> FSegmentData, FAdressData, FLineData;
  bool FDetailed = false;
  TKwMapRecord FRecord;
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
  TKwMapLocation location = Resolve(reinterpret_cast<std::uintptr_t>(Address));
  FExceptAddress = location.Address;
  FExceptUnitName = std::move(location.UnitName);
  FExceptMethodName = std::move(location.MethodName);
  FExceptLineNumber = location.LineNumber;
  FExceptionAnalyzed = true;
}

TKwMapLocation TKwMapFile::Resolve(std::uintptr_t Address) {
  std::vector<TKwMapLocation> one = ResolveAddresses({&Address, 1});
  return std::move(one.front());
}

std::vector<TKwMapLocation> TKwMapFile::ResolveAddresses(
    std::span<const std::uintptr_t> Addresses) {
  if (!MapFileIsLoaded) LoadMapFile();
  std::vector<TKwMapLocation> locations(Addresses.size());
  for (size_t i = 0; i < Addresses.size(); ++i)
    locations[i].Address = static_cast<std::uint32_t>(Addresses[i] - FMapFileBase);
  if (FTables) FTables->Analyse(locations);
  return locations;
}

bool TKwMapFile::IsDetailedMap() {
  if (!MapFileIsLoaded) LoadMapFile();
  return FTables && FTables->IsDetailedMap();
}

TKwMapRecord TKwMapFile::Recorded() {
  if (!MapFileIsLoaded) LoadMapFile();
  return FTables ? FTables->Recorded() : TKwMapRecord();
}

void TKwMapFile::LoadUnitNames(vcl::TStrings* List) {
  if (!List) return;
  List->Clear();
  if (!MapFileIsLoaded) LoadMapFile();
  if (FTables) FTables->UnitNames(List);
}

bool ReadHexNumber(std::wstring_view Text, std::uint64_t& Value) { return ReadHex(Text, Value); }

bool IsMapOfBuild(const TKwMapRecord& Record, const TKwModuleImage& Image) {
  return (!Record.TimeStamp || *Record.TimeStamp == Image.TimeStamp) &&
         (!Record.Size || *Record.Size == Image.Size) &&
         (!Record.CheckSum || Image.CheckSum == 0 || *Record.CheckSum == Image.CheckSum);
}

}  // namespace kwlog
