// simhost on Linux: guards around every call into the plugin. A fatal signal in the plugin's
// code, or in a thread it started, and a time limit or a stop that finds the plugin's code
// running or waiting in a system call, are noted in the fault record and go back to the guard
// with a jump; what the port finds is in fault_place.cpp. A call that stays where no jump is
// safe, and a fault where none is, end the program in the handler with the program's last words.
//
// Index:
//   [SECTION] State
//   [SECTION] The way back
//   [SECTION] Fatal signals
//   [SECTION] The timer
//   [SECTION] Guards
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <setjmp.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "simhost/platform/posix/posix.h"
#include "simhost/platform/posix/sanitizers.h"
#include "simhost/simhost_internal.h"

// [SECTION] State

constexpr int      FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int      TimerSignal = SIGALRM;
constexpr uint32_t TimerRepeatMs = 100;           // past the limit, how often to look again for the plugin's own code
constexpr uint32_t CutShortRepeatMs = 10;         // the same when the program is to end, which a user waits for
constexpr size_t   AlternateStackBytes = 1 << 16; // the handlers run there: a stack that overflowed has no room

struct Guard {
    sigjmp_buf jump;
    Guard*     outer;
    bool       enteredOnFiber;
    bool       catchSignals;
    bool       leftFiber; // the way back left the script's fiber for good
};

// Per thread: the guard its plugin call runs in, and whether its time limit has passed.
static SIMHOST_TLS Guard*                     CurrentGuard = nullptr;
static SIMHOST_TLS volatile std::sig_atomic_t Overdue = 0;
static SIMHOST_TLS volatile std::sig_atomic_t CutShort = 0;
static SIMHOST_TLS int64_t                    OverdueSinceMs = 0; // when the first tick found it overdue
static SIMHOST_TLS bool                       TimerMade = false;
static SIMHOST_TLS timer_t                    Timer;
static SIMHOST_TLS void*                      AlternateStack = nullptr; // set, it stays for the thread's life

// Process-wide: the timer of the thread that runs the outermost guard with a timer, which a
// signal on any thread arms, and what it was armed for. The first thread to enter such a
// guard holds them until it leaves it; another's guard meanwhile (a key event from another
// thread) keeps its own timer and leaves them alone. Lock-free, so handlers may use them.
enum GuardTimerState : int { TimerFree, TimerClaimed, TimerSet };
static std::atomic<timer_t>           GuardTimer{};
static std::atomic<int>               GuardTimerState{TimerFree};
static SIMHOST_TLS bool               HoldsGuardTimer = false;
static std::atomic<std::sig_atomic_t> CutShortAsked{0};      // the program is to end
static std::atomic<std::sig_atomic_t> TakeOutAsked{0};       // the plugin broke on another thread
static std::atomic<bool>              ThreadsWatched{false}; // a fault of a thread of the plugin's is its fault
static_assert(std::atomic<timer_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

static bool GuardTimerSet()
{
    return GuardTimerState.load() == TimerSet;
}

// The handlers that were there before ours, for a signal that is not the plugin's: the
// program's default, or a sanitizer's, which then reports it as it would have.
static struct sigaction  PreviousActions[NSIG];
static std::atomic<bool> FatalHandlersInstalled{false}, TimerHandlerInstalled{false};

static int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Fires after firstMs, then every repeatMs until set again; 0 and 0 disarm it. Async-signal-safe.
static void SetTimer(timer_t timer, uint32_t firstMs, uint32_t repeatMs)
{
    itimerspec when{};
    when.it_value = {static_cast<time_t>(firstMs / 1000), static_cast<long>(firstMs % 1000) * 1000000};
    when.it_interval = {static_cast<time_t>(repeatMs / 1000), static_cast<long>(repeatMs % 1000) * 1000000};
    timer_settime(timer, 0, &when, nullptr);
}

// [SECTION] The way back

// Back to the guard, from its thread: the handlers' way out and the host's. Async-signal-safe.
[[noreturn]] static void Leave(Guard* guard)
{
    if (PosixRunningScript() && !guard->enteredOnFiber) {
        // As when the script returns: this stack will never run again.
        guard->leftFiber = true;
        PosixLeaveScriptForGood();
    }
    siglongjmp(guard->jump, 1);
}

// The guard's thread leaves at its next tick; this thread never runs the plugin again.
void PlatformTakeOutSoon()
{
    TakeOutAsked = 1;
    if (GuardTimerSet())
        SetTimer(GuardTimer, 1, CutShortRepeatMs);
}

void PosixLeaveOrPark()
{
    if (CurrentGuard)
        Leave(CurrentGuard);
    PlatformTakeOutSoon();
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    for (;;)
        pause();
}

#if defined(__x86_64__)
static uintptr_t Register(void* context, int which)
{
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[which]);
}
static uintptr_t InstructionOf(void* context)
{
    return Register(context, REG_RIP);
}
static uintptr_t StackPointerOf(void* context)
{
    return Register(context, REG_RSP);
}
// A page fault (trap 14) says in its error code whether it wrote (bit 1) or fetched an
// instruction (bit 4).
static char AccessOf(void* context)
{
    if (Register(context, REG_TRAPNO) != 14)
        return 0;
    const uintptr_t error = Register(context, REG_ERR);
    return (error & 16) ? 'x' : (error & 2) ? 'w' : 'r';
}
#else
static uintptr_t InstructionOf(void*)
{
    return 0;
}
static uintptr_t StackPointerOf(void*)
{
    return 0;
}
static char AccessOf(void*)
{
    return 0;
}
#endif

