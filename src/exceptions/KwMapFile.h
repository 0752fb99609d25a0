// Map file reader: resolves a code address of the application to the unit, procedure and
// source line that contain it, from the detailed text map file written beside the executable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "src/exceptions/ModuleImage.h"

namespace kwlog::vcl {
class TStrings;
}  // namespace kwlog::vcl

namespace kwlog {

class TMapTables;

/// Declared for applications that want to report map file problems; the reader never raises it.
class EMapFileException : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
  const wchar_t* ClassName() const override { return L"EMapFileException"; }
};

/// What the map file says about one code address.
struct TKwMapLocation {
  /// The map offset: the address minus MapFileBase, low 32 bits.
  std::uint32_t Address = 0;
  vcl::String UnitName;
  vcl::String MethodName;
  /// 0 when no line was found.
  std::int32_t LineNumber = 0;
};

/// What a map file records of the build of the module it was written for, in the lines above
/// its segment table, which no table takes in ("Timestamp is 6B298AD4", "Image size is
/// 00841000", "Checksum is 0096FF7D", "Code section at 0000000140001000"): the generator of
/// this suite writes them, maps of other linkers have none of them.
struct TKwMapRecord {
  std::optional<std::uint32_t> TimeStamp;
  std::optional<std::uint32_t> Size;
  std::optional<std::uint32_t> CheckSum;
  /// Address of the code section when the module is loaded at its preferred address: the
  /// map base of addresses taken from a module that the loader did not move.
  std::optional<std::uint64_t> CodeBase;
};

/// Reads a detailed map file once per file name, keeps it as three tables of raw lines
/// (segments, publics by value, line numbers) and parses their columns at every analysis.
/// Lines it cannot read are passed over silently.
///
/// Map addresses are 32-bit offsets. `MapFileBase` is pointer-sized so that a 64-bit module's
/// code address can be given as it is: the analysed offset is `Address - MapFileBase` taken in
/// pointer width, of which the low 32 bits are kept (an address below the base wraps around).
class TKwMapFile : public vcl::TObject {
  KW_CLASS(TKwMapFile)

 public:
  /// The address that corresponds to offset 0 unless set otherwise: the code section of a
  /// 32-bit executable loaded at its preferred base.
  static constexpr std::uintptr_t DefaultMapFileBase = 0x00401000;

  TKwMapFile();
  ~TKwMapFile() override;

  const vcl::String& MapFileName() const { return FMapFileName; }
  /// A different name (exact comparison) marks the tables for reloading at the next use.
  void SetMapFileName(const vcl::String& Value);
  std::uintptr_t MapFileBase() const { return FMapFileBase; }
  /// Used by the next analysis; nothing else happens.
  void SetMapFileBase(std::uintptr_t Value) { FMapFileBase = Value; }

  /// Analyses one code address (null: the address of the exception being handled) and leaves
  /// the outcome in the Except... results. Loads the map file first when needed; a file that
  /// exists but cannot be read raises the platform's file error, one too large to hold whole
  /// (over 2 GiB) EReadError and one this process has no memory for EOutOfMemory, each
  /// naming the file.
  void LoadExceptionData(const void* Address);
  /// Resolves code addresses as LoadExceptionData does, all in one walk of each table, and
  /// leaves the Except... results alone. A null address is the address 0 here. Loads the map
  /// file first when needed, with the same errors.
  std::vector<TKwMapLocation> ResolveAddresses(std::span<const std::uintptr_t> Addresses);
  /// One address of ResolveAddresses.
  TKwMapLocation Resolve(std::uintptr_t Address);
  /// Clears List and fills it with the unit names of the segment table, in file order.
  /// A null List does nothing (the file is not loaded either).
  void LoadUnitNames(vcl::TStrings* List);
  /// Whether the map file has the headers of a detailed map's segment table and of its
  /// publics by value, as a linker writes them; an empty file, a missing one or any other
  /// kind of file has not. Loads the map file first when needed, with the same errors.
  bool IsDetailedMap();
  /// What the map file records of its module's build (nothing for a missing file). Loads the
  /// map file first when needed, with the same errors.
  TKwMapRecord Recorded();

  const vcl::String& ExceptUnitName() const { return FExceptUnitName; }
  const vcl::String& ExceptMethodName() const { return FExceptMethodName; }
  /// 0 when no line was found.
  std::int32_t ExceptLineNumber() const { return FExceptLineNumber; }
  /// The analysed address minus MapFileBase: the offset looked up in the map.
  std::uint32_t ExceptAddress() const { return FExceptAddress; }
  /// The last analysis ran to its end (false after a null address with no exception).
  bool ExceptionAnalyzed() const { return FExceptionAnalyzed; }
  /// Forgets the last analysis, as for an address that this map does not describe.
  void ResetResults();

 private:
  void LoadMapFile();

  bool MapFileIsLoaded = false;
  vcl::String FMapFileName;
  /// The map file's text, held whole, with its three tables; empty when nothing was loaded.
  std::unique_ptr<TMapTables> FTables;
  std::uintptr_t FMapFileBase = DefaultMapFileBase;
  std::uint32_t FExceptAddress = 0;
  std::int32_t FExceptLineNumber = 0;
  vcl::String FExceptMethodName;
  vcl::String FExceptUnitName;
  bool FExceptionAnalyzed = false;
};

/// Reads Text as the reader reads its address fields: hexadecimal digits of either case and
/// nothing else, here up to 16 of them. False for anything else, Value then unchanged.
bool ReadHexNumber(std::wstring_view Text, std::uint64_t& Value);

/// Whether a map that records Record may describe the build Image: a value the map records
/// that differs from the image's tells another build; the checksum counts where both have one.
/// A map that records nothing (one of another linker) describes any build.
bool IsMapOfBuild(const TKwMapRecord& Record, const TKwModuleImage& Image);

}  // namespace kwlog
