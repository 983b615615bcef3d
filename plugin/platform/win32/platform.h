// The Windows names the plugin uses, for the shipped DLL.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The hook library exports its functions under Microsoft-decorated names. A compiler of that
// ABI produces them from the declarations themselves; any other (mingw's g++) would not, so
// there each declaration is bound to its exported name instead.
#if defined(_MSC_VER)
#define HOOK_LIBRARY_NAME(decorated)
#else
#define HOOK_LIBRARY_NAME(decorated) __asm__("\"" decorated "\"")
#endif
