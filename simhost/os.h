// What simhost needs from the operating system: one file per target implements it
// (os_posix.cpp, os_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Loads the plugin module and runs its entry point for process attach, as the system loader
// does; null with a reason in *error on failure.
void*       PlatformLoadModule(const char* path, std::string* error);
void        PlatformUnloadModule(void* module);               // entry point for process detach, then unload
int         PlatformCallEntry(void* module, uint32_t reason); // the module's entry point with any reason
void        PlatformAbandonModule(void* module);              // a module that broke: left mapped, none of it run
void        PlatformAdoptModule(void* module);                // called when a module registers its script
int         PlatformOpenHandles();                            // handles (Windows) or file descriptors open now
std::string PlatformProgramFolder();                          // of the running program, with a final separator
bool        PlatformIsFile(const std::string& path);          // a regular file is there
// Ends the program at once with status, its output flushed: no static destructors, no
// finalisers of any module, no detach of any DLL. Under LeakSanitizer the leak check still runs.
[[noreturn]] void PlatformEndProcess(int status);

// The script fiber. It runs on the thread that resumes it and gives control back only
// through FiberYield.
void FiberCreate(void (*entry)());
bool FiberExists();
void FiberResume();    // host side: run the script until it yields
void FiberYield();     // script side: back to the host
void FiberDelete();    // abandon a suspended script fiber, as a hook library does on unregister
bool FiberIsCurrent(); // true while the script fiber runs on the calling thread

// Guards: plugin code runs inside one, so that the host gets control back when it breaks. A
// fatal signal while the guard's thread runs it, a time limit that passes while the plugin's
// own code runs, or PlatformLeaveGuard from the host's code inside it, goes back to the
// guard, which returns false; a fiber left that way is never resumed. Guards nest; the
// outermost one's time limit counts.
constexpr int PlatformChainFrames = 16;
struct PlatformFault {
    int       signal = 0;      // 0: the host left (PlatformLeaveGuard)
    int       code = 0;        // what kind of that signal
    uintptr_t address = 0;     // the address it touched
    uintptr_t instruction = 0; // where it happened
    char      access = 0;      // 'r' or 'w' for a memory fault that says which, else 0
    bool      stackOverflow = false;
    uintptr_t caller = 0;       // for a fault outside the plugin's code: the return address of its call
    bool      timedOut = false; // the time limit passed while the plugin's own code ran
    // For a fatal signal: where it happened, then the return addresses of the calls that led
    // there, from the unwinder (Linux); only the first when none could be read.
    uintptr_t chain[PlatformChainFrames] = {};
    int       chainLength = 0;
};
bool              PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals,
                                PlatformFault* fault);
[[noreturn]] void PlatformLeaveGuard();  // only inside a guard
bool              PlatformInGuard();     // on the calling thread
bool              PlatformOverdue();     // the outermost guard's time limit has passed, or it was cut short
void              PlatformCutShort();    // async-signal-safe: the guard running on this thread ends as if overdue
void              PlatformStopSoon(uint32_t graceMs); // the same, should the guard not have ended within graceMs
bool              PlatformWasCutShort(); // and that is why it is overdue
// "segmentation fault, reading address 0x0 (a null pointer)"
std::string PlatformSignalWords(const PlatformFault& fault);
// "autoheli.so+0x1a2b (Function() at plugin/x.cpp:12)", as far as debug information says; or empty.
std::string PlatformAddressWords(uintptr_t address);
// The fault's chain in those words, to the outermost frame of the plugin's; empty where unknown.
std::vector<std::string> PlatformChainWords(const PlatformFault& fault);
