// A module loaded in this process as its PE headers in memory describe it: which build it
// is, where its code starts, and the names it exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwlog {

/// The header values of one loaded module that place its code and tell its build apart.
struct TKwModuleImage {
  /// The module handle (HMODULE), which is its load address; null for no module.
  const void* Handle = nullptr;
  /// SizeOfImage.
  std::uint32_t Size = 0;
  /// The linker's time stamp (seconds since 1970, UTC).
  std::uint32_t TimeStamp = 0;
  /// The image's checksum; 0 where the linker wrote none.
  std::uint32_t CheckSum = 0;
  /// Load address plus the address of the code section (".text") in the image: the address
  /// of map offset 0.
  std::uintptr_t CodeBase = 0;
};

/// Reads the headers of the loaded module Module (HMODULE); an empty image (null Handle) for
/// null or for memory that does not start with a PE image's headers.
TKwModuleImage ReadModuleImage(const void* Module);

/// Load address plus the address of the code section (".text") in the image: the value for
/// MapFileBase that makes the map file's offset 0 match the running code, wherever the loader
/// placed the module. Module is the module handle (HMODULE); null stands for the process's
/// executable. 0 when Module holds no PE image.
std::uintptr_t CodeBaseOfModule(const void* Module = nullptr);

/// A function a module exports by name, at its address relative to the module's load address.
struct TKwExport {
  std::uint32_t Rva = 0;
  std::string Name;
};

/// The functions a loaded module exports by name, by ascending address; exports forwarded to
/// another module and entries pointing outside the image are left out.
std::vector<TKwExport> ReadModuleExports(const void* Module);

/// The export at Rva or the nearest below it in Exports (as ReadModuleExports orders them);
/// null when every export lies above Rva.
const TKwExport* NearestExport(const std::vector<TKwExport>& Exports, std::uint32_t Rva);

}  // namespace kwlog
