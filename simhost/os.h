// What simhost needs from the operating system: one file per target implements it
// (os_posix.cpp, os_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

// Loads the plugin module and runs its entry point for process attach, as the system loader
// does; null with a reason in *error on failure.
void* PlatformLoadModule(const char* path, std::string* error);
void  PlatformUnloadModule(void* module);               // entry point for process detach, then unload
int   PlatformCallEntry(void* module, uint32_t reason); // the module's entry point with any reason
void  PlatformAdoptModule(void* module);                // called when a module registers its script
int   PlatformOpenHandles();                            // handles (Windows) or file descriptors open now

// The script fiber. It runs on the thread that resumes it and gives control back only
// through FiberYield.
void FiberCreate(void (*entry)());
bool FiberExists();
void FiberResume();    // host side: run the script until it yields
void FiberYield();     // script side: back to the host
void FiberDelete();    // abandon a suspended script fiber, as a hook library does on unregister
bool FiberIsCurrent(); // true while the script fiber runs on the calling thread
