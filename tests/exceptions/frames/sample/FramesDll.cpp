// The library of the frames sample: it calls the caller's window procedure through user32, so
// that a call stack runs from the caller through the library and the system back into the
// caller. Built twice: KW_FRAMES_OTHER_BUILD changes one line, for a map of another build.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT KwFramesCallThrough(WNDPROC Callback, LPARAM Data) {
  const LRESULT result =
      CallWindowProcW(Callback, nullptr, WM_NULL, 0, Data);  // frames: library-call
  asm volatile("");
#ifdef KW_FRAMES_OTHER_BUILD
  return result + 1;
#else
  return result;
#endif
}
