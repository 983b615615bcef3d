// A plugin that breaks on purpose, for the tests of what the simulator does then. One source,
// built once per fault (BROKEN_FAULT_name, see CMakeLists.txt beside it), as a Linux module and
// as a Windows DLL. Until F10 is released it behaves: each frame it asks the host for the
// player and yields. The frame after the release it runs its action, BreakInAnAction, after
// two host operations that the report can show as the last ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/hook_library.h"

constexpr uint64_t                  GetPlayerIndexHash = 0x4F8644AF03D0E0D6;
constexpr uint64_t                  GetPlayerCharacterHash = 0xD80958FC74E988A6;
[[maybe_unused]] constexpr uint64_t TaskRappelFromHelicopterHash = 0x09693B0312F91649;
[[maybe_unused]] constexpr uint64_t PlayFrontendSoundHash = 0x67C540AA08E4A6F5;
[[maybe_unused]] constexpr uint64_t NoOperationsHash = 0x0123456789ABCDEF; // no host operation has it
constexpr DWORD                     F10 = 0x79;

static volatile bool ActionAsked = false; // set by the keyboard callback, taken by the script
volatile int* volatile Nowhere = nullptr; // read and written through, where a fault needs a null pointer

static int32_t AskHost(uint64_t hash)
{
    nativeInit(hash);
    int32_t answer;
    std::memcpy(&answer, nativeCall(), sizeof answer);
    return answer;
}

// Each fault, in a function of its own so that the report can name where it happened.
#if defined(BROKEN_FAULT_overflow)
// Never ends, which the compiler is told is meant; the room keeps each call's frame real.
#pragma GCC diagnostic        ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char room[256];
    room[depth % 256] = static_cast<char>(depth);
    return Recurse(depth + 1) + room[depth % 256];
}
#endif

#if defined(BROKEN_FAULT_destructor)
// A global whose destructor writes through a null pointer once the plugin broke: it faults
// only if the plugin is let run again after its break, at the program's end. Unloaded whole
// before that, as a load that is only checked is, it does nothing.
static volatile bool Broke = false;
struct WritesAtTheEnd {
    ~WritesAtTheEnd()
    {
        if (Broke)
            *Nowhere = 1;
    }
};
static WritesAtTheEnd AtTheEnd;
#endif

#if defined(BROKEN_FAULT_double_free_threaded) || defined(BROKEN_FAULT_constructor_threaded)
#define BROKEN_THREADED 1
#endif

// A thread that comes and goes: from then on the C library locks what a lone thread need not.
// Windows starts a thread only once the loader's lock is free, so a DLL's is let go unjoined.
[[maybe_unused]] static void HadASecondThread()
{
#if defined(BROKEN_THREADED) && defined(_WIN32)
    std::thread([] {}).detach();
#elif defined(BROKEN_THREADED)
    std::thread([] {}).join();
#endif
}

#if defined(BROKEN_FAULT_constructor) || defined(BROKEN_FAULT_constructor_threaded)
// A global whose constructor writes through a null pointer: the fault comes while the plugin
// loads, inside the loader.
struct FaultsAtTheStart {
    FaultsAtTheStart()
    {
        HadASecondThread();
        *Nowhere = 1;
    }
};
static FaultsAtTheStart AtTheStart;
#endif

#if defined(BROKEN_FAULT_double_free) || defined(BROKEN_FAULT_double_free_threaded)
// A block freed twice, too big for the allocator's per-thread caches: the C library finds it
// in its shared lists, under its lock once a second thread has existed, and aborts there.
__attribute__((noinline)) static void FreeTwice()
{
    HadASecondThread();
    char* volatile block = static_cast<char*>(std::malloc(4096));
    void* volatile after = std::malloc(4096); // keeps the block away from the top of the heap
    std::free(block);
    std::free(block);
    std::free(after);
}
#endif

#if defined(BROKEN_FAULT_unload_destructor)
// A global whose destructor writes through a null pointer whenever it runs: at a healthy unload,
// after a session in which the plugin did nothing wrong.
struct WritesAtEveryEnd {
    ~WritesAtEveryEnd() { *Nowhere = 1; }
};
static WritesAtEveryEnd AtEveryEnd;
#endif

#if defined(BROKEN_FAULT_vtable)
// An object used after its block was freed and cleared: its table of virtual functions is
// there, but every entry in it is null, so its call jumps to address 0.
struct Helicopter {
    virtual void Fly(int32_t character) = 0;
};
static void* const                    ClearedTable[2] = {};
static const void*                    Cleared[2] = {ClearedTable, nullptr};
__attribute__((noinline)) static void FlyFreedHelicopter(int32_t character)
{
    Helicopter* volatile freed = reinterpret_cast<Helicopter*>(Cleared);
    freed->Fly(character);
}
#endif

