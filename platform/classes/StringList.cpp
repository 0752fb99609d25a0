/*
 * Keeps lists of text lines with an optional object per line, and converts them to and from plain
 * text, comma text, name=value pairs and encoded files. TStrings does this through basic
 * operations such as Get, Count, Insert and Delete, and TStringList supplies them over a vector,
 * adding sorting, duplicate rules, object ownership and change events. Searching and sorting go
 * through CompareStrings, so they agree on what counts as equal. Changes are bracketed by
 * BeginUpdate and EndUpdate, which nest and fold many changes into one pair of events.
 */
#include <windows.h>

#include "platform/classes/StringList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/classes/Published.h"
#include "platform/classes/Streams.h"

namespace kwlog::vcl {

namespace {

const String CRLF = L"\r\n";

// The views own no characters, so they are copied into strings that can outlive text.
std::vector<String> SplitLines(std::wstring_view text) {
  std::vector<std::wstring_view> views = SplitTextLines(text);
  return std::vector<String>(views.begin(), views.end());
}

// wchar_t is two little-endian bytes on Windows, so copying the memory gives UTF-16LE as it is.
// For big-endian each pair after the mark is swapped: "A" goes from 41 00 to 00 41. The mark is
// already written in its final order and must stay out of the loop.
std::string Utf16Bytes(const String& text, bool bigEndian) {
  std::string bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
  size_t start = bytes.size();
  bytes.resize(start + text.size() * 2);
  std::memcpy(bytes.data() + start, text.data(), text.size() * 2);
  if (bigEndian)
    for (size_t i = start; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// The Unicode encodings start with a byte order mark; the default, ANSI, has none.
std::string Encode(const String& text, TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::teUTF8:
      return "\xEF\xBB\xBF" + ToUtf8(text);
    case TTextEncoding::teUnicode:
      return Utf16Bytes(text, false);
    case TTextEncoding::teBigEndianUnicode:
      return Utf16Bytes(text, true);
    default:
      return ToAnsi(text);
  }
}

// Characters up to the blank, quotes and commas have a meaning to SetCommaText, so an item holding
// one of them must be quoted to come back as one item.
bool NeedsQuotes(const String& s) {
  return std::any_of(s.begin(), s.end(),
                     [](wchar_t c) { return c <= L' ' || c == L'"' || c == L','; });
}

// Doubles inner quotes: a"b becomes "a""b".
String Quoted(const String& s) {
  String out = L"\"";
  for (wchar_t c : s) {
    out += c;
    if (c == L'"') out += c;
  }
  return out + L"\"";
}

// Reads a quoted item starting at the opening quote; doubled quotes stand for one.
String ExtractQuoted(const String& text, size_t& p) {
  // On return p is just past the closing quote, or at the end of the text when that quote is
  // missing. From "a""b",c the item is a"b and p stands on the comma.
  String item;
  ++p;
  while (p < text.size()) {
    if (text[p] != L'"') {
      item += text[p++];
      continue;
    }
    if (p + 1 < text.size() && text[p + 1] == L'"') {
      item += L'"';
      p += 2;
      continue;
    }
    ++p;
    break;
  }
  return item;
}

// The user locale's collation, as the platform's list comparisons use it.
int Collate(const String& S1, const String& S2, DWORD flags) {
  // CompareStringW answers 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL, which is
  // 2, gives the usual -1, 0 or 1.
  return CompareStringW(LOCALE_USER_DEFAULT, flags, S1.data(), static_cast<int>(S1.size()),
                        S2.data(), static_cast<int>(S2.size())) -
         CSTR_EQUAL;
}

void SkipBlanks(const String& text, size_t& p) {
  while (p < text.size() && text[p] >= 1 && text[p] <= L' ') ++p;
}

}  // namespace

void TStrings::IndexError(int Index) {
  throw EStringListError(L"List index out of bounds (" + IntToStr(Index) + L")");
}

void TStrings::Put(int Index, const String& S) {
  // Read before Delete, which removes the object reference together with the line.
  TObject* object = GetObject(Index);
  BeginUpdate();
  Delete(Index);
  InsertObject(Index, S, object);
  EndUpdate();
}

// Lists that store no objects can leave this and PutObject alone: the object is then dropped on
// writing and null on reading.
TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const String& S) {
  int index = Count();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const String& S, TObject* AObject) {
  int index = Add(S);
  PutObject(index, AObject);
  return index;
}

void TStrings::AddStrings(const TStrings* Source) {
  BeginUpdate();
  for (int i = 0; i < Source->Count(); ++i) AddObject(Source->Get(i), Source->GetObject(i));
  EndUpdate();
}

void TStrings::InsertObject(int Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

// NewIndex counts in the list after the line was taken out: moving 0 to 2 in a, b, c gives b, c,
// a.
void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  String s = Get(CurIndex);
  TObject* object = GetObject(CurIndex);
  BeginUpdate();
  Delete(CurIndex);
  InsertObject(NewIndex, s, object);
  EndUpdate();
}

int TStrings::IndexOf(const String& S) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

// Splits at the first equals sign, so "a=b=c" has the name "a" and the value "b=c". A line without
// the sign has an empty name.
String TStrings::Names(int Index) const {
  String s = Get(Index);
  size_t eq = s.find(L'=');
  return eq == String::npos ? String() : s.substr(0, eq);
}

String TStrings::ValueFromIndex(int Index) const {
  String s = Get(Index);
  size_t eq = s.find(L'=');
  return eq == String::npos ? String() : s.substr(eq + 1);
}

int TStrings::IndexOfName(const String& Name) const {
  for (int i = 0; i < Count(); ++i) {
    String s = Get(i);
    size_t eq = s.find(L'=');
    // Lines without an equals sign are skipped, so an empty Name finds only a line that begins
    // with the sign.
    if (eq != String::npos && CompareStrings(s.substr(0, eq), Name) == 0) return i;
  }
  return -1;
}

String TStrings::Values(const String& Name) const {
  int i = IndexOfName(Name);
  return i < 0 ? String() : ValueFromIndex(i);
}

// An empty Value removes the line, so after that Values gives empty text just as for a name never
// set. Otherwise the first line with that name is replaced in place, or a new one is added.
void TStrings::SetValue(const String& Name, const String& Value) {
  int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0)
    Add(Name + L"=" + Value);
  else
    Put(i, Name + L"=" + Value);
}