// How far up a fault's stack a word may be read: the script's stack, or a little of the thread's.
static uintptr_t StackTop(uintptr_t stackPointer)
{
    return PosixRunningScript() ? PosixScriptStackTop() : stackPointer + 8192;
}

// [SECTION] Fatal signals

// Not the plugin's: the handler before ours takes it. A fault happens again when this returns;
// a signal that was sent is sent again.
static void PassOn(int signal, const siginfo_t* info)
{
    sigaction(signal, &PreviousActions[signal], nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

static bool IsStackOverflow(uintptr_t address, uintptr_t stackPointer)
{
    return PosixOnGuardPage(address) || (address < stackPointer + 4096 && address + 65536 > stackPointer);
}

static void NoteSignal(SimFault* fault, int signal, const siginfo_t* info, void* context, const PosixChain& chain)
{
    fault->code = signal;
    fault->detail = info->si_code;
    fault->address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (signal == SIGSEGV || signal == SIGBUS)
        fault->access = AccessOf(context);
    const uintptr_t stackPointer = StackPointerOf(context);
    fault->stackOverflow = signal == SIGSEGV && stackPointer && IsStackOverflow(fault->address, stackPointer);
    PosixNoteChain(fault, chain);
}

static void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    Guard* const guard = CurrentGuard;
    if (guard ? !guard->catchSignals : !ThreadsWatched) {
        PassOn(signal, info);
        return;
    }
    static SIMHOST_TLS PosixChain chain; // off the handler's small stack
    const uintptr_t               instruction = InstructionOf(context), stackPointer = StackPointerOf(context);
    const bool                    overflow =
        signal == SIGSEGV && IsStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr), stackPointer);
    PosixReadChain(&chain, instruction, stackPointer, overflow ? 0 : StackTop(stackPointer));
    if (!guard && !PosixPluginFrame(chain)) {
        PassOn(signal, info); // a thread of the host's, or of a library's
        return;
    }
    SimFault* const fault = PosixHost().claimFault(SimBreak::Signal);
    if (!fault)
        PosixLeaveOrPark(); // it had broken already: this is its way out breaking too
    NoteSignal(fault, signal, info, context, chain);
    fault->noWayBack = PosixWhyNotLeave(signal, instruction, chain);
    fault->loader = static_cast<uint8_t>(PosixLoaderRuns());
    if (fault->noWayBack != SimNoWayBack::None)
        PosixHost().endInHandler(signal);
    PosixHost().publishFault(SimOutcome::Crashed);
    PosixLeaveOrPark();
}

// [SECTION] The timer

// How long past the limit, or past a stop, the guard's thread may run elsewhere than in the
// plugin's code or its waits before it counts as stuck there: a safe point of the host's comes
// far sooner. Stopping, a user waits.
constexpr int64_t StuckAfterMs = 5000, StuckStoppingAfterMs = 1500;

// The plugin taken out of where the timer found it: its own code, or a wait of its own in a
// system call. Anywhere else the host's code runs, which acts at its next safe point, unless
// it stays there: then the program ends in the handler.
static void OnTimer(int signal, siginfo_t*, void* context)
{
    Guard* const guard = CurrentGuard;
    if (!guard)
        return; // it came as the guard ended
    if (CutShortAsked)
        CutShort = 1;
    if (!TakeOutAsked || CutShort)
        Overdue = 1;
    if (OverdueSinceMs == 0)
        OverdueSinceMs = NowMs();
    const uintptr_t instruction = InstructionOf(context), stackPointer = StackPointerOf(context);
    const bool      inPlugin = PosixInPluginCode(instruction);
    const bool      waiting = !inPlugin && PosixInterruptedWait(context);
    const bool      stuck = NowMs() - OverdueSinceMs > (CutShort || TakeOutAsked ? StuckStoppingAfterMs : StuckAfterMs);
    if (!inPlugin && !waiting && !stuck)
        return;
    static SIMHOST_TLS PosixChain chain;
    PosixReadChain(&chain, instruction, stackPointer, StackTop(stackPointer));
    if (waiting && !PosixPluginFrame(chain))
        return; // a wait of the host's own, which its caller ends
    const SimOutcome outcome = CutShort ? SimOutcome::Stopped : SimOutcome::Hung;
    if (SimFault* const fault = PosixHost().claimFault(CutShort ? SimBreak::CutShort : SimBreak::Overdue)) {
        PosixNoteChain(fault, chain);
        fault->waiting = waiting;
        fault->noWayBack = inPlugin || waiting ? SimNoWayBack::None : SimNoWayBack::Stuck;
        PosixHost().publishFault(outcome);
    }
    if (!inPlugin && !waiting)
        PosixHost().endInHandler(signal);
    Leave(guard);
}

