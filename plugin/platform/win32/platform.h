// The Windows names the plugin uses, for the shipped DLL.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The hook library exports its functions under MSVC-decorated names, which this compiler
// would never produce; each declaration is bound to its exported name instead.
#define HOOK_LIBRARY_NAME(decorated) __asm__("\"" decorated "\"")
