// simhost on Linux: the plugin is a shared object opened with dlopen (a program that runs
// Windows DLLs under wine sets a loader of its own), and the script fiber is a ucontext with
// its own stack. The sanitizers are told about every stack switch, otherwise AddressSanitizer
// misreads the fiber's stack and ThreadSanitizer the hand-off.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <ucontext.h>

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
#endif
#ifdef SIMHOST_TSAN
#include <sanitizer/tsan_interface.h>
#endif

extern "C" DWORD GetTickCount()
{
    return SimPluginClockRead();
}

// [SECTION] Modules

typedef BOOL (*EntryPoint)(HINSTANCE module, DWORD reason, void* reserved);

void* PlatformLoadModule(const char* path, std::string* error)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *error = dlerror();
        return nullptr;
    }
    if (!dlsym(module, "DllMain")) {
        *error = std::string(path) + " has no DllMain";
        dlclose(module);
        return nullptr;
    }
    PlatformCallEntry(module, DLL_PROCESS_ATTACH);
    return module;
}

void PlatformUnloadModule(void* module)
{
    PlatformCallEntry(module, DLL_PROCESS_DETACH);
    dlclose(module);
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

int PlatformOpenHandles()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds))
            count += entry->d_name[0] != '.';
        closedir(fds);
        --count; // the directory stream itself
    }
    return count;
}

// [SECTION] Fiber

constexpr size_t FiberStackBytes = 1 << 20;

static ucontext_t HostContext;
static ucontext_t ScriptContext;
static void*      ScriptStack = nullptr; // mmap'd; null when no fiber exists
static void (*ScriptEntryPoint)() = nullptr;
static thread_local bool RunningScript = false; // per thread: a second thread never counts as the fiber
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
    ScriptStack = mmap(nullptr, FiberStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ScriptStack == MAP_FAILED)
        std::abort();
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
    void* fakeStack = nullptr;
    BeforeSwitch(&fakeStack, ScriptStack, FiberStackBytes, true);
    RunningScript = true;
    swapcontext(&HostContext, &ScriptContext);
    RunningScript = false;
    AfterSwitchIntoHost(fakeStack);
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
    munmap(ScriptStack, FiberStackBytes);
    ScriptStack = nullptr;
}

bool FiberIsCurrent()
{
    return RunningScript;
}
