// The Windows names the plugin uses, for builds that run it on the replacement host.
// Only these few are declared; anything else from <windows.h> must fail to compile here,
// so the plugin cannot come to depend on more of Windows unnoticed.
#pragma once

#include <cstdint>

struct HINSTANCE__; // opaque, as with STRICT handles: a distinct pointer type
typedef HINSTANCE__* HINSTANCE;
typedef int          BOOL;
typedef uint32_t     DWORD; // 32 bits, as on Windows (unsigned long is 64 bits here)
typedef uint16_t     WORD;
typedef uint8_t      BYTE;

#define TRUE 1
// Calling conventions are one and the same on x86-64. The module is built with hidden
// symbols, and the replacement host finds the entry point by name: it is the one export.
#define APIENTRY __attribute__((visibility("default")))

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH  2
#define DLL_THREAD_DETACH  3

// Milliseconds since start, wrapping every 2^32 ms; the replacement host answers it from its virtual clock.
extern "C" DWORD GetTickCount();

// The local date and time, field by field as Windows gives them; the replacement host's follows
// its virtual clock.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
extern "C" void GetLocalTime(SYSTEMTIME* time);

// Hook-library functions are imported under their plain C++ names here.
#define HOOK_LIBRARY_NAME(decorated)
