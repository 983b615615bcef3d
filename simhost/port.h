// What simhost needs from the operating system. Each target is one port, chosen by the build:
// platform/posix (Linux: dlopen, a ucontext fiber, signal handlers and a timer) and
// platform/win32 (LoadLibrary, a Win32 fiber, the plugin's clock imports). A port finds a
// fault's facts and fills the fault record with them (simhost.h); it never words them.
#pragma once

#include <cstdint>
#include <string>

#include "simhost/simhost_internal.h"

// [SECTION] The host

// What a port asks of the host, given it once before anything else (simhost's own before any
// plugin loads; a program that stands in for the host gives its own): a port calls nothing of
// the host's by name, so that the host stands above its ports and never the other way round.
struct PlatformHost {
    uint32_t (*readClock)();                         // what the plugin's GetTickCount answers
    uint32_t (*peekClock)();                         // the same tick, no test's function run: its local time's
    void (*recordError)(const std::string& message); // a host error
    // The fault record (simhost_internal.h), async-signal-safe: claimed by whoever found a break,
    // then published, or the program ended in the handler (endInHandler does not return).
    SimFault* (*claimFault)(SimBreak kind);
    void (*publishFault)(SimOutcome outcome);
    void (*endInHandler)(int signal);
};
void PlatformConnect(const PlatformHost& host);

// [SECTION] Modules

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
// The module that holds an address: its path (or its file name where no path is known) into
// path, of room bytes, and the offset in it; false for an address in none. Async-signal-safe.
bool PlatformModuleOf(uintptr_t address, char* path, size_t room, uint64_t* offset);
// Where in the source offsets of a module lie: SimSourcePlaces, which the port answers.
std::vector<SimSourcePlace> PlatformSourcePlaces(const std::string& path, const std::vector<uint64_t>& offsets);

// [SECTION] Fiber

// The script fiber. It runs on the thread that resumes it and gives control back only
// through FiberYield; once entry returns, the fiber never runs again.
void FiberCreate(void (*entry)());
bool FiberExists();
void FiberResume();    // host side: run the script until it yields
void FiberYield();     // script side: back to the host
void FiberDelete();    // abandon a suspended script fiber, as a hook library does on unregister
bool FiberIsCurrent(); // true while the script fiber runs on the calling thread

// [SECTION] Guards

// Plugin code runs inside one, so that the host gets control back when it breaks: a fatal
// signal while the guard's thread runs it, a time limit that passes while the plugin's own
// code runs or waits in a system call, a break of the plugin's on another thread, or
// PlatformLeaveGuard from the host's code inside it, goes back to the guard, which returns
// false, the port having filled in the record (SimClaimFault) for what it found itself. A
// fiber left that way is never resumed. Guards nest; the outermost one's time limit counts.
bool              PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals);
[[noreturn]] void PlatformLeaveGuard(); // only inside a guard
bool              PlatformInGuard();    // on the calling thread
bool              PlatformOverdue();    // the outermost guard's time limit has passed, or it was cut short
// Async-signal-safe, from any thread: the guard running now ends as if overdue, as soon as
// the plugin's code or a wait of the plugin's runs on its thread.
void PlatformCutShort();
void PlatformStopSoon(uint32_t graceMs); // the same, should the guard not have ended within graceMs
bool PlatformWasCutShort();              // and that is why it is overdue
// Async-signal-safe, from any thread: the plugin broke elsewhere (a thread of its own), and the
// guard running now is left as soon as it can be, as when cut short.
void PlatformTakeOutSoon();
