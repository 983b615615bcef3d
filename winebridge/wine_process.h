// The wine process that runs the bridge's wine half, as bytes in and out: where wine and the
// wine half are, the project's wine environment, spawning, reading, writing, reaping and
// stopping. It knows nothing of the messages (linux_half.cpp does). The process ends with this
// one, however this one ends.
#pragma once

#include <string>
#include <sys/types.h>

#include "simhost/simhost.h"

std::string WineCommand();                        // AUTOHELI_WINE, else "wine"
std::string FindProgram(const std::string& name); // as the shell would find it; empty if there is none
std::string FindWineHalf();                       // beside the running program, else this build's; empty if none

bool WineStart(const std::string& wine, const std::string& program, std::string* error);
bool WineRunning();
// A program that keeps a process warm for each of its workers selects the worker's: every
// other call here is about the selected one. A child forked after the selection speaks with
// it too, but cannot wait for it (WineReap then watches for its end), and leaves it to its
// parent when it ends.
void   WineSelect(size_t slot);
size_t WineSlots();      // slots so far
void   WineForgetSaid(); // what it wrote to standard error so far, before a new DLL's session

// Up to size bytes, waiting at most waitMs for them: the count; 0 once the process's output
// has ended; -1 with errno set when none came (errno 0 when the wait ran out).
ssize_t WineRead(char* bytes, size_t size, int waitMs);
int     WineWrite(const std::string& bytes); // 0, or the errno that stopped it (EPIPE: the process has gone)

bool             WineReap(int patienceMs); // true once the process has ended and is reaped; waits up to patienceMs
std::string      WineEnding(bool ended);   // stops it unless it ended; how it ended and what it wrote to standard error
std::string      WineEndingStatus(bool ended);           // the same without what it wrote: " (exit status 3)"
SimProcessEnding WineEndingFacts(bool ended, int* code); // the same as facts: the status or the signal in code
std::string      WineSaid();                             // what it wrote to standard error, the end of it if it is long
bool             WineMetItsServerGoing();                // it ended having said nothing, or only that its server went
// Wine's own line on a fault it was left with, when the wine half could not say: "Unhandled
// page fault on read access to 0000000000000000 at address 00000001800047FC", else its last
// line of its own. Never the register dump that its debugger writes after it.
std::string WineOwnWords();
void        WineStop(int patienceMs); // closes its input, waits for its end, stops it after patienceMs (0: at once)
