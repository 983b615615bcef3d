// What the simulator gathers when the plugin breaks or errs, for the report that run, play and
// compare print on stderr, the summary's last event, and where each host error happened: the
// plugin's last operations, kept as the frames go; the functions and source lines of the
// fault's places and of a host error's call, read by the symbolizer after the fault while the
// plugin's file is there; and the status. The words are fault_words.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/outputs/fault_words.h"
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
// "host error at frame 8, ... during ...: message; called from broken.so+0x1a2b (...)"; the
// call's place read once however often it is named, and before the plugin's file is gone.
std::string HostErrorLine(const HostErrorAt& error);

void KeepRecent(RecentOperations* recent, const std::vector<SimCall>& frame);

// The fault in words, each part once, its places' functions and lines read once.
struct FaultText {
    std::string headline; // "the plugin crashed: ..., in broken.so+0x1139 (...)"
    std::string call;     // "in the script, frame 1, 0.000 s (tick 60000)"
    std::string chain;    // "  the calls that led there, innermost first:" and a line each; empty for none
};
FaultText    DescribeFault(const SimFault& fault);
FaultSources ReadFaultSources(const SimFault& fault);
int          FaultStatus(const SimFault& fault); // StatusCrashed or StatusHung; StatusDone while it runs

// The report, in fault_words.h's words.
std::string FaultReport(const std::string& command, const SimFault& fault, const FaultText& text,
                        const std::string& place, const RecentOperations& recent,
                        const std::vector<std::string>& outputs);
