// Every sentence the simulator says of a plugin that broke, in one place: what broke it,
// where, in which call and when, how it got there, what it did last, where the outputs are,
// why the program ended where it did, and the report they make, whole; and the line of a host
// error. The facts are simhost's fault record and what the run kept; each sentence of the
// record is written into a bounded text that allocates nothing (safe_text.h), so that a signal
// handler says them as the rest of the program does. Where the functions and source lines of
// the places are known (read after the fault, never in a handler: fault_report.h), the words
// give them.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "sim/basics/safe_text.h"
#include "simhost/simhost.h"

// The function and source line of each of a fault's places, as the modules' debug
// information says them; empty where nothing does.
struct FaultSources {
    SimSourcePlace at, caller;
    SimSourcePlace chain[SimChainRoom];
};

// The plugin's last host operations, across frames, and how many of each its last frame made.
constexpr size_t RecentOperationsKept = 8;
struct RecentOperations {
    std::deque<SimCall>                           calls;     // the last ones, oldest first
    std::vector<std::pair<std::string, uint64_t>> lastFrame; // by name, in order of first call
};

// Where in a session a break or a host error came that no step caused.
constexpr const char* WhileTheLoad = "while the plugin loaded";
constexpr const char* WhileTheUnload = "while the plugin was unloaded";

// [SECTION] In a signal handler too: each with the sources, or null for none
void AddFaultHeadline(SafeText* to, const SimFault& fault, const FaultSources* sources); // "the plugin crashed: ..."
void AddFaultCall(SafeText* to, const SimFault& fault); // "in the script, frame 1, 0.000 s (tick 60000)"
void AddFaultChain(SafeText* to, const SimFault& fault, const FaultSources* sources); // the calls, a line each
// The report made in a handler, headed "autoheli-sim COMMAND: ", with the session's place (empty
// for none), the frame's host operations, and what the outputs hold as the program ends there.
void AddLastWordsReport(SafeText* to, const char* command, const SimFault& fault, const char* place,
                        const std::vector<SimCall>& frame, const char* outputs);

// [SECTION] After the fault
std::string FaultHeadline(const SimFault& fault, const FaultSources& sources);
std::string FaultCallWords(const SimFault& fault); // "in the script, frame 1, 0.000 s (tick 60000)"
std::string FaultChainLines(const SimFault& fault, const FaultSources& sources);
// The report: one block, its first line "autoheli-sim COMMAND: " and the headline, then the
// call that broke and its moment, the session's place, the calls that led there, the last
// operations decoded, and the outputs, one "what: where" each.
std::string FaultReportWords(const std::string& command, const SimFault& fault, const std::string& headline,
                             const std::string& call, const std::string& chain, const std::string& place,
                             const RecentOperations& recent, const std::vector<std::string>& outputs);
// The summary's last event's facts: the call, its moment, the session's place, and the last
// few operations.
std::string BreakFacts(const std::string& call, const std::string& place, const RecentOperations& recent);
// What a run kept, as the report lists it.
std::vector<std::string> KeptOutputWords(const std::string& trace, const std::string& summary,
                                         const std::vector<std::string>& pictures,
                                         const std::vector<std::string>& worldViews);
std::string              ModuleWords(const std::string& label, const std::string& plugin); // "module:  A, broken.so"
// "stopped by signal TERM at frame 61284, during ...": where the program was asked to end.
std::string StopWords(int signal, uint64_t frame, const std::string& place);

// [SECTION] Host errors
// "host error at frame 8, ... during ...: message; called from broken.so+0x1a2b (...)".
std::string HostErrorWords(const std::string& moment, const std::string& place, const std::string& message,
                           const std::string& site);
// A place of the plugin's code that a host error names: "broken.so+0x10e6 (BreakInAnAction(int)
// at tests/broken/broken_plugin.cpp:64)".
std::string CallSiteWords(const SimCallSite& site, const SimSourcePlace& source);
