// Every sentence the simulator says of a plugin that broke, in one place: what broke it,
// where, in which call and when, how it got there, and why the program ended where it did.
// The facts are simhost's fault record; each sentence is written into a bounded text that
// allocates nothing (safe_text.h), so that a signal handler says them as the rest of the
// program does. Where the functions and source lines of the places are known (read after
// the fault, never in a handler), the words give them.
#pragma once

#include <string>
#include <vector>

#include "sim/basics/safe_text.h"
#include "simhost/simhost.h"

// The function and source line of each of a fault's places, from the modules' debug
// information; read by a symbolizer, so never in a signal handler.
struct FaultSources {
    SimSourcePlace at, caller;
    SimSourcePlace chain[SimChainRoom];
};
FaultSources ReadFaultSources(const SimFault& fault);

// Each with the sources, or null for none. Async-signal-safe.
void AddFaultHeadline(SafeText* to, const SimFault& fault, const FaultSources* sources); // "the plugin crashed: ..."
void AddFaultCall(SafeText* to, const SimFault& fault); // "in the script, frame 1, 0.000 s (tick 60000)"
void AddFaultChain(SafeText* to, const SimFault& fault, const FaultSources* sources); // the calls, a line each
void AddNoWayBack(SafeText* to, const SimFault& fault); // "  the fault was in the C library, where ...: ..."
// A host operation of the frame under way, in a handler's words: floats to three decimals.
void AddOperationInHandler(SafeText* to, const SimCall& call);

// The same as text, with the sources.
std::string FaultHeadline(const SimFault& fault, const FaultSources& sources);
std::string FaultCallWords(const SimFault& fault); // "in the script, frame 1, 0.000 s (tick 60000)"
std::string FaultChainLines(const SimFault& fault, const FaultSources& sources);

// A place of the plugin's code that a host error names: "broken.so+0x10e6 (BreakInAnAction(int)
// at tests/broken/broken_plugin.cpp:64)", read once per place however often it is named.
std::string CallSiteWords(const SimCallSite& site);
