// What the simulator says when the plugin breaks or errs: the crash or hang report that run,
// play and compare print on stderr, the summary's last event, and where each host error
// happened. The facts are simhost's (SimPluginFault, SimErrors) and the words fault_words.h's;
// this adds where the session was and what the plugin did last.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/session/session.h"
#include "sim/session/steps.h"
#include "sim/world/moment.h"
#include "simhost/simhost.h"

// "stopped by signal TERM at frame 61284, during ...": where the program was asked to end.
std::string StopPlace(const Session& session, const Step& step);

// A host error with the moment and the session step it came at, and where the plugin made the
// call that caused it, when it was a call of the plugin's.
struct HostErrorAt {
    std::string message;
    Moment      at;
    std::string place; // StepPlace, "while the plugin loaded", ...
    SimCallSite site;
};
// "host error at frame 8, ... during ...: message; called from broken.so+0x1a2b (...)"
std::string HostErrorLine(const HostErrorAt& error);

// The plugin's last host operations, across frames, and how many of each its last frame made.
constexpr size_t RecentOperationsKept = 8;
struct RecentOperations {
    std::deque<SimCall>                           calls;     // the last ones, oldest first
    std::vector<std::pair<std::string, uint64_t>> lastFrame; // by name, in order of first call
};
void KeepRecent(RecentOperations* recent, const std::vector<SimCall>& frame);

// The fault in words, each part once, its places' functions and lines read once.
struct FaultText {
    std::string headline; // "the plugin crashed: ..., in broken.so+0x1139 (...)"
    std::string call;     // "in the script, frame 1, 0.000 s (tick 60000)"
    std::string chain;    // "  the calls that led there, innermost first:" and a line each; empty for none
};
FaultText DescribeFault(const SimFault& fault);
int       FaultStatus(const SimFault& fault); // StatusCrashed or StatusHung; StatusDone while it runs

// The report: one block, its first line "autoheli-sim COMMAND: " and the headline, then the
// call that broke and its moment, the session's place, the calls that led there, the last
// operations decoded, and the outputs, one "what: where" each.
std::string FaultReport(const std::string& command, const SimFault& fault, const FaultText& text,
                        const std::string& place, const RecentOperations& recent,
                        const std::vector<std::string>& outputs);
