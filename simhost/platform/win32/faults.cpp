// simhost on Windows: the catcher of the plugin's faults (win32.h), for a program that runs a
// plugin DLL for the host. Each fault's facts go into one record, handed to the program's
// report, which ends the process: nothing of the plugin runs again, its detach included.
// Nothing here allocates once the catcher is set, but an escaped exception's words: a fault
// may have come with the heap's lock held.
//
// Index:
//   [SECTION] State
//   [SECTION] The chain
//   [SECTION] Reports
//   [SECTION] Faults of the system's and abort()
//   [SECTION] The watchdog: hangs, and stacks that overflowed
//   [SECTION] Ends of the process
#include <csignal>
#include <cstring>

#include "simhost/platform/win32/win32.h"

// [SECTION] State

static void (*Report)(const SimFault& fault) = nullptr;
static void* (*Plugin)() = nullptr;
static CRITICAL_SECTION* ReportLock = nullptr; // the program's, around what it writes
static SimFault          Facts;                // the one fault, filled by the thread that found it first
static LONG              Claimed = 0;          // by that thread; others wait for the process's end
static DWORD             MainThreadId = 0;     // the one that runs the commands: any other is a thread of the plugin's

// The watchdog's: what it looks after, and what wakes it.
static HANDLE        Watchdog = nullptr;
static HANDLE        WakeWatchdog = nullptr;
static HANDLE        MainThread = nullptr;
static volatile LONG CallLimitMs = 0; // of the call under way; 0 while none is
static volatile LONG CallStart = 0;   // GetTickCount when it started
static CONTEXT       OverflowContext; // a thread whose stack overflowed, for the watchdog to unwind
static volatile LONG OverflowWaits = 0;
static volatile LONG OverflowTold = 0; // the watchdog has read the overflowed stack
static DWORD         OverflowThreadId = 0;
constexpr DWORD      WatchEveryMs = 20;

// A program that recovers (Win32CatchFaultsInGuards): the call its guard runs, and whether the
// guard has the thread back.
static bool             Recovers = false;
static Win32Guards      Guards{};           // theirs, when it recovers
static PlatformHost     HostForLastWords{}; // the host's, for the program's end where it cannot come back
static CRITICAL_SECTION NoLock;             // the recovering program writes nothing the watchdog waits for
static volatile LONG    CallUnderWay = 0;
static volatile LONG    CutShortAsked = 0, StopSoonAsked = 0, StopAt = 0;
static volatile LONG    OverdueNow = 0, CutShortNow = 0;
static DWORD            OverdueSince = 0; // when the watchdog first found the call overdue
static bool             OverdueSeen = false;
static volatile LONG    GuardHasIt = 0;
static volatile LONG    AwaitingGuard = 0; // the watchdog waits for the guard to have its thread back
static DWORD            AwaitingSince = 0;
static SimOutcome       AwaitedOutcome = SimOutcome::Crashed;

static bool InPlugin(uintptr_t address)
{
    const auto base = reinterpret_cast<uintptr_t>(Plugin ? Plugin() : nullptr);
    if (!base || address < base)
        return false;
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return address - base < nt->OptionalHeader.SizeOfImage;
}

// [SECTION] The chain

struct Chain {
    uintptr_t frames[SimChainRoom] = {};
    uint32_t  more[SimChainRoom] = {};
    int       count = 0;
};

struct StackBounds {
    uintptr_t low = 0, high = 0;
};

// The reservation that holds an address of a stack: a thread's, or a fiber's.
static StackBounds BoundsAround(uintptr_t address)
{
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region))
        return {};
    StackBounds bounds{reinterpret_cast<uintptr_t>(region.AllocationBase), 0};
    for (uintptr_t at = bounds.low;; at += region.RegionSize) {
        if (!VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) ||
            reinterpret_cast<uintptr_t>(region.AllocationBase) != bounds.low)
            break;
        bounds.high = at + region.RegionSize;
    }
    return bounds;
}

// The calls that led to where a context stands, from the system's unwinder, which reads the
// tables every x64 module carries: where it happened, then each caller's return address, a run
// of the same frame kept once with its count. Within its stack, so that a broken one ends the
// chain rather than the report.
__attribute__((noinline)) static void UnwindFrom(const CONTEXT& from, Chain* chain)
{
    constexpr int     MostFramesWalked = 1 << 20;
    CONTEXT           context = from;
    const StackBounds stack = BoundsAround(context.Rsp);
    for (int walked = 0;
         walked < MostFramesWalked && context.Rip && context.Rsp >= stack.low && context.Rsp + 8 <= stack.high;
         ++walked) {
        if (chain->count > 0 && chain->frames[chain->count - 1] == context.Rip)
            ++chain->more[chain->count - 1];
        else if (chain->count < SimChainRoom)
            chain->frames[chain->count++] = context.Rip;
        else
            break;
        DWORD64           base = 0;
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (function) {
            void*   handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &establisher,
                             nullptr);
        } else { // a function that calls none has no table: its return address is on top
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
        }
    }
}

