// A plugin that breaks: every call into it runs inside a guard (os.h), and what breaks it
// becomes the one fault (simhost.h), after which none of it runs again. What counts against a
// call's limits is counted here too: the host operations it makes, and the time it takes,
// which the guard's timer measures and the host's safe points look at.
#include <cstdio>
#include <cstdlib>

#include "simhost/os.h"
#include "simhost/simhost_internal.h"

// [SECTION] State

static SimFault  Fault;
static SimLimits Limits;
static bool      AnyPluginBroke = false; // in this process, since it started: SimReset does not forget it
// Per thread, as guards are: key events may come from a thread of their own.
static thread_local uint32_t Operations = 0; // made since the outermost guard was entered

// [SECTION] Words

static std::string SecondsOf(uint32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

static std::string WithoutEnding(bool script)
{
    return script ? "without yielding" : "without returning";
}

// [SECTION] Recording

static thread_local const char* During = ""; // the plugin call under way, for what the host finds itself
static thread_local bool        DuringScript = false;

const char* SimDuringWords()
{
    return During;
}

static void Record(SimOutcome outcome, const std::string& what, const std::string& where,
                   const std::vector<std::string>& chain = {})
{
    if (Fault.outcome != SimOutcome::Running)
        return; // the first fault is the one that broke it
    AnyPluginBroke = true;
    Fault.outcome = outcome;
    Fault.what = what;
    Fault.where = where;
    Fault.during = During;
    Fault.frame = SimFrame();
    Fault.time = SimTime();
    Fault.inFrame = DuringScript;
    Fault.chain = chain;
}

static std::string OverdueWords()
{
    return "it ran for " + SecondsOf(Limits.milliseconds) + " " + WithoutEnding(DuringScript);
}

static const char* const CutShortWords = "the program was asked to end while it ran; it was left where it was";

// What a guard that came back early saw, in words.
static void RecordGuardFault(const PlatformFault& fault)
{
    if (fault.timedOut && PlatformWasCutShort()) {
        Record(SimOutcome::Stopped, CutShortWords, PlatformAddressWords(fault.instruction));
    } else if (fault.timedOut) {
        Record(SimOutcome::Hung, OverdueWords(), PlatformAddressWords(fault.instruction));
    } else if (fault.signal) {
        const std::vector<std::string> chain = PlatformChainWords(fault);
        std::string                    where = chain.empty() ? PlatformAddressWords(fault.instruction) : chain[0];
        for (int i = 1; fault.caller && i < fault.chainLength; ++i)
            if (fault.chain[i] == fault.caller) {
                const std::string caller = i < static_cast<int>(chain.size()) ? chain[i] : "";
                where += (where.empty() ? "" : ", ") + std::string("called from ") + caller;
                break;
            }
        Record(SimOutcome::Crashed, PlatformSignalWords(fault), where, chain);
    }
    // Otherwise the host recorded why it left before it did.
}

// [SECTION] Guarded calls

bool SimEnterPlugin(const char* during, bool script, void (*call)(void* context), void* context)
{
    if (Fault.outcome != SimOutcome::Running)
        return false;
    const bool  outermost = !PlatformInGuard();
    const char* outerDuring = During;
    const bool  outerScript = DuringScript;
    if (outermost)
        Operations = 0;
    During = during;
    DuringScript = script;
    PlatformFault fault;
    const bool    returned =
        PlatformGuard(call, context, outermost ? Limits.milliseconds : 0, Limits.catchSignals, &fault);
    if (!returned)
        RecordGuardFault(fault);
    During = outerDuring;
    DuringScript = outerScript;
    return returned && Fault.outcome == SimOutcome::Running; // a break the host found may return
}

void SimEscaped()
{
    Record(SimOutcome::Crashed, SimEscapeWords(SimCurrentExceptionWords()), "");
}

void SimLeavePlugin()
{
    PlatformLeaveGuard();
}

void SimPluginBroke(SimOutcome outcome, const std::string& what, const std::string& where,
                    const std::vector<std::string>& chain)
{
    Record(outcome, what, where, chain);
}

void SimLeaveIfBroken()
{
    if (PlatformInGuard() && Fault.outcome != SimOutcome::Running)
        PlatformLeaveGuard();
}

void SimHostSafePoint()
{
    if (!PlatformInGuard())
        return;
    SimLeaveIfBroken(); // broken by a call nested in this one
    // Leaving jumps out of the plugin's call, past the destructors of every frame under it:
    // the words are made and freed in a statement of their own before the jump.
    if (++Operations > Limits.operations) {
        Record(SimOutcome::Hung,
               "it made " + std::to_string(Limits.operations) + " host operations " + WithoutEnding(DuringScript), "");
        PlatformLeaveGuard();
    }
    SimLeaveIfOverdue();
}

bool SimFrameOverdue()
{
    return PlatformInGuard() && PlatformOverdue();
}

bool SimAskedToEnd()
{
    return SimFrameOverdue() && PlatformWasCutShort();
}

bool SimRecordIfOverdue()
{
    if (!SimFrameOverdue())
        return false;
    if (PlatformWasCutShort())
        Record(SimOutcome::Stopped, CutShortWords, "");
    else
        Record(SimOutcome::Hung, OverdueWords(), "");
    return true;
}

void SimLeaveIfOverdue()
{
    // The words are freed before the jump, which skips every destructor under the guard.
    if (SimRecordIfOverdue())
        PlatformLeaveGuard();
}

void SimCutShort()
{
    PlatformCutShort();
}

void SimStopSoon(uint32_t graceMs)
{
    PlatformStopSoon(graceMs);
}

void SimEndProcessIfPluginBroke(int status)
{
    if (AnyPluginBroke)
        PlatformEndProcess(status);
}

void SimResetFault()
{
    Fault = SimFault();
}

const SimFault& SimPluginFault()
{
    return Fault;
}

void SimSetLimits(const SimLimits& limits)
{
    Limits = limits;
}
