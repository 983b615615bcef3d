// simhost on Linux: the plugin is a shared object opened with dlopen, or a Windows DLL run
// under wine through the bridge (wine_bridge.h), and the script fiber is a ucontext with its
// own stack. The sanitizers are told about every stack switch, otherwise AddressSanitizer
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
#include "simhost/wine_bridge.h"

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

// A plugin is a Linux module (ELF) or a Windows DLL ("MZ"), which runs under wine through
// the bridge; the first bytes tell which.
static std::string FileStart(const char* path)
{
    char  bytes[4];
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return "";
    const size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return std::string(bytes, count);
}

// An "MZ" file whose PE header says 64-bit DLL. Checked here, before wine starts: a file that
// is none is refused at once, with the same words whatever wine would make of it.
static bool Is64BitDll(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint8_t    header[24] = {};
    uint32_t   peOffset = 0;
    const bool read = std::fseek(file, 0x3C, SEEK_SET) == 0 && std::fread(&peOffset, 4, 1, file) == 1 &&
                      std::fseek(file, static_cast<long>(peOffset), SEEK_SET) == 0 &&
                      std::fread(header, sizeof header, 1, file) == 1;
    std::fclose(file);
    const unsigned machine = header[4] | header[5] << 8, characteristics = header[22] | header[23] << 8;
    return read && std::memcmp(header, "PE\0\0", 4) == 0 && machine == 0x8664 && (characteristics & 0x2000);
}

void* PlatformLoadModule(const char* path, std::string* error)
{
    const std::string start = FileStart(path);
    if (start.compare(0, 2, "MZ") == 0 && !Is64BitDll(path)) {
        *error = "it is no 64-bit Windows DLL (its PE header says otherwise, or it has none)";
        return nullptr;
    }
    if (start.compare(0, 2, "MZ") == 0)
        return BridgeLoadModule(path, error);
    if (!start.empty() && start != "\177ELF") {
        *error = "it is neither a Linux plugin module (an ELF shared object, .so) nor a Windows plugin DLL (.asi, "
                 ".dll): a plugin must be one of these";
        return nullptr;
    }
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
    if (BridgeOwnsModule(module))
        return BridgeUnloadModule();
    PlatformCallEntry(module, DLL_PROCESS_DETACH);
    dlclose(module);
}

int PlatformCallEntry(void* module, uint32_t reason)
{
    if (BridgeOwnsModule(module))
        return BridgeCallEntry(reason);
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