// For a place outside the plugin's code that the unwinder could not get past: the first word
// up the stack that points into the plugin's, most likely the return address of its call.
static uintptr_t CallerOnTheStack(uintptr_t stackPointer)
{
    const StackBounds stack = BoundsAround(stackPointer);
    for (uintptr_t at = stackPointer & ~uintptr_t{7}; at + 8 <= stack.high && at - stackPointer < 65536; at += 8)
        if (InPlugin(*reinterpret_cast<const uintptr_t*>(at)))
            return *reinterpret_cast<const uintptr_t*>(at);
    return 0;
}

// Into the record: where it happened, the plugin's call when that is not in its code, and the
// chain to the plugin's outermost frame.
static void NoteChain(const Chain& chain, uintptr_t at, uintptr_t stackPointer)
{
    Facts.at = SimPlaceOf(&Facts, at, false, PlatformModuleOf);
    int shown = 0;
    for (int i = 0; i < chain.count; ++i)
        if (InPlugin(chain.frames[i]))
            shown = i + 1;
    for (int i = 0; i < shown; ++i) {
        Facts.chain[i] = SimPlaceOf(&Facts, chain.frames[i], i > 0, PlatformModuleOf);
        Facts.chain[i].more = chain.more[i];
    }
    Facts.chainLength = shown;
    uintptr_t caller = 0;
    for (int i = 1; i < chain.count && !InPlugin(at) && !caller; ++i)
        if (InPlugin(chain.frames[i]))
            caller = chain.frames[i];
    if (!InPlugin(at) && !caller && stackPointer)
        caller = CallerOnTheStack(stackPointer);
    if (caller)
        Facts.caller = SimPlaceOf(&Facts, caller, true, PlatformModuleOf);
}

// [SECTION] Reports

// The record for the thread that found a fault first; null for any other, which then waits
// for the process's end.
static SimFault* Claim(SimBreak kind)
{
    if (InterlockedCompareExchange(&Claimed, 1, 0) != 0)
        return nullptr;
    Facts.kind = kind;
    Facts.at.module = Facts.caller.module = -1;
    Facts.call = GetCurrentThreadId() == MainThreadId ? SimPluginCall::Script : SimPluginCall::Thread;
    return &Facts;
}

[[noreturn]] static void WaitForTheEnd()
{
    for (;;)
        Sleep(INFINITE);
}

static void BringMainBackLater(bool suspended, SimOutcome outcome);

// From the thread that found the fault, the watchdog's aside: the report ends the process, or,
// in a program that recovers, the facts are kept and the thread that runs the call is brought
// back to its guard; a thread of the plugin's own is left where it is.
[[noreturn]] static void Tell()
{
    Report(Facts);
    if (Recovers) {
        if (GetCurrentThreadId() == MainThreadId) {
            Guards.returnToGuard();
            WaitForTheEnd(); // not reached
        }
        // A thread of the plugin's: the guard's thread goes back, and this one ends, so that a
        // wait for it (a join) ends too, and with it the wait that holds the guard's thread.
        BringMainBackLater(false, SimOutcome::Crashed);
        ExitThread(3);
    }
    TerminateProcess(GetCurrentProcess(), 3);
    WaitForTheEnd();
}

// [SECTION] Faults of the system's and abort()

// The system's exceptions that end a program, and no others: a C++ exception on its way to a
// catch, a debugger's breakpoint or a message to one pass on.
static bool IsFatal(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case STATUS_STACK_BUFFER_OVERRUN:
    case STATUS_HEAP_CORRUPTION: return true;
    default: return false;
    }
}

static void NoteException(const EXCEPTION_RECORD& record)
{
    Facts.code = record.ExceptionCode;
    Facts.stackOverflow = record.ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2) {
        const ULONG_PTR access = record.ExceptionInformation[0];
        Facts.access = access == 1 ? 'w' : access == 8 ? 'x' : 'r';
        Facts.address = record.ExceptionInformation[1];
    }
}

