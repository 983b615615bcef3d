// The null hook library. Index:
//   [SECTION] Context switch
//   [SECTION] Hook library
//   [SECTION] Driving
#include "bench/nullhost.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>

#include "host/hook_library.h"
#include "simhost/operations.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define NULLHOST_STACK_REGISTER(low, high) VALGRIND_STACK_REGISTER(low, high)
#else
#define NULLHOST_STACK_REGISTER(low, high) 0
#endif

// [SECTION] Context switch

// Saves the callee-saved registers on the current stack, stores the stack pointer in
// *save and continues on the stack in load: a few instructions and no system call, like a
// fiber switch of the real hook library (swapcontext would add a signal-mask syscall to
// every frame and drown what we measure).
extern "C" void NullSwitch(void** save, void* load);
asm(R"(
    .text
    .globl NullSwitch
    .hidden NullSwitch
    .type NullSwitch, @function
NullSwitch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size NullSwitch, .-NullSwitch
)");

constexpr size_t StackBytes = 256 * 1024;

static void* HostStack = nullptr;   // saved host stack pointer while the script runs
static void* ScriptStack = nullptr; // saved script stack pointer while the host runs
static void* StackMemory = nullptr;
static void (*Script)() = nullptr;

[[noreturn]] static void ScriptMain()
{
    Script();
    for (;;)
        NullSwitch(&ScriptStack, HostStack);
}

static void StartFiber(void (*script)())
{
    Script = script;
    if (!StackMemory) {
        StackMemory = mmap(nullptr, StackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (StackMemory == MAP_FAILED)
            std::abort();
        (void)NULLHOST_STACK_REGISTER(StackMemory, static_cast<char*>(StackMemory) + StackBytes);
    }
    // Six zeroed registers for NullSwitch to pop, then ScriptMain as its return address,
    // placed so that ScriptMain starts with the stack aligned as after a call.
    auto top = reinterpret_cast<uintptr_t>(static_cast<char*>(StackMemory) + StackBytes) & ~uintptr_t(15);
    auto frame = reinterpret_cast<void**>(top - 8 * 8);
    std::memset(frame, 0, 8 * 8);
    frame[6] = reinterpret_cast<void*>(&ScriptMain);
    ScriptStack = frame;
}

// [SECTION] Hook library

constexpr uint64_t GetScreenResolutionHash = SimOperationHash(SimOp::GetScreenResolution);

static uint32_t        Clock = 0;
static uint64_t        Calls = 0;
static uint64_t        Result[4];
static KeyboardHandler Handler = nullptr;
static uint64_t        PendingHash = 0;
static uint64_t        PendingSlots[16];
static unsigned        PendingCount = 0;
static bool            Recording = false;
static uint64_t        Digest = 0;

extern "C" DWORD GetTickCount()
{
    return Clock;
}

// Read once per start, for the log's first lines: any fixed day will do.
extern "C" void GetLocalTime(SYSTEMTIME* time)
{
    *time = {2026, 6, 1, 1, 12, 0, 0, 0};
}

void scriptRegister(HINSTANCE, ScriptFunction script)
{
    StartFiber(script);
}

void scriptUnregister(ScriptFunction)
{
    Script = nullptr;
}

void keyboardHandlerRegister(KeyboardHandler handler)
{
    Handler = handler;
}

void keyboardHandlerUnregister(KeyboardHandler)
{
    Handler = nullptr;
}

void scriptWait(DWORD)
{
    NullSwitch(&ScriptStack, HostStack);
}

void nativeInit(uint64_t hash)
{
    PendingHash = hash;
    PendingCount = 0;
}

void nativePush64(uint64_t value)
{
    PendingSlots[PendingCount++ & 15] = value;
}

static void Mix(uint64_t value)
{
    Digest = (Digest ^ value) * 0x100000001B3ull;
}

uint64_t* nativeCall()
{
    ++Calls;
    if (PendingHash == GetScreenResolutionHash) {
        *reinterpret_cast<int32_t*>(PendingSlots[0]) = 1280;
        *reinterpret_cast<int32_t*>(PendingSlots[1]) = 720;
    }
    if (Recording) {
        Mix(PendingHash);
        Mix(PendingCount);
        for (unsigned i = 0; i < PendingCount; ++i) {
            const uint64_t slot = PendingSlots[i];
            // 32-bit kinds leave the upper half zero; anything else is an address, which differs
            // between two callers: texts count by their bytes, the two out-pointers not at all.
            if (slot >> 32 == 0)
                Mix(slot);
            else if (PendingHash != GetScreenResolutionHash)
                for (const char* c = reinterpret_cast<const char*>(slot); *c; ++c)
                    Mix(static_cast<unsigned char>(*c));
        }
    }
    return Result;
}

// [SECTION] Driving

static void* Module = nullptr;

void NullLoadPlugin(const char* path)
{
    Module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!Module)
        std::abort();
    auto entry = reinterpret_cast<BOOL (*)(HINSTANCE, DWORD, void*)>(dlsym(Module, "DllMain"));
    entry(static_cast<HINSTANCE>(Module), 1, nullptr);
}

void NullUnloadPlugin()
{
    auto entry = reinterpret_cast<BOOL (*)(HINSTANCE, DWORD, void*)>(dlsym(Module, "DllMain"));
    entry(static_cast<HINSTANCE>(Module), 0, nullptr);
    dlclose(Module);
    Module = nullptr;
}

void NullRunScript(void (*script)())
{
    StartFiber(script);
}

void NullRunFrame()
{
    if (Script)
        NullSwitch(&HostStack, ScriptStack);
}

void NullKey(uint32_t key, bool release)
{
    Handler(key, 1, 0, 0, 0, release, release);
}

void (*NullKeyboardHandler())(uint32_t, uint16_t, uint8_t, int, int, int, int)
{
    return Handler;
}

void NullSetTime(uint32_t ms)
{
    Clock = ms;
}

void NullAdvance(uint32_t ms)
{
    Clock += ms;
}

uint64_t NullCalls()
{
    return Calls;
}

void NullRecord(bool on)
{
    if (on && !Recording)
        Digest = 0xCBF29CE484222325ull;
    Recording = on;
}

uint64_t NullRecordedDigest()
{
    return Digest;
}
