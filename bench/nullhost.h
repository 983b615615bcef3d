// A null hook library for measuring: it answers every host operation with a zeroed result
// area (and the screen resolution, which a drawing frame cannot do without), counts the
// calls, and switches to and from the script with a minimal user-space context switch, as a
// real hook library's fiber does. Nothing here checks anything: that is simhost's job.
#pragma once

#include <cstdint>

void     NullLoadPlugin(const char* path);    // dlopen and process attach
void     NullUnloadPlugin();                  // process detach and dlclose
void     NullRunScript(void (*script)());     // a script of the benchmark's own instead of a plugin
void     NullRunFrame();                      // resume the script until its next wait
void     NullKey(uint32_t key, bool release); // through the registered keyboard callback
void     NullSetTime(uint32_t ms);
void     NullAdvance(uint32_t ms);
uint64_t NullCalls();          // nativeCall count so far
void     NullRecord(bool on);  // keep each call's hash and slots from now on
uint64_t NullRecordedDigest(); // hash of everything recorded since NullRecord(true)
void (*NullKeyboardHandler())(uint32_t, uint16_t, uint8_t, int, int, int, int);
