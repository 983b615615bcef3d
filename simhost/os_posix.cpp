// simhost on Linux: the plugin is a shared object opened with dlopen (a program that runs
// Windows DLLs under wine sets a loader of its own), and the script fiber is a ucontext with
// its own stack. The sanitizers are told about every stack switch, otherwise AddressSanitizer
// misreads the fiber's stack and ThreadSanitizer the hand-off. Guards catch the plugin's
// fatal signals and its overlong calls with signal handlers and a timer. What a fault is
// called, and where, is os_posix_words.cpp's.
//
// Index:
//   [SECTION] Modules
//   [SECTION] Fiber
//   [SECTION] Guards          signal handlers, the time limit, the way back
#include "simhost/os_posix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

#include "platform.h"
#include "simhost/os.h"
#include "simhost/simhost_internal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMHOST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define SIMHOST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SIMHOST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define SIMHOST_TSAN 1
#endif
#ifdef SIMHOST_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif
#ifdef SIMHOST_TSAN
#include <sanitizer/tsan_interface.h>
#endif

extern "C" DWORD GetTickCount()
{
    return SimPluginClockRead();
}

extern "C" void GetLocalTime(SYSTEMTIME* time)
{
    const SimLocalTime local = SimLocalTimeAt(SimPluginClockPeek());
    *time = {local.year, local.month,  local.dayOfWeek, local.day,
             local.hour, local.minute, local.second,    local.milliseconds};
}

// [SECTION] Modules

typedef BOOL (*EntryPoint)(HINSTANCE module, DWORD reason, void* reserved);

// Where the loaded plugin's code lies: a time limit takes the plugin out only while its own
// code runs, never inside the host's (an allocation, a host operation half answered).
struct CodeRange {
    uintptr_t begin, end;
};
constexpr int    MaxCodeRanges = 4;
static CodeRange PluginCode[MaxCodeRanges];
static int       PluginCodeRanges = 0;

static int NoteCodeRanges(dl_phdr_info* info, size_t, void* map)
{
    const link_map* module = static_cast<const link_map*>(map);
    if (info->dlpi_addr != module->l_addr || std::strcmp(info->dlpi_name, module->l_name) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && PluginCodeRanges < MaxCodeRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
            PluginCode[PluginCodeRanges++] = {info->dlpi_addr + segment.p_vaddr,
                                              info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
    }
    return 1;
}

// Set while dlopen or dlclose runs: the plugin's static constructors and destructors run
// inside, under the loader's lock.
static volatile std::sig_atomic_t LoaderRuns = 0;

bool PosixInLoader()
{
    return LoaderRuns != 0;
}

// Async-signal-safe: a plain read of what the load noted.
bool PosixInPluginCode(uintptr_t address)
{
    for (int i = 0; i < PluginCodeRanges; ++i)
        if (address >= PluginCode[i].begin && address < PluginCode[i].end)
            return true;
    return false;
}

void* PlatformLoadModule(const char* path, std::string* error)
{
    LoaderRuns = 1;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    LoaderRuns = 0;
    if (!module) {
        *error = dlerror();
        return nullptr;
    }
    if (!dlsym(module, "DllMain")) {
        *error = std::string(path) + " has no DllMain";
        dlclose(module);
        return nullptr;
    }
    PluginCodeRanges = 0;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0)
        dl_iterate_phdr(NoteCodeRanges, map);
    PlatformCallEntry(module, DLL_PROCESS_ATTACH);
    return module;
}

void PlatformUnloadModule(void* module)
{
    PlatformCallEntry(module, DLL_PROCESS_DETACH);
    PluginCodeRanges = 0;
    LoaderRuns = 1;
    dlclose(module);
    LoaderRuns = 0;
}

// dlclose would run the module's finalisers, which are the plugin's code too.
void PlatformAbandonModule(void* module)
{
    (void)module;
    PluginCodeRanges = 0;
}

int PlatformCallEntry(void* module, uint32_t reason)
{
    const auto entry = reinterpret_cast<EntryPoint>(dlsym(module, "DllMain"));
    return entry(static_cast<HINSTANCE>(module), reason, nullptr);
}

