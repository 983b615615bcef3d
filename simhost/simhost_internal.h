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
    bool        open = false;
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
// plugin broke there, or had broken before. during names the call for the fault's words;
// script says whether it is a frame's resume of the script.
bool              SimEnterPlugin(const char* during, bool script, void (*call)(void* context), void* context);
void              SimEscaped();     // inside a catch of what escaped the plugin: records it as the fault
[[noreturn]] void SimLeavePlugin(); // inside a guard: back to it at once
// A break that the host finds itself (the wine bridge: the fault the wine half reported, or
// wine that stopped answering): recorded only, since the finder's frames own memory that a
// jump would leak. It returns to where nothing does, and leaves there with SimLeaveIfBroken.
void        SimPluginBroke(SimOutcome outcome, const std::string& what, const std::string& where,
                           const std::vector<std::string>& chain = {});
void        SimLeaveIfBroken();   // inside a guard, once the plugin broke: back to the guard at once
void        SimHostSafePoint();   // at each host operation: the call's budget, its time, a fault nested in it
bool        SimFrameOverdue();    // inside a guard: its time limit has passed
bool        SimAskedToEnd();      // inside a guard: the program was asked to end while it ran
bool        SimRecordIfOverdue(); // and if so, records the plugin as hung (or stopped, when asked to end)
void        SimLeaveIfOverdue();  // and leaves it at once
void        SimResetFault();
const char* SimDuringWords(); // the plugin call under way on this thread: "the script"; async-signal-safe
// Where in the source an address of an object file lies, as the file's debug information says
// (Linux: llvm-symbolizer, after the fault). Addresses as the file counts them (an ELF file's
// offsets, a DLL's image base and offset); each place empty where nothing says.
struct SimSourcePlace {
    std::string function; // "BreakInAnAction(int)"
    std::string file;     // below the working folder relative to it
    int         line = 0;
};
std::vector<SimSourcePlace> SimSourcePlaces(const std::string& path, const std::vector<uint64_t>& addresses);
// "broken.so+0x10e6 (BreakInAnAction(int) at tests/broken/broken_plugin.cpp:64)": module
// words with the place, as far as it is known.
std::string SimPlaceWords(const std::string& moduleWords, const SimSourcePlace& place);
// In a signal handler, for a fault the host cannot come back from (last_words.cpp, Linux): the
// report, made and written without allocating, then the program's end with the crashed status.
// what and where as the report's headline has them; why says where the fault was.
[[noreturn]] void SimSayLastWords(const char* what, const char* where, const char* why);
// The words of faults that both platforms' hosts and the wine bridge say (fault_words.cpp).
std::string SimAccessWords(char access, uint64_t address); // 'r', 'w', 'x' or 0: "reading address 0x0 (a null pointer)"
std::string SimAbortWords();
std::string SimEscapeWords(const std::string& exception); // "a C++ exception escaped it: std::runtime_error (...)"
std::string SimCurrentExceptionWords();                   // inside a catch: "std::runtime_error ("no marker")"
std::string SimOffsetWords(const std::string& module, uint64_t offset); // "autoheli.asi+0x47fc"
