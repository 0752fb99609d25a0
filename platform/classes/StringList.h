// Lists of strings: the abstract TStrings and the stored, optionally sorted TStringList.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/TextDecoding.h"

// windows.h maps GetObject to GetObjectW; the list's own name wins here.
#ifdef GetObject
#undef GetObject
#endif

namespace kwlog::vcl {

class TStream;

/// How a sorted list treats a string that it already holds.
enum TDuplicates { dupIgnore, dupAccept, dupError };

/// Abstract list of strings, each with an optional associated object. Descendants
/// store the strings; this class builds text, file and stream handling on top.
class TStrings : public TPersistent {
  KW_CLASS(TStrings)
 public:
  virtual int Count() const = 0;
  /// The string at Index; raises EStringListError "List index out of bounds (N)".
  virtual String Get(int Index) const = 0;
  virtual void Put(int Index, const String& S);
  virtual TObject* GetObject(int Index) const;
  virtual void PutObject(int Index, TObject* AObject);
  String Strings(int Index) const { return Get(Index); }
  String operator[](int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }

  /// Appends S (a sorted list places it in order) and returns its index.
  virtual int Add(const String& S);
  virtual int AddObject(const String& S, TObject* AObject);
  void AddStrings(const TStrings* Source);
  virtual void Insert(int Index, const String& S) = 0;
  void InsertObject(int Index, const String& S, TObject* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  void Move(int CurIndex, int NewIndex);
  /// Index of the first string equal to S (as the list compares strings), or -1.
  virtual int IndexOf(const String& S) const;
  int IndexOfObject(const TObject* AObject) const;

  /// Name=value lines: Names(i) is the part before the first '=', Values the part after.
  String Names(int Index) const;
  String ValueFromIndex(int Index) const;
  int IndexOfName(const String& Name) const;
  String Values(const String& Name) const;
  /// Sets or adds the Name=Value line; an empty Value deletes it.
  void SetValue(const String& Name, const String& Value);

  /// Every string followed by CR LF.
  String Text() const;
  /// Replaces the content with the lines of Value, split at CR LF, LF or CR.
  virtual void SetText(const String& Value);
  /// Comma-separated, items with blanks, commas, quotes or control characters quoted.
  String CommaText() const;
  void SetCommaText(const String& Value);

  void Assign(TPersistent* Source) override;
  bool Equals(const TStrings* Other) const;

  /// Reads the whole file; a byte-order mark selects UTF-8 or UTF-16, otherwise the
  /// ANSI code page. Raises EFOpenError naming the file when it cannot be opened.
  void LoadFromFile(const String& FileName);
  void LoadFromStream(TStream* Stream);
  /// Writes Text in Encoding (default: the encoding the list was loaded in, else ANSI),
  /// with a byte-order mark for the Unicode encodings.
  void SaveToFile(const String& FileName);
  void SaveToFile(const String& FileName, TTextEncoding Encoding);
  void SaveToStream(TStream* Stream);
  void SaveToStream(TStream* Stream, TTextEncoding Encoding);
  /// Encoding found by the last load (teDefault before any).
  TTextEncoding Encoding() const { return FEncoding; }

  /// Nested updates: change notifications are held back until the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 protected:
  /// Called when the update count leaves or returns to 0.
  virtual void SetUpdateState(bool Updating);
  /// Compares as the list does: case-insensitive by default.
  virtual int CompareStrings(const String& S1, const String& S2) const;
  /// Replaces the whole content at once (used by SetText and the loaders).
  virtual void SetLines(std::vector<String>&& Lines);
  [[noreturn]] static void IndexError(int Index);

 private:
  int FUpdateCount = 0;
  TTextEncoding FEncoding = TTextEncoding::teDefault;
};

/// Stored list of strings with objects; optionally sorted, with a duplicates rule.
class TStringList : public TStrings {
  KW_CLASS(TStringList)
 public:
  TStringList() = default;
  /// With OwnsObjects the list frees the objects of strings it removes.
  explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FItems.size()); }
  String Get(int Index) const override;
  void Put(int Index, const String& S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  int Add(const String& S) override;
  int AddObject(const String& S, TObject* AObject) override;
  /// Raises EStringListError "Operation not allowed on sorted list" when Sorted.
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2);
  int IndexOf(const String& S) const override;
  /// Binary search of a sorted list: true when found; Index is the match or the
  /// position where S belongs.
  bool Find(const String& S, int& Index) const;
  void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  /// Changing the case rule re-sorts a sorted list.
  void SetCaseSensitive(bool Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  /// Called before and after every change (not while an update is in progress).
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  int CompareStrings(const String& S1, const String& S2) const override;
  void SetLines(std::vector<String>&& Lines) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };
  void CheckIndex(int Index) const;
  void InsertItem(int Index, const String& S, TObject* AObject);
  void SortItems(std::vector<TStringItem>& items) const;
  void SortAndApplyDuplicates(std::vector<TStringItem>& items) const;

  std::vector<TStringItem> FItems;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

}  // namespace kwlog::vcl
