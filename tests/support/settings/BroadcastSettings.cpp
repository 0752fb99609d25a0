// kwbroadcastsettings [AREA]: tells every top-level window that a system setting changed,
// as the control panel does (WM_SETTINGCHANGE with the area's name, "intl" by default).
// Exits with 0 when the broadcast went out, 1 when it failed or timed out.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  const wchar_t* area = argc > 1 ? argv[1] : L"intl";
  DWORD_PTR result = 0;
  LRESULT sent =
      SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                          SMTO_ABORTIFHUNG, 10000, &result);
  return sent ? 0 : 1;
}