String TStrings::Text() const {
  size_t total = 0;
  // Two more characters per line for the line break, which also follows the last line: a and b
  // give "a\r\nb\r\n".
  for (int i = 0; i < Count(); ++i) total += Get(i).size() + 2;
  String text;
  text.reserve(total);
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += CRLF;
  }
  return text;
}

void TStrings::SetText(const String& Value) { SetLines(SplitLines(Value)); }

void TStrings::SetLines(std::vector<String>&& Lines) {
  BeginUpdate();
  Clear();
  for (const String& line : Lines) Add(line);
  EndUpdate();
}

String TStrings::CommaText() const {
  // Without this case a list with one empty line would give the same empty text as a list with no
  // lines.
  if (Count() == 1 && Get(0).empty()) return L"\"\"";
  String text;
  for (int i = 0; i < Count(); ++i) {
    String s = Get(i);
    if (i > 0) text += L',';
    text += NeedsQuotes(s) ? Quoted(s) : s;
  }
  return text;
}

void TStrings::SetCommaText(const String& Value) {
  BeginUpdate();
  Clear();
  size_t p = 0;
  SkipBlanks(Value, p);
  while (p < Value.size()) {
    // Items end at a blank as well as at a comma, so "a b,c" gives three lines. Quoted items may
    // contain both.
    if (Value[p] == L'"') {
      Add(ExtractQuoted(Value, p));
    } else {
      size_t start = p;
      while (p < Value.size() && Value[p] > L' ' && Value[p] != L',') ++p;
      Add(Value.substr(start, p - start));
    }
    SkipBlanks(Value, p);
    if (p < Value.size() && Value[p] == L',') {
      // A comma as the last character stands for one more, empty item, which the loop would not
      // reach: "a," gives a and an empty line, matching what CommaText writes for them.
      if (p + 1 == Value.size()) Add(String());
      ++p;
      SkipBlanks(Value, p);
    }
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TStrings*>(Source);
  // Also taken when Source is null or no string list; the base class then decides what happens.
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Clearing would empty the source too, before anything was copied from it.
  if (source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

// Compares exactly, with case, unlike the searches, which use CompareStrings; the objects are not
// compared.
bool TStrings::Equals(const TStrings* Other) const {
  if (!Other || Other->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != Other->Get(i)) return false;
  return true;
}

void TStrings::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, TextFileMode);
  LoadFromStream(&stream);
}

void TStrings::LoadFromStream(TStream* Stream) {
  TTextEncoding found = TTextEncoding::teDefault;
  String text = LoadTextStream(Stream, found);
  SetLines(SplitLines(text));
  // Remembered so that saving without a given encoding writes the one that was read. It is set
  // last, so a load that raises leaves the earlier encoding in place.
  FEncoding = found;
}

void TStrings::SaveToFile(const String& FileName) { SaveToFile(FileName, FEncoding); }

void TStrings::SaveToFile(const String& FileName, TTextEncoding Encoding) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream, Encoding);
}

void TStrings::SaveToStream(TStream* Stream) { SaveToStream(Stream, FEncoding); }

void TStrings::SaveToStream(TStream* Stream, TTextEncoding Encoding) {
  std::string bytes = Encode(Text(), Encoding);
  Stream->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void TStrings::BeginUpdate() {
  // Called while the count is still 0, because TStringList::Changing stays silent once it is above
  // 0. EndUpdate mirrors this by counting down before its call.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const String& S1, const String& S2) const {
  return Collate(S1, S2, NORM_IGNORECASE);
}

TStringList::~TStringList() {
  // The handlers go first, so that Clear below does not call into an owner that may itself be
  // going away.
  OnChange.Clear();
  OnChanging.Clear();
  Clear();
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
}

String TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].FString;
}

