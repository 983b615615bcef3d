// A plugin that breaks: every call into it runs inside a guard (os.h), and what breaks it
// becomes the one fault (simhost.h), after which none of it runs again. What counts against a
// call's limits is counted here too: the host operations it makes, and the time it takes,
// which the guard's timer measures and the host's safe points look at.
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "simhost/os.h"
#include "simhost/simhost_internal.h"

// [SECTION] State

static SimFault  Fault;
static SimLimits Limits;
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

static std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string SimAccessWords(char access, uint64_t address)
{
    const char* verb = access == 'w' ? "writing" : access == 'r' ? "reading" : access == 'x' ? "executing" : "at";
    const char* note = address == 0 ? " (a null pointer)" : address < 0x10000 ? " (near a null pointer)" : "";
    return std::string(verb) + " address " + Hex(address) + note;
}

std::string SimAbortWords()
{
    return "abort (SIGABRT), as abort() or a failed assertion raises it";
}

std::string SimOffsetWords(const std::string& module, uint64_t offset)
{
    return module + "+" + Hex(offset);
}

// "std::runtime_error ("no marker")", for the exception being handled.
static std::string CurrentExceptionWords()
{
    std::string           words = "an exception of a type it did not name";
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type) {
        int   status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        words = name ? name : type->name();
        std::free(name);
    }
    try {
        throw;
    } catch (const std::exception& exception) {
        words += " (\"" + std::string(exception.what()) + "\")";
    } catch (...) {
    }
    return words;
}

// [SECTION] Recording

static thread_local const char* During = ""; // the plugin call under way, for what the host finds itself
static thread_local bool        DuringScript = false;

static void Record(SimOutcome outcome, const std::string& what, const std::string& where)
{
    if (Fault.outcome != SimOutcome::Running)
        return; // the first fault is the one that broke it
    Fault.outcome = outcome;
    Fault.what = what;
    Fault.where = where;
    Fault.during = During;
    Fault.frame = SimFrame();
    Fault.time = SimTime();
    Fault.inFrame = DuringScript;
}

static std::string OverdueWords()
{
    return "it ran for " + SecondsOf(Limits.milliseconds) + " " + WithoutEnding(DuringScript);
}

// What a guard that came back early saw, in words.
static void RecordGuardFault(const PlatformFault& fault)
{
    if (fault.timedOut) {
        Record(SimOutcome::Hung, OverdueWords(), PlatformAddressWords(fault.instruction));
    } else if (fault.signal) {
        std::string where = PlatformAddressWords(fault.instruction);
        if (fault.caller)
            where += (where.empty() ? "" : ", ") + std::string("called from ") + PlatformAddressWords(fault.caller);
        Record(SimOutcome::Crashed, PlatformSignalWords(fault), where);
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
    return returned;
}

std::string SimEscapeWords(const std::string& exception)
{
    return "a C++ exception escaped it: " + exception;
}

void SimEscaped()
{
    Record(SimOutcome::Crashed, SimEscapeWords(CurrentExceptionWords()), "");
}

void SimLeavePlugin()
{
    PlatformLeaveGuard();
}

void SimPluginBroke(SimOutcome outcome, const std::string& what, const std::string& where)
{
    Record(outcome, what, where);
    if (PlatformInGuard())
        PlatformLeaveGuard();
}

void SimHostSafePoint()
{
    if (!PlatformInGuard())
        return;
    if (Fault.outcome != SimOutcome::Running)
        PlatformLeaveGuard(); // broken by a call nested in this one
    if (++Operations > Limits.operations)
        SimPluginBroke(
            SimOutcome::Hung,
            "it made " + std::to_string(Limits.operations) + " host operations " + WithoutEnding(DuringScript), "");
    SimLeaveIfOverdue();
}

bool SimFrameOverdue()
{
    return PlatformInGuard() && PlatformOverdue();
}

void SimLeaveIfOverdue()
{
    if (SimFrameOverdue())
        SimPluginBroke(SimOutcome::Hung, OverdueWords(), "");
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
