/* Where a host of the C interface starts. Built without a C runtime (KW_HOST_NO_CRT, clang for
 * the MSVC ABI) it starts at HostEntry and brings the two memory functions that the compiler
 * may call for copies of structures; built by mingw it is an ordinary main. */
#include "HostSystem.h"

int KwHostScenario(void);

#ifdef KW_HOST_NO_CRT

void* memset(void* target, int value, size_t size) {
  volatile unsigned char* bytes = (volatile unsigned char*)target;
  while (size--) *bytes++ = (unsigned char)value;
  return target;
}

void* memcpy(void* target, const void* source, size_t size) {
  volatile unsigned char* to = (volatile unsigned char*)target;
  const unsigned char* from = (const unsigned char*)source;
  while (size--) *to++ = *from++;
  return target;
}

void __cdecl HostEntry(void) { ExitProcess((unsigned)KwHostScenario()); }

#else

int main(void) { return KwHostScenario(); }

#endif