#if defined(BROKEN_FAULT_thread)
// A worker of the plugin's that writes through a null pointer while the script waits for it.
__attribute__((noinline)) static void WorkInAThread(int32_t character)
{
    *Nowhere = character;
}
#endif

__attribute__((noinline)) void BreakInAnAction(int32_t character)
{
    (void)character; // not every fault needs it
#if defined(BROKEN_FAULT_null) || defined(BROKEN_FAULT_destructor)
#if defined(BROKEN_FAULT_destructor)
    Broke = true;
#endif
    *Nowhere = character; // the character's record, through a pointer never set
#elif defined(BROKEN_FAULT_illegal)
    __builtin_trap();
#elif defined(BROKEN_FAULT_abort)
    std::abort();
#elif defined(BROKEN_FAULT_overflow)
    Recurse(character);
#elif defined(BROKEN_FAULT_exception)
    throw std::runtime_error("no helicopter for character " + std::to_string(character));
#elif defined(BROKEN_FAULT_double_free) || defined(BROKEN_FAULT_double_free_threaded)
    FreeTwice();
#elif defined(BROKEN_FAULT_spin)
    for (uint64_t turns = 0;;)
        Nowhere = reinterpret_cast<int*>(++turns); // a store the compiler must keep, so the loop stays
#elif defined(BROKEN_FAULT_flood)
    for (;;)
        AskHost(GetPlayerIndexHash);
#elif defined(BROKEN_FAULT_arguments)
    // The select beep that starts an action, as the plugin's menu plays it; then a rappel
    // with its second argument forgotten, which the host refuses. The script goes on.
    nativeInit(PlayFrontendSoundHash);
    for (uint64_t slot : {uint64_t{0xFFFFFFFF}, reinterpret_cast<uint64_t>("SELECT"),
                          reinterpret_cast<uint64_t>("HUD_FRONTEND_DEFAULT_SOUNDSET"), uint64_t{1}})
        nativePush64(slot);
    nativeCall();
    nativeInit(TaskRappelFromHelicopterHash);
    nativePush64(static_cast<uint32_t>(character));
    nativeCall();
#elif defined(BROKEN_FAULT_unknown)
    // A host operation by a hash the host does not know, which it refuses. The script goes on.
    nativeInit(NoOperationsHash);
    nativePush64(static_cast<uint32_t>(character));
    nativeCall();
#elif defined(BROKEN_FAULT_exit0)
    std::exit(0);
#elif defined(BROKEN_FAULT_exit7)
    std::exit(7);
#elif defined(BROKEN_FAULT_divide)
    static volatile int32_t none = 0;
    Nowhere = reinterpret_cast<int*>(static_cast<intptr_t>(character / none));
#elif defined(BROKEN_FAULT_vtable)
    FlyFreedHelicopter(character);
#elif defined(BROKEN_FAULT_thread)
    std::thread(WorkInAThread, character).join();
#elif defined(BROKEN_FAULT_deadlock)
    static std::mutex lock;
    lock.lock();
    lock.lock(); // a second time on the same thread: it waits for itself
#elif defined(BROKEN_FAULT_sleep)
    // The C library's call itself: sleep_for, inlined or not by the build, would move the place.
    const timespec minute{60, 0};
    nanosleep(&minute, nullptr);
#endif // the keyboard callback's fault is in OnKeyboardEvent
}

static void OnKeyboardEvent(DWORD key, WORD, BYTE, int, int, int, int releaseFlag)
{
    if (key != F10 || !releaseFlag)
        return;
#if defined(BROKEN_FAULT_callback)
    *Nowhere = static_cast<int>(key);
#endif
    ActionAsked = true;
}

static void Script()
{
    for (;;) {
        GetTickCount(); // as the plugin reads its clock; a DLL imports it so
        const int32_t player = AskHost(GetPlayerIndexHash);
        if (ActionAsked) {
            ActionAsked = false;
            AskHost(GetPlayerCharacterHash);
            BreakInAnAction(player);
        }
        scriptWait(0);
    }
}

extern "C" BOOL APIENTRY DllMain(HINSTANCE module, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
#if !defined(BROKEN_NO_SCRIPT) // a plugin that forgot to: nothing of it runs in a frame
        scriptRegister(module, Script);
#endif
        keyboardHandlerRegister(OnKeyboardEvent);
    } else if (reason == DLL_PROCESS_DETACH) {
#if !defined(BROKEN_NO_SCRIPT)
        scriptUnregister(Script);
#endif
        keyboardHandlerUnregister(OnKeyboardEvent);
#if defined(BROKEN_FAULT_detach)
        *Nowhere = static_cast<int>(reason); // at every unload, however the session went
#endif
    }
    return TRUE;
}
