// Registration of the package's components on the component palette.
#pragma once

namespace kwlog {

/// The palette page that holds the suite's components.
inline constexpr wchar_t PalettePage[] = L"DeDideze";

/// Puts the seven components on the palette page "DeDideze" in one RegisterComponents call;
/// the design environment calls it when it installs the package.
void Register();

/// The name under which a package DLL exports Register, for hosts that load it at run time
/// (GetProcAddress); the compiler family's own name for kwlog::Register().
inline constexpr char RegisterProcName[] = "_ZN5kwlog8RegisterEv";

}  // namespace kwlog
