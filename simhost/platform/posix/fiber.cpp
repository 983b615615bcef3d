// simhost on Linux: the script fiber is a ucontext with a stack of its own above a guard page,
// on which an overflow faults. The sanitizers are told about every stack switch, otherwise
// AddressSanitizer misreads the fiber's stack and ThreadSanitizer the hand-off.
#include <cstdlib>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "simhost/platform/posix/posix.h"
#include "simhost/platform/posix/sanitizers.h"
#include "simhost/simhost_internal.h"

constexpr size_t FiberStackBytes = 1 << 20;

static ucontext_t HostContext;
static ucontext_t ScriptContext;
static void*      ScriptStack = nullptr;   // mmap'd above a guard page; null when no fiber exists
static size_t     GuardPageBytes = 0;      // an overflow of the script's stack faults there
static void*      HostFakeStack = nullptr; // AddressSanitizer's, kept while the script runs; a guard may resume for it
static void (*ScriptEntryPoint)() = nullptr;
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

// [SECTION] For the guards

bool PosixRunningScript()
{
    return RunningScript;
}

void PosixLeaveScriptForGood()
{
    BeforeSwitch(nullptr, HostBottom(), HostSize(), false);
}

void PosixBackOnHost()
{
    RunningScript = false;
    AfterSwitchIntoHost(HostFakeStack);
}

bool PosixOnGuardPage(uintptr_t address)
{
    const uintptr_t guardPage = reinterpret_cast<uintptr_t>(ScriptStack) - GuardPageBytes;
    return ScriptStack && address >= guardPage && address < guardPage + GuardPageBytes;
}

uintptr_t PosixScriptStackTop()
{
    return ScriptStack ? reinterpret_cast<uintptr_t>(ScriptStack) + FiberStackBytes : 0;
}
