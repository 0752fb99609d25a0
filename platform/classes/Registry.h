// Access to the Windows registry: one root key, one current key at a time.
#pragma once

#include <cstdint>

#include "platform/classes/Object.h"
#include "platform/rtl/Exceptions.h"

// The same declaration windows.h makes, so that callers need not include it.
struct HKEY__;
typedef struct HKEY__* HKEY;

namespace kwlog::vcl {

class TStrings;

/// The predefined root keys (HKEY_CURRENT_USER, ... of windows.h).
HKEY RegClassesRoot();
HKEY RegCurrentUser();
HKEY RegLocalMachine();
HKEY RegUsers();
HKEY RegCurrentConfig();

/// Access rights (KEY_ALL_ACCESS, KEY_READ, KEY_WRITE of windows.h).
inline constexpr std::uint32_t RegAllAccess = 0xF003F;
inline constexpr std::uint32_t RegReadAccess = 0x20019;
inline constexpr std::uint32_t RegWriteAccess = 0x20006;

}  // namespace kwlog::vcl

/// Raised when a value cannot be read or written, or has another type than asked for.
KW_DECLARE_EXCEPTION(ERegistryException, Exception)

namespace kwlog::vcl {

/// Kinds of registry values as TRegistry reports them.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

/// A registry access object: RootKey plus at most one open CurrentKey, under which values
/// are read and written. Paths with a leading backslash start at the root, others at the
/// current key (or the root when none is open). Freeing the object closes the key.
class TRegistry : public TObject {
  KW_CLASS(TRegistry)
 public:
  TRegistry();
  explicit TRegistry(std::uint32_t AAccess);
  ~TRegistry() override;

  HKEY RootKey() const { return FRootKey; }
  /// Closes the current key and changes the root (default HKEY_CURRENT_USER).
  void SetRootKey(HKEY Value);
  std::uint32_t Access() const { return FAccess; }
  /// Rights used by the next OpenKey (default KEY_ALL_ACCESS).
  void SetAccess(std::uint32_t Value) { FAccess = Value; }
  /// The open key, or null.
  HKEY CurrentKey() const { return FCurrentKey; }
  /// Path of the open key below the root, without a leading backslash.
  const String& CurrentPath() const { return FCurrentPath; }

  /// Opens Key (creating it when CanCreate) as the current key; false on failure.
  bool OpenKey(const String& Key, bool CanCreate);
  /// Opens Key for reading only (KEY_READ); false on failure.
  bool OpenKeyReadOnly(const String& Key);
  bool CreateKey(const String& Key);
  void CloseKey();
  bool KeyExists(const String& Key);
  /// Deletes Key with all its subkeys; false when it could not be deleted.
  bool DeleteKey(const String& Key);
  bool HasSubKeys();
  void GetKeyNames(TStrings* Strings);
  void GetValueNames(TStrings* Strings);

  bool ValueExists(const String& Name);
  TRegDataType GetDataType(const String& Name);
  bool DeleteValue(const String& Name);
  /// The text of a string or expandable string value; empty text when it is missing.
  String ReadString(const String& Name);
  void WriteString(const String& Name, const String& Value);
  void WriteExpandString(const String& Name, const String& Value);
  /// Raises ERegistryException when the value is missing or not an integer.
  std::int32_t ReadInteger(const String& Name);
  void WriteInteger(const String& Name, std::int32_t Value);
  bool ReadBool(const String& Name) { return ReadInteger(Name) != 0; }
  void WriteBool(const String& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

 private:
  HKEY BaseKey(bool Relative) const;
  HKEY OpenRaw(const String& Key, std::uint32_t Access, bool CanCreate, String* Path) const;
  void ChangeKey(HKEY Value, const String& Path);
  void PutData(const String& Name, const void* Data, std::uint32_t Size, std::uint32_t Type);

  HKEY FRootKey;
  HKEY FCurrentKey = nullptr;
  String FCurrentPath;
  std::uint32_t FAccess = RegAllAccess;
};

}  // namespace kwlog::vcl
