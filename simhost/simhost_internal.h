// Shared between the parts of simhost; not for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/simhost.h"

// What the result area holds before a call fills it, so that a plugin reading stale or
// wider-than-declared results sees garbage, not plausible values.
constexpr uint64_t SimResultFill = 0xCDCDCDCDCDCDCDCDull;

void     SimRecordError(const std::string& message); // any thread
void     SimScriptReturned();                        // the script function came back (a real one never does)
uint32_t SimPluginClockRead();                       // what the plugin's GetTickCount answers
uint32_t SimPluginClockPeek();                       // the same tick, with no test's function run
void     SimResetClock();                            // tick 0, frame 0, a period of 16 ms (clock.cpp)
void     SimCountFrame();                            // a frame starts

// The local date and time the plugin reads (GetLocalTime), from the virtual clock: tick 0 is
// 2026-06-01 at 12:00:00, and every tick after it a millisecond. The same on every platform,
// so that a DLL's log says what the module's says.
struct SimLocalTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds; // as Windows' SYSTEMTIME
};
SimLocalTime SimLocalTimeAt(uint32_t tick); // local_time.cpp

// Answers one host operation from the world and fills the result area; texts are the decoded
// text arguments, indexed like the slots.
void SimAnswerOperation(const SimOperation& operation, const uint64_t* slots, const std::string* texts,
                        uint64_t* result);
void SimResetWorld();

// What answers remember between calls, beside the world (catalogue.cpp). Text settings apply
// to the next text only; the host forgets them after each one.
struct SimTextSettings {
    uint32_t    font = 0;
    float       scale = 1.0f;
    uint32_t    colour[4] = {255, 255, 255, 255};
    std::string text;
    bool        operator==(const SimTextSettings&) const = default;
};
struct SimAnswersMemory {
    SimTextSettings text;           // of the text being built
    uint32_t        blipCursor = 0; // where GetNextBlip goes on from
    bool            operator==(const SimAnswersMemory&) const = default;
};
SimAnswersMemory& SimAnswersState();
void              SimResetAnswers();

// [SECTION] Faults (fault.cpp)

// Runs call(context), plugin code or the host's way into it, inside a guard: false when the
// plugin broke there, or had broken before. pluginCall and entryReason say which call of the
// plugin's it is; script whether it is a frame's resume of the script.
bool SimEnterPlugin(SimPluginCall pluginCall, uint8_t entryReason, bool script, void (*call)(void* context),
                    void* context);
void SimEscaped();                  // inside a catch of what escaped the plugin: records it as the fault
[[noreturn]] void SimLeavePlugin(); // inside a guard: back to it at once
// The record, for whoever finds a break: claimed with its kind, the call under way on this
// thread, the frame, the time and a limit of that kind already in; null when the plugin had
// broken already, since the first break is the one. The finder fills in the rest and then
// publishes it as the plugin's outcome. Both async-signal-safe.
SimFault* SimClaimFault(SimBreak kind);
void      SimPublishFault(SimOutcome outcome);
// Async-signal-safe (fault_record.cpp): an address of this process's code as a place in the
// record, its module, as moduleOf finds it (a port's PlatformModuleOf), added to the record's modules.
using SimModuleFinder = bool (*)(uintptr_t address, char* path, size_t room, uint64_t* offset);
SimCodePlace SimPlaceOf(SimFault* fault, uintptr_t address, bool returnAddress, SimModuleFinder moduleOf);
int          SimModuleIndex(SimFault* fault, const char* path); // the record's index of that module; -1 when full
// A break that the host finds itself, outside a signal handler (a budget spent, an exception
// that escaped, the wine bridge's report of the fault in the DLL's process): recorded only,
// since the finder's frames own memory that a jump would leak. It returns to where nothing
// does, and leaves there with SimLeaveIfBroken.
void SimLeaveIfBroken();   // inside a guard, once the plugin broke: back to the guard at once
void SimHostSafePoint();   // at each host operation: the call's budget, its time, a fault nested in it
bool SimFrameOverdue();    // inside a guard: its time limit has passed
bool SimAskedToEnd();      // inside a guard: the program was asked to end while it ran
bool SimRecordIfOverdue(); // and if so, records the plugin as hung (or stopped, when asked to end)
void SimLeaveIfOverdue();  // and leaves it at once
void SimResetFault();
// In a signal handler, for a fault the host cannot come back from: the program's last words
// (SimSetLastWords) with the record complete, or else the program's end by the signal (0: as
// the plugin's exit asked).
[[noreturn]] void SimEndInHandler(int signal);
// The exception being caught, in a catch: its type, demangled (empty when it has none known),
// and what it says when it is a std::exception (empty otherwise). fault_record.cpp, with the
// two below, which need nothing of the host's state.
void SimCurrentException(std::string* type, std::string* message);
void SimCopyText(char* to, size_t room, const char* from); // bounded, always terminated; async-signal-safe
// A fault another catcher recorded (the wine half's, the Windows port's), taken into the
// host's claimed record: its facts, with the call, the frame, the time and the limit the host's
// own, but for a thread of the plugin's, which only that catcher can tell.
void SimTakeFacts(SimFault* fault, const SimFault& reported);