void PlatformAdoptModule(void* module)
{
    (void)module; // GetTickCount above already reads the virtual clock
}

void PlatformEndProcess(int status)
{
    std::fflush(nullptr);
#ifdef SIMHOST_ASAN
    __lsan_do_leak_check(); // what exit would have run, and what the tests of faults rely on
#endif
    _exit(status);
}

// [SECTION] Fiber

constexpr size_t FiberStackBytes = 1 << 20;

static ucontext_t HostContext;
static ucontext_t ScriptContext;
static void*      ScriptStack = nullptr;   // mmap'd above a guard page; null when no fiber exists
static size_t     GuardPageBytes = 0;      // an overflow of the script's stack faults there
static void*      HostFakeStack = nullptr; // AddressSanitizer's, kept while the script runs; a guard may resume for it
static void (*ScriptEntryPoint)() = nullptr;
// Initial-exec, so that the signal handlers' reads of this and the guards' state allocate nothing.
#define SIMHOST_TLS thread_local __attribute__((tls_model("initial-exec")))
static SIMHOST_TLS bool RunningScript = false; // per thread: a second thread never counts as the fiber
#ifdef SIMHOST_ASAN
static const void* HostStackBottom = nullptr;
static size_t      HostStackSize = 0;
#endif
#ifdef SIMHOST_TSAN
static void* TsanHostFiber = nullptr;
static void* TsanScriptFiber = nullptr;
#endif

// Before a switch: tell the sanitizers which stack comes next. A null save slot tells
// AddressSanitizer that the stack being left will never run again.
static void BeforeSwitch(void** fakeStack, const void* bottom, size_t size, bool toScript)
{
#ifdef SIMHOST_ASAN
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
    (void)fakeStack, (void)bottom, (void)size;
#endif
#ifdef SIMHOST_TSAN
    if (toScript)
        TsanHostFiber = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(toScript ? TsanScriptFiber : TsanHostFiber, 0);
#else
    (void)toScript;
#endif
}

static void AfterSwitchIntoScript(void* fakeStack)
{
#ifdef SIMHOST_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, &HostStackBottom, &HostStackSize);
#else
    (void)fakeStack;
#endif
}

static void AfterSwitchIntoHost(void* fakeStack)
{
#ifdef SIMHOST_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#else
    (void)fakeStack;
#endif
}

static const void* HostBottom()
{
#ifdef SIMHOST_ASAN
    return HostStackBottom;
#else
    return nullptr;
#endif
}

static size_t HostSize()
{
#ifdef SIMHOST_ASAN
    return HostStackSize;
#else
    return 0;
#endif
}

static void FiberMain()
{
    AfterSwitchIntoScript(nullptr);
    ScriptEntryPoint();
    SimScriptReturned();
    // This stack is never resumed again.
    BeforeSwitch(nullptr, HostBottom(), HostSize(), false);
    setcontext(&HostContext);
}

