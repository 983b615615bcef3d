// A plugin that breaks: every call into it runs inside a guard (port.h), and what breaks it
// becomes the one fault record (simhost.h), after which none of it runs again. What counts
// against a call's limits is counted here too: the host operations it makes, and the time it
// takes, which the guard's timer measures and the host's safe points look at.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "simhost/port.h"
#include "simhost/simhost_internal.h"

// [SECTION] State

static SimFault          Fault;
static std::atomic<bool> Claimed{false}; // by the first break's finder, which alone fills the record
static SimLimits         Limits;
static bool              AnyPluginBroke = false; // in this process, since it started: SimReset does not forget it
static void (*LastWords)(const SimFault& fault) = nullptr;
// Per thread, as guards are: key events may come from a thread of their own. A thread with no
// call of the host's into the plugin under way is one the plugin started.
static thread_local uint32_t      Operations = 0; // made since the outermost guard was entered
static thread_local bool          InCall = false;
static thread_local SimPluginCall Call = SimPluginCall::Thread;
static thread_local uint8_t       EntryReason = 0;
static thread_local bool          CallIsScript = false;
static std::atomic<bool>          FrameUnderWay{false}; // a resume of the script runs, on whichever thread

// [SECTION] The record

SimFault* SimClaimFault(SimBreak kind)
{
    bool unclaimed = false;
    if (!Claimed.compare_exchange_strong(unclaimed, true))
        return nullptr;
    AnyPluginBroke = true;
    // Field by field: no constructor of a large temporary on a handler's small stack.
    std::memset(static_cast<void*>(&Fault), 0, sizeof Fault);
    Fault.outcome = SimOutcome::Running;
    Fault.kind = kind;
    Fault.call = InCall ? Call : SimPluginCall::Thread;
    Fault.entryReason = EntryReason;
    Fault.script = InCall && CallIsScript;
    Fault.inFrame = Fault.script || (!InCall && FrameUnderWay); // a thread of the plugin's, while a frame ran
    Fault.frame = SimFrame();
    Fault.time = SimTime();
    Fault.limit = kind == SimBreak::Overdue ? Limits.milliseconds : kind == SimBreak::Budget ? Limits.operations : 0;
    Fault.at.module = Fault.caller.module = -1;
    return &Fault;
}

void SimPublishFault(SimOutcome outcome)
{
    std::atomic_thread_fence(std::memory_order_release);
    Fault.outcome = outcome;
}

void SimSetLastWords(void (*lastWords)(const SimFault& fault))
{
    LastWords = lastWords;
}

void SimEndInHandler(int signal)
{
    if (LastWords)
        LastWords(Fault);
    // Nobody to say it: the program dies of the signal, as it would have without a handler, or
    // ends as the plugin asked it to.
    if (signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    std::_Exit(signal != 0 ? 128 + signal : static_cast<int>(Fault.code));
}

// A break the host found itself: recorded, unless the plugin had broken already.
static void Record(SimBreak kind, SimOutcome outcome)
{
    if (SimClaimFault(kind))
        SimPublishFault(outcome);
}

// [SECTION] Guarded calls

bool SimEnterPlugin(SimPluginCall pluginCall, uint8_t entryReason, bool script, void (*call)(void* context),
                    void* context)
{
    if (Fault.outcome != SimOutcome::Running)
        return false;
    const bool          outermost = !PlatformInGuard();
    const bool          outerInCall = InCall, outerScript = CallIsScript;
    const SimPluginCall outerCall = Call;
    const uint8_t       outerReason = EntryReason;
    if (outermost)
        Operations = 0;
    InCall = true;
    Call = pluginCall;
    EntryReason = entryReason;
    CallIsScript = script;
    if (script)
        FrameUnderWay = true;
    const bool returned = PlatformGuard(call, context, outermost ? Limits.milliseconds : 0, Limits.catchSignals);
    if (script)
        FrameUnderWay = false;
    InCall = outerInCall;
    Call = outerCall;
    EntryReason = outerReason;
    CallIsScript = outerScript;
    return returned && Fault.outcome == SimOutcome::Running; // a break the host found may return
}

void SimEscaped()
{
    std::string type, message;
    SimCurrentException(&type, &message);
    if (SimFault* fault = SimClaimFault(SimBreak::Escape)) {
        SimCopyText(fault->name, sizeof fault->name, type.c_str());
        SimCopyText(fault->message, sizeof fault->message, message.c_str());
        SimPublishFault(SimOutcome::Crashed);
    }
}

void SimLeavePlugin()
{
    PlatformLeaveGuard();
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
    SimLeaveIfBroken(); // broken by a call nested in this one, or on another thread
    if (++Operations > Limits.operations) {
        Record(SimBreak::Budget, SimOutcome::Hung);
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
        Record(SimBreak::CutShort, SimOutcome::Stopped);
    else
        Record(SimBreak::Overdue, SimOutcome::Hung);
    return true;
}

void SimLeaveIfOverdue()
{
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
    std::memset(static_cast<void*>(&Fault), 0, sizeof Fault);
    Fault.outcome = SimOutcome::Running;
    Claimed = false;
}

const SimFault& SimPluginFault()
{
    return Fault;
}

void SimSetLimits(const SimLimits& limits)
{
    Limits = limits;
}

const SimLimits& SimCurrentLimits()
{
    return Limits;
}

std::vector<SimSourcePlace> SimSourcePlaces(const std::string& path, const std::vector<uint64_t>& offsets)
{
    return PlatformSourcePlaces(path, offsets);
}
