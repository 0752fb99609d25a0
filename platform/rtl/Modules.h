// Loaded modules (the executable and its DLLs): found by a code or data address, or loaded
// for a while with their functions resolved by name.
#pragma once

#include <utility>

#include "platform/rtl/Strings.h"

namespace kwlog::vcl {

/// The module whose image holds Address; null for a null address or one outside every module.
void* ModuleOfAddress(const void* Address);
/// The full path of a loaded module's file; empty for null.
String ModulePath(void* Module);
/// The file name of a loaded module, without its folder; empty for null.
String ModuleFileName(void* Module);

/// A module loaded for the lifetime of this object and unloaded with it. A module that does
/// not load leaves the object empty: every Proc is then null, so a caller tests the one
/// function it needs rather than the load. Move-only.
class TModule {
 public:
  /// How the file is loaded: as code that runs, as code whose dependencies are searched
  /// beside it (a full path), or as a data file whose resources are read (no code runs).
  enum class TLoad { Code, CodeBesideIt, DataFile };

  TModule() = default;
  explicit TModule(const String& Path, TLoad How = TLoad::Code);
  ~TModule();
  TModule(TModule&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}
  TModule& operator=(TModule&& Other) noexcept;
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  bool Loaded() const { return FHandle != nullptr; }
  /// The module handle (HMODULE), null when the load failed.
  void* Handle() const { return FHandle; }
  /// The exported function Name as the function type F (for example
  /// `Proc<decltype(MAPISendMail)>("MAPISendMail")`); null when the module is not loaded or
  /// does not export Name.
  template <class F>
  F* Proc(const char* Name) const {
    return reinterpret_cast<F*>(Address(Name));
  }

 private:
  void* Address(const char* Name) const;
  void Free();
  void* FHandle = nullptr;
};

}  // namespace kwlog::vcl