// First in line, before any frame's handler: a fault of the plugin is reported however deep
// it happened, on the script's fiber too. A plugin that handles such faults itself is not
// served; none is known to. An overflowed stack has no room for the unwinder: the watchdog
// unwinds it, from another thread.
static LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (!IsFatal(record.ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    if (!Claim(SimBreak::Exception))
        WaitForTheEnd();
    NoteException(record);
    if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW && Watchdog) {
        OverflowContext = *pointers->ContextRecord;
        OverflowThreadId = GetCurrentThreadId();
        InterlockedExchange(&OverflowWaits, 1);
        SetEvent(WakeWatchdog);
        if (!Recovers || OverflowThreadId != MainThreadId)
            WaitForTheEnd();
        // Short sleeps, not one long wait: the thread goes on from here, to its guard, with room.
        while (!OverflowTold)
            Sleep(5);
        InterlockedExchange(&OverflowTold, 0);
        pointers->ContextRecord->Rsp = Guards.roomToEscape(pointers->ContextRecord->Rsp);
        pointers->ContextRecord->Rip = reinterpret_cast<DWORD64>(Guards.escapeEntry);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    Chain chain;
    UnwindFrom(*pointers->ContextRecord, &chain);
    NoteChain(chain, reinterpret_cast<uintptr_t>(record.ExceptionAddress), pointers->ContextRecord->Rsp);
    Tell();
}

// abort() in the C runtime that the plugin shares with this program raises SIGABRT.
static void OnAbort(int)
{
    if (!Claim(SimBreak::Abort))
        WaitForTheEnd();
    CONTEXT context;
    RtlCaptureContext(&context);
    Chain chain;
    UnwindFrom(context, &chain);
    // From the one that raised it: this handler's own frame is no part of what happened.
    Chain raised;
    for (int i = 1; i < chain.count; ++i) {
        raised.frames[raised.count] = chain.frames[i];
        raised.more[raised.count++] = chain.more[i];
    }
    NoteChain(raised, 0, 0);
    Tell();
}

void Win32ReportEscape()
{
    std::string type, message;
    SimCurrentException(&type, &message);
    if (!Claim(SimBreak::Escape))
        WaitForTheEnd();
    SimCopyText(Facts.name, sizeof Facts.name, type.c_str());
    SimCopyText(Facts.message, sizeof Facts.message, message.c_str());
    Tell();
}

// [SECTION] The watchdog: hangs, and stacks that overflowed

// Where the thread that runs the commands stands, suspended.
static CONTEXT MainContext()
{
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    GetThreadContext(MainThread, &context);
    return context;
}

// The thread that runs the commands, stopped where it runs past its call's limit.
static void ReportHang()
{
    if (!Claim(SimBreak::Overdue))
        return;
    // Not while it writes: its report would wait for a writer that never goes on.
    EnterCriticalSection(ReportLock);
    SuspendThread(MainThread);
    CONTEXT context = MainContext();
    Facts.limit = static_cast<uint32_t>(CallLimitMs);
    Facts.call = SimPluginCall::Script;
    Chain chain;
    UnwindFrom(context, &chain);
    NoteChain(chain, context.Rip, context.Rsp);
    Facts.waiting = !InPlugin(context.Rip);
    Tell();
}

// The guard's thread, suspended or not, made to go on at the way back to its guard, on a
// stack with room: from its own code, from a fault of another thread's, or from a wait of the
// system's that it then leaves at its next return to the program.
static void BringMainBack(bool suspended)
{
    if (!suspended)
        SuspendThread(MainThread);
    CONTEXT context = MainContext();
    context.Rsp = Guards.roomToEscape(context.Rsp);
    context.Rip = reinterpret_cast<DWORD64>(Guards.escapeEntry);
    SetThreadContext(MainThread, &context);
    ResumeThread(MainThread);
}

// Where the program cannot take the thread back: it ends with the host's last words, the
// facts the host's own record. The thread is held where it is.
[[noreturn]] static void EndWithLastWords(SimOutcome outcome)
{
    if (Facts.noWayBack == SimNoWayBack::None)
        Facts.noWayBack = SimNoWayBack::LibraryCalled; // a wait of the system's held it there
    if (SimFault* fault = HostForLastWords.claimFault(Facts.kind)) {
        const SimFault host = *fault;
        *fault = Facts;
        fault->outcome = host.outcome;
        fault->frame = host.frame;
        fault->time = host.time;
        fault->inFrame = fault->call == SimPluginCall::Script;
        fault->script = fault->inFrame;
        HostForLastWords.publishFault(outcome);
    }
    HostForLastWords.endInHandler(0);
    WaitForTheEnd();
}

// The guard's thread brought back; should a wait of the system's hold it there past a moment,
// the watchdog ends the program with the host's last words (AwaitGuard).
static void BringMainBackLater(bool suspended, SimOutcome outcome)
{
    InterlockedExchange(&GuardHasIt, 0);
    BringMainBack(suspended);
    AwaitedOutcome = outcome;
    AwaitingSince = GetTickCount();
    InterlockedExchange(&AwaitingGuard, 1);
    SetEvent(WakeWatchdog);
}

static void AwaitGuard()
{
    if (!AwaitingGuard)
        return;
    if (GuardHasIt) {
        InterlockedExchange(&AwaitingGuard, 0);
    } else if (GetTickCount() - AwaitingSince > 1500) {
        SuspendThread(MainThread);
        EndWithLastWords(AwaitedOutcome);
    }
}

static bool InModule(uintptr_t address, const char* name)
{
    char     path[MAX_PATH];
    uint64_t offset = 0;
    if (!PlatformModuleOf(address, path, sizeof path, &offset))
        return false;
    const char* file = std::strrchr(path, '\\');
    return _stricmp(file ? file + 1 : path, name) == 0;
}

// Stopped in a call of the system's that waits: the instruction after a system call, or, under
// wine, anywhere in ntdll.
static bool Waiting(uintptr_t at)
{
    const auto               code = reinterpret_cast<const unsigned char*>(at);
    MEMORY_BASIC_INFORMATION region{};
    const bool               readable = VirtualQuery(code - 2, &region, sizeof region) && region.State == MEM_COMMIT;
    return (readable && code[-2] == 0x0F && code[-1] == 0x05) || InModule(at, "ntdll.dll");
}

// A call of the guard's past its limit, or under way when the program is to end: taken out of
// the plugin's code or a wait of its, and after a while anywhere but the host's code.
static void CheckCall()
{
    const DWORD now = GetTickCount();
    const bool  cut = CutShortAsked || (StopSoonAsked && static_cast<LONG>(now - static_cast<DWORD>(StopAt)) >= 0);
    const LONG  limit = CallLimitMs;
    if (!cut && !(limit > 0 && static_cast<LONG>(now - static_cast<DWORD>(CallStart)) > limit))
        return;
    InterlockedExchange(&CutShortNow, cut ? 1 : 0);
    InterlockedExchange(&OverdueNow, 1);
    OverdueSince = OverdueSeen ? OverdueSince : now;
    OverdueSeen = true;
    SuspendThread(MainThread);
    CONTEXT context = MainContext();
    Chain   chain;
    UnwindFrom(context, &chain);
    bool pluginFrame = false;
    for (int i = 0; i < chain.count; ++i)
        pluginFrame = pluginFrame || InPlugin(chain.frames[i]);
    const bool inPlugin = InPlugin(context.Rip), waiting = !inPlugin && pluginFrame && Waiting(context.Rip);
    const bool stuck = now - OverdueSince > (cut ? 1500u : 5000u);
    if ((!inPlugin && !waiting && !stuck) || !Claim(cut ? SimBreak::CutShort : SimBreak::Overdue)) {
        ResumeThread(MainThread);
        return;
    }
    Facts.call = SimPluginCall::Script;
    Facts.limit = static_cast<uint32_t>(limit);
    NoteChain(chain, context.Rip, context.Rsp);
    Facts.waiting = waiting;
    Facts.noWayBack = inPlugin || waiting ? SimNoWayBack::None : SimNoWayBack::Stuck;
    const SimOutcome outcome = cut ? SimOutcome::Stopped : SimOutcome::Hung;
    if (!inPlugin && !waiting)
        EndWithLastWords(outcome);
    Report(Facts);
    BringMainBackLater(true, outcome);
}

static DWORD WINAPI Watch(void*)
{
    for (;;) {
        WaitForSingleObject(WakeWatchdog, WatchEveryMs);
        if (InterlockedCompareExchange(&OverflowWaits, 0, 1) == 1) {
            Chain chain;
            UnwindFrom(OverflowContext, &chain);
            NoteChain(chain, OverflowContext.Rip, 0);
            if (OverflowThreadId != MainThreadId)
                Facts.call = SimPluginCall::Thread;
            if (!Recovers)
                Tell();
            Report(Facts);
            if (OverflowThreadId == MainThreadId)
                InterlockedExchange(&OverflowTold, 1); // it takes itself back
            else
                BringMainBackLater(false, SimOutcome::Crashed);
        }
        AwaitGuard();
        if (Recovers && CallUnderWay && !AwaitingGuard)
            CheckCall();
        const LONG limit = CallLimitMs;
        if (!Recovers && limit > 0 && static_cast<LONG>(GetTickCount() - static_cast<DWORD>(CallStart)) > limit)
            ReportHang();
    }
}

void Win32CallStarts(uint32_t limitMs)
{
    CallStart = static_cast<LONG>(GetTickCount());
    InterlockedExchange(&CallLimitMs, static_cast<LONG>(limitMs));
}

void Win32CallEnds()
{
    InterlockedExchange(&CallLimitMs, 0);
}

void Win32GuardCallStarts(uint32_t limitMs)
{
    InterlockedExchange(&CutShortAsked, 0);
    InterlockedExchange(&StopSoonAsked, 0);
    InterlockedExchange(&OverdueNow, 0);
    InterlockedExchange(&CutShortNow, 0);
    OverdueSeen = false;
    Win32CallStarts(limitMs);
    InterlockedExchange(&CallUnderWay, 1);
}

void Win32GuardCallEnds()
{
    InterlockedExchange(&CallUnderWay, 0);
    Win32CallEnds();
    InterlockedExchange(&GuardHasIt, 1);
}

bool Win32CallOverdue()
{
    return OverdueNow != 0;
}

bool Win32CallCutShort()
{
    return CutShortNow != 0;
}

void Win32CutShort()
{
    InterlockedExchange(&CutShortAsked, 1);
    SetEvent(WakeWatchdog);
}

void Win32StopSoon(uint32_t graceMs)
{
    InterlockedExchange(&StopAt, static_cast<LONG>(GetTickCount() + graceMs));
    InterlockedExchange(&StopSoonAsked, 1);
}

void Win32FaultTaken()
{
    InterlockedExchange(&GuardHasIt, 1);
    std::memset(static_cast<void*>(&Facts), 0, sizeof Facts);
    InterlockedExchange(&Claimed, 0);
}

// [SECTION] Ends of the process

constexpr const char* ExitFunctions[] = {"exit", "_exit", "_Exit", "quick_exit", "ExitProcess"};

// The plugin's call of one of them, as the record of its break.
template <int Which> static void PluginExits(int status)
{
    void* const call = __builtin_return_address(0);
    if (!Claim(SimBreak::Exit))
        WaitForTheEnd();
    SimCopyText(Facts.name, sizeof Facts.name, ExitFunctions[Which]);
    Facts.code = status;
    CONTEXT context;
    RtlCaptureContext(&context);
    Chain chain;
    UnwindFrom(context, &chain);
    int first = 0; // the plugin's call, past this function's own frames
    while (first < chain.count && chain.frames[first] != reinterpret_cast<uintptr_t>(call))
        ++first;
    Chain fromTheCall;
    for (int i = first; i < chain.count; ++i) {
        fromTheCall.frames[fromTheCall.count] = chain.frames[i];
        fromTheCall.more[fromTheCall.count++] = chain.more[i];
    }
    NoteChain(fromTheCall, 0, 0);
    if (Facts.chainLength > 0)
        Facts.chain[0].returnAddress = true;
    Facts.caller = SimPlaceOf(&Facts, reinterpret_cast<uintptr_t>(call), true, PlatformModuleOf);
    Tell();
}

void* Win32ExitReplacement(const char* module, const char* function)
{
    if (!Report)
        return nullptr;
    void* const replacements[] = {reinterpret_cast<void*>(&PluginExits<0>), reinterpret_cast<void*>(&PluginExits<1>),
                                  reinterpret_cast<void*>(&PluginExits<2>), reinterpret_cast<void*>(&PluginExits<3>),
                                  reinterpret_cast<void*>(&PluginExits<4>)};
    for (size_t i = 0; i < sizeof ExitFunctions / sizeof ExitFunctions[0]; ++i)
        if (std::strcmp(function, ExitFunctions[i]) == 0 && (i < 4 || _stricmp(module, "KERNEL32.dll") == 0))
            return replacements[i];
    return nullptr;
}

void Win32CatchFaultsInGuards(const Win32Guards& guards, const PlatformHost& host, void* (*plugin)())
{
    Recovers = true;
    Guards = guards;
    HostForLastWords = host;
    InitializeCriticalSection(&NoLock);
    Win32CatchFaults(guards.keep, plugin, &NoLock);
}

void Win32CatchFaults(void (*report)(const SimFault& fault), void* (*plugin)(), CRITICAL_SECTION* reportLock)
{
    Report = report;
    Plugin = plugin;
    ReportLock = reportLock;
    MainThreadId = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    AddVectoredExceptionHandler(1, OnException);
    std::signal(SIGABRT, OnAbort);
    WakeWatchdog = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Watchdog = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
}