void TStringList::Put(int Index, const String& S) {
  // A replaced string could break the order that the binary search in Find relies on. PutObject
  // has no such check, as objects play no part in the order.
  if (FSorted) throw EStringListError(L"Operation not allowed on sorted list");
  CheckIndex(Index);
  Changing();
  FItems[static_cast<size_t>(Index)].FString = S;
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].FObject;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FItems[static_cast<size_t>(Index)].FObject = AObject;
  Changed();
}

int TStringList::Add(const String& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const String& S, TObject* AObject) {
  int index = Count();
  // Find sets index to the place that keeps the order; an unsorted list keeps Count and appends.
  // With dupIgnore the existing line and its object stay, and AObject is not stored.
  if (FSorted && Find(S, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError(L"String list does not allow duplicates");
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::Insert(int Index, const String& S) {
  if (FSorted) throw EStringListError(L"Operation not allowed on sorted list");
  // Index may equal Count here, which appends; CheckIndex would refuse it.
  if (Index < 0 || Index > Count()) IndexError(Index);
  InsertItem(Index, S, nullptr);
}

void TStringList::InsertItem(int Index, const String& S, TObject* AObject) {
  Changing();
  FItems.insert(FItems.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  // Fetched before the erase and freed after it, so the list no longer refers to the object while
  // its destructor runs.
  TObject* object = FItems[static_cast<size_t>(Index)].FObject;
  FItems.erase(FItems.begin() + Index);
  if (FOwnsObjects && object) object->Free();
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  std::vector<TStringItem> items;
  // The list is already empty when the objects are freed, so code run by their destructors finds
  // no half-freed items.
  items.swap(FItems);
  if (FOwnsObjects)
    for (TStringItem& item : items)
      if (item.FObject) item.FObject->Free();
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
  Changed();
}

int TStringList::IndexOf(const String& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  int index = 0;
  return Find(S, index) ? index : -1;
}

// Binary search, valid only while the items are in CompareStrings order. Without a match Index is
// where S belongs: for b in a, c it is 1. With dupAccept the search goes on to the left after a
// match and ends at the first equal line: for b in a, b, b, c it hits 1, then rules out 0 and
// returns 1. Otherwise setting low to mid ends the loop at the match.
bool TStringList::Find(const String& S, int& Index) const {
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = CompareStrings(FItems[static_cast<size_t>(mid)].FString, S);
    if (c < 0) {
      low = mid + 1;
      continue;
    }
    high = mid - 1;
    if (c == 0) {
      found = true;
      if (FDuplicates != dupAccept) low = mid;
    }
  }
  Index = low;
  return found;
}

void TStringList::SortItems(std::vector<TStringItem>& items) const {
  // A stable sort keeps equal strings in their earlier order, which decides the one that survives
  // in SortAndApplyDuplicates.
  std::stable_sort(items.begin(), items.end(), [this](const TStringItem& a, const TStringItem& b) {
    return CompareStrings(a.FString, b.FString) < 0;
  });
}

void TStringList::Sort() {
  if (Count() < 2) return;
  Changing();
  SortItems(FItems);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Only reorders: equal strings already in the list stay, whatever FDuplicates says. Switching
  // sorting off leaves the order as it is.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // The new comparison may order the lines differently, and Find needs them in the order it
  // compares by.
  if (FSorted) Sort();
}

void TStringList::SetLines(std::vector<String>&& Lines) {
  std::vector<TStringItem> items;
  items.reserve(Lines.size());
  for (String& line : Lines) items.push_back(TStringItem{std::move(line), nullptr});
  // Done before the list is touched, so a duplicate error leaves the old lines, their objects and
  // the events alone.
  if (FSorted) SortAndApplyDuplicates(items);
  BeginUpdate();
  Clear();
  FItems.swap(items);
  EndUpdate();
}

// Sorts items for a sorted list and applies the duplicates rule: the first of equal
// strings stays. With dupError nothing changes before the error is raised.
void TStringList::SortAndApplyDuplicates(std::vector<TStringItem>& items) const {
  SortItems(items);
  if (FDuplicates == dupAccept) return;
  auto same = [this](const TStringItem& a, const TStringItem& b) {
    return CompareStrings(a.FString, b.FString) == 0;
  };
  // Sorting has put equal strings side by side, so looking at neighbours is enough. With dupIgnore
  // and no case, b, A, a sorts to A, a, b and leaves A, b.
  if (FDuplicates == dupError &&
      std::adjacent_find(items.begin(), items.end(), same) != items.end())
    throw EStringListError(L"String list does not allow duplicates");
  items.erase(std::unique(items.begin(), items.end(), same), items.end());
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

// Silent inside BeginUpdate and EndUpdate, whose outermost pair raises the events through
// SetUpdateState.
void TStringList::Changing() {
  if (UpdateCount() == 0) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0) OnChange(this);
}

int TStringList::CompareStrings(const String& S1, const String& S2) const {
  return Collate(S1, S2, FCaseSensitive ? 0 : NORM_IGNORECASE);
}

KW_REGISTER_CLASS(TStrings, TPersistent)
KW_REGISTER_CLASS(TStringList, TStrings)

}  // namespace kwlog::vcl
