// The eight functions the plugin imports from the script hook library.
// Their parameter types are part of the exported (decorated) names, so they must stay
// exactly DWORD, WORD, BYTE and int where the library has them.
#pragma once

#include <cstdint>

#include "platform.h"

typedef void (*ScriptFunction)();
typedef void (*KeyboardHandler)(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt,
                                int wasDownBefore, int releaseFlag);

// clang-format off
void scriptRegister(HINSTANCE module, ScriptFunction script)  HOOK_LIBRARY_NAME("?scriptRegister@@YAXPEAUHINSTANCE__@@P6AXXZ@Z");           // run script on the library's fiber
void scriptUnregister(ScriptFunction script)                  HOOK_LIBRARY_NAME("?scriptUnregister@@YAXP6AXXZ@Z");                        // never resume it again
void keyboardHandlerRegister(KeyboardHandler handler)         HOOK_LIBRARY_NAME("?keyboardHandlerRegister@@YAXP6AXKGEHHHH@Z@Z");          // deliver every key event of the game window
void keyboardHandlerUnregister(KeyboardHandler handler)       HOOK_LIBRARY_NAME("?keyboardHandlerUnregister@@YAXP6AXKGEHHHH@Z@Z");
void scriptWait(DWORD ms)                                     HOOK_LIBRARY_NAME("?scriptWait@@YAXK@Z");                                   // yield; 0 resumes next frame
void nativeInit(uint64_t hash)                                HOOK_LIBRARY_NAME("?nativeInit@@YAX_K@Z");                                  // open a host operation call
void nativePush64(uint64_t value)                             HOOK_LIBRARY_NAME("?nativePush64@@YAX_K@Z");                                // append one argument slot
uint64_t* nativeCall()                                        HOOK_LIBRARY_NAME("?nativeCall@@YAPEA_KXZ");                                // perform it; result area, valid until the next nativeInit
// clang-format on