void FiberCreate(void (*entry)())
{
    GuardPageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapped =
        mmap(nullptr, GuardPageBytes + FiberStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        std::abort();
    mprotect(mapped, GuardPageBytes, PROT_NONE);
    ScriptStack = static_cast<char*>(mapped) + GuardPageBytes;
    ScriptEntryPoint = entry;
    getcontext(&ScriptContext);
    ScriptContext.uc_stack.ss_sp = ScriptStack;
    ScriptContext.uc_stack.ss_size = FiberStackBytes;
    ScriptContext.uc_link = nullptr;
    makecontext(&ScriptContext, FiberMain, 0);
#ifdef SIMHOST_TSAN
    TsanScriptFiber = __tsan_create_fiber(0);
#endif
}

bool FiberExists()
{
    return ScriptStack != nullptr;
}

void FiberResume()
{
    BeforeSwitch(&HostFakeStack, ScriptStack, FiberStackBytes, true);
    RunningScript = true;
    swapcontext(&HostContext, &ScriptContext);
    RunningScript = false;
    AfterSwitchIntoHost(HostFakeStack);
}

void FiberYield()
{
    void* fakeStack = nullptr;
    BeforeSwitch(&fakeStack, HostBottom(), HostSize(), false);
    swapcontext(&ScriptContext, &HostContext);
    AfterSwitchIntoScript(fakeStack);
}

void FiberDelete()
{
    if (!ScriptStack)
        return;
#ifdef SIMHOST_ASAN
    // Frames abandoned on this stack left their redzones poisoned.
    __asan_unpoison_memory_region(ScriptStack, FiberStackBytes);
#endif
#ifdef SIMHOST_TSAN
    __tsan_destroy_fiber(TsanScriptFiber);
    TsanScriptFiber = nullptr;
#endif
    munmap(static_cast<char*>(ScriptStack) - GuardPageBytes, GuardPageBytes + FiberStackBytes);
    ScriptStack = nullptr;
}

bool FiberIsCurrent()
{
    return RunningScript;
}

// [SECTION] Guards

constexpr int      FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int      TimerSignal = SIGALRM;
constexpr uint32_t TimerRepeatMs = 100;           // past the limit, how often to look again for the plugin's own code
constexpr uint32_t CutShortRepeatMs = 10;         // the same when the program is to end, which a user waits for
constexpr size_t   AlternateStackBytes = 1 << 16; // the handlers run there: a stack that overflowed has no room

struct Guard {
    sigjmp_buf     jump;
    Guard*         outer;
    PlatformFault* fault;
    bool           enteredOnFiber;
    bool           catchSignals;
    bool           leftFiber; // the way back left the script's fiber for good
};

// Per thread: the guard its plugin call runs in, and whether its time limit has passed.
static SIMHOST_TLS Guard*                     CurrentGuard = nullptr;
static SIMHOST_TLS volatile std::sig_atomic_t Overdue = 0;
static SIMHOST_TLS volatile std::sig_atomic_t CutShort = 0;
static SIMHOST_TLS bool                       TimerMade = false;
static SIMHOST_TLS timer_t                    Timer;
static SIMHOST_TLS void*                      AlternateStack = nullptr; // set, it stays for the thread's life

// The handlers that were there before ours, for a signal that is not the plugin's: the
// program's default, or a sanitizer's, which then reports it as it would have.
static struct sigaction  PreviousActions[NSIG];
static std::atomic<bool> FatalHandlersInstalled{false}, TimerHandlerInstalled{false};

// Back to the guard, from its thread: the handlers' way out and the host's. Async-signal-safe.
[[noreturn]] static void Leave(Guard* guard)
{
    if (RunningScript && !guard->enteredOnFiber) {
        // As when the script returns: this stack will never run again.
        guard->leftFiber = true;
        BeforeSwitch(nullptr, HostBottom(), HostSize(), false);
    }
    siglongjmp(guard->jump, 1);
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
// A page fault (trap 14) says in bit 1 of its error code whether it wrote.
static char AccessOf(void* context)
{
    return Register(context, REG_TRAPNO) != 14 ? 0 : (Register(context, REG_ERR) & 2) ? 'w' : 'r';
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

static bool IsStackOverflow(uintptr_t address, uintptr_t stackPointer)
{
    const uintptr_t guardPage = reinterpret_cast<uintptr_t>(ScriptStack) - GuardPageBytes;
    if (ScriptStack && address >= guardPage && address < guardPage + GuardPageBytes)
        return true;
    return address < stackPointer + 4096 && address + 65536 > stackPointer;
}

// How far up a fault's stack a word may be read: the script's stack, or a little of the thread's.
static uintptr_t StackTop(uintptr_t stackPointer)
{
    if (RunningScript)
        return reinterpret_cast<uintptr_t>(ScriptStack) + FiberStackBytes;
    return stackPointer + 8192;
}

static void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    Guard* guard = CurrentGuard;
    if (!guard || !guard->catchSignals) {
        // Not the plugin's: the handler before ours takes it. A fault happens again when this
        // returns; a signal that was sent is sent again.
        sigaction(signal, &PreviousActions[signal], nullptr);
        if (info->si_code <= 0)
            raise(signal);
        return;
    }
    PlatformFault* fault = guard->fault;
    fault->signal = signal;
    fault->code = info->si_code;
    fault->address = reinterpret_cast<uintptr_t>(info->si_addr);
    fault->instruction = InstructionOf(context);
    const uintptr_t stackPointer = StackPointerOf(context);
    if (signal == SIGSEGV || signal == SIGBUS)
        fault->access = AccessOf(context);
    fault->stackOverflow = signal == SIGSEGV && stackPointer && IsStackOverflow(fault->address, stackPointer);
    PosixReadChain(fault, stackPointer, StackTop(stackPointer));
    if (const char* why = PosixWhyNotLeave(*fault))
        PosixLastWords(*fault, why);
    Leave(guard);
}

static void OnTimer(int, siginfo_t*, void* context)
{
    Guard* guard = CurrentGuard;
    if (!guard)
        return; // it came as the guard ended
    Overdue = 1;
    const uintptr_t instruction = InstructionOf(context);
    if (!PosixInPluginCode(instruction))
        return; // the host's code runs: it acts at its next safe point
    guard->fault->timedOut = true;
    guard->fault->instruction = instruction;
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

// Fires after firstMs, then every repeatMs until set again; 0 and 0 disarm it. Async-signal-safe.
static void SetTimer(uint32_t firstMs, uint32_t repeatMs)
{
    if (!TimerMade)
        return;
    itimerspec when{};
    when.it_value = {static_cast<time_t>(firstMs / 1000), static_cast<long>(firstMs % 1000) * 1000000};
    when.it_interval = {static_cast<time_t>(repeatMs / 1000), static_cast<long>(repeatMs % 1000) * 1000000};
    timer_settime(Timer, 0, &when, nullptr);
}

bool PlatformGuard(void (*call)(void* context), void* context, uint32_t limitMs, bool catchSignals,
                   PlatformFault* fault)
{
    Guard guard;
    guard.outer = CurrentGuard;
    guard.fault = fault;
    guard.enteredOnFiber = RunningScript;
    guard.catchSignals = catchSignals;
    guard.leftFiber = false;
    const bool outermost = !guard.outer;
    if (catchSignals || limitMs)
        PrepareSignals(catchSignals, limitMs);
    if (outermost) {
        Overdue = 0;
        CutShort = 0;
        if (limitMs || catchSignals)
            MakeTimer();
        if (limitMs)
            SetTimer(limitMs, TimerRepeatMs);
    }
    CurrentGuard = &guard;
    bool returned = true;
    if (sigsetjmp(guard.jump, 0) == 0) {
        call(context);
    } else {
        // Read back through memory: a handler wrote it, after sigsetjmp.
        Guard* const left = CurrentGuard;
        if (left->leftFiber) {
            RunningScript = false;
            AfterSwitchIntoHost(HostFakeStack);
        }
        if (fault->signal || fault->timedOut) {
            // The handler's signals stay blocked after a jump out of it.
            sigset_t handled;
            sigemptyset(&handled);
            for (int signal : FatalSignals)
                sigaddset(&handled, signal);
            sigaddset(&handled, TimerSignal);
            pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
        }
        returned = false;
    }
    CurrentGuard = guard.outer;
    if (outermost && (limitMs || CutShort))
        SetTimer(0, 0);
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
// signal handler.
void PlatformCutShort()
{
    if (!CurrentGuard)
        return;
    CutShort = 1;
    Overdue = 1;
    SetTimer(1, CutShortRepeatMs);
}

// The timer's signal once the grace has passed, and often after: if the guard is still there
// then, its handler takes the plugin out as PlatformCutShort's does. A guard that ends first
// disarms it.
void PlatformStopSoon(uint32_t graceMs)
{
    if (!CurrentGuard)
        return;
    CutShort = 1;
    SetTimer(graceMs > 0 ? graceMs : 1, CutShortRepeatMs);
}

bool PlatformWasCutShort()
{
    return CutShort != 0;
}