static void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, TimerSignal);
    sigaction(signal, &action, previous);
}

static void PrepareSignals(bool catchSignals, uint32_t limitMs)
{
    if (catchSignals && !FatalHandlersInstalled.exchange(true)) {
        PosixPrepareFaultPlaces();
        for (int signal : FatalSignals)
            InstallHandler(signal, OnFatalSignal, &PreviousActions[signal]);
    }
    if (catchSignals)
        ThreadsWatched = true;
    if ((limitMs || catchSignals) && !TimerHandlerInstalled.exchange(true))
        InstallHandler(TimerSignal, OnTimer, &PreviousActions[TimerSignal]);
    if (catchSignals && !AlternateStack) {
        // Held here as well as by the kernel, so that a leak checker sees it in use.
        stack_t stack{};
        stack.ss_sp = std::malloc(AlternateStackBytes);
        stack.ss_size = AlternateStackBytes;
        if (stack.ss_sp && sigaltstack(&stack, nullptr) == 0)
            AlternateStack = stack.ss_sp;
        else
            std::free(stack.ss_sp);
    }
}

// A timer of this thread's own, whose signal comes to this thread: the one running the plugin.
static void MakeTimer()
{
    if (TimerMade)
        return;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = TimerSignal;
    event._sigev_un._tid = gettid(); // sigev_notify_thread_id, which this C library does not name yet
    TimerMade = timer_create(CLOCK_MONOTONIC, &event, &Timer) == 0;
}

// [SECTION] Guards

// The outermost guard of a thread that times its calls makes its timer the one every thread
// arms, unless another thread's guard holds it; it starts afresh.
static void EnterOutermost(uint32_t limitMs, bool catchSignals)
{
    Overdue = 0;
    CutShort = 0;
    OverdueSinceMs = 0;
    if (!limitMs && !catchSignals)
        return;
    MakeTimer();
    if (!TimerMade)
        return;
    int free = TimerFree;
    if (GuardTimerState.compare_exchange_strong(free, TimerClaimed)) {
        HoldsGuardTimer = true;
        CutShortAsked = 0;
        TakeOutAsked = 0;
        GuardTimer = Timer;
        GuardTimerState = TimerSet;
    }
    if (limitMs)
        SetTimer(Timer, limitMs, TimerRepeatMs);
}

static void LeaveOutermost()
{
    if (!TimerMade)
        return;
    SetTimer(Timer, 0, 0);
    if (HoldsGuardTimer) {
        HoldsGuardTimer = false;
        GuardTimerState = TimerFree;
    }
}

bool PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals)
{
    Guard guard;
    guard.outer = CurrentGuard;
    guard.enteredOnFiber = PosixRunningScript();
    guard.catchSignals = catchSignals;
    guard.leftFiber = false;
    const bool outermost = !guard.outer;
    if (catchSignals || limitMs)
        PrepareSignals(catchSignals, limitMs);
    if (outermost)
        EnterOutermost(limitMs, catchSignals);
    CurrentGuard = &guard;
    bool returned = true;
    if (sigsetjmp(guard.jump, 0) == 0) {
        call(context);
    } else {
        // Read back through memory: a handler wrote it, after sigsetjmp.
        Guard* const left = CurrentGuard;
        if (left->leftFiber)
            PosixBackOnHost();
        PosixLoaderLeft();
        // The handler's signals stay blocked after a jump out of it.
        sigset_t handled;
        sigemptyset(&handled);
        for (int signal : FatalSignals)
            sigaddset(&handled, signal);
        sigaddset(&handled, TimerSignal);
        pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
        returned = false;
    }
    CurrentGuard = guard.outer;
    if (outermost)
        LeaveOutermost();
    return returned;
}

void PlatformLeaveGuard()
{
    Leave(CurrentGuard);
}

bool PlatformInGuard()
{
    return CurrentGuard != nullptr;
}

bool PlatformOverdue()
{
    return Overdue != 0;
}

// The timer's signal, at once and then often: its handler takes the plugin out once it finds
// the plugin's own code running. Not at this very moment, which is inside the caller's
// signal handler, on whichever thread the signal came to.
void PlatformCutShort()
{
    if (!GuardTimerSet())
        return;
    CutShortAsked = 1;
    SetTimer(GuardTimer, 1, CutShortRepeatMs);
}

// The timer's signal once the grace has passed, and often after: if the guard is still there
// then, its handler takes the plugin out as PlatformCutShort's does. A guard that ends first
// disarms it.
void PlatformStopSoon(uint32_t graceMs)
{
    if (!GuardTimerSet())
        return;
    CutShortAsked = 1;
    SetTimer(GuardTimer, graceMs > 0 ? graceMs : 1, CutShortRepeatMs);
}

bool PlatformWasCutShort()
{
    return CutShort != 0 || CutShortAsked != 0;
}
