// simhost on Linux: where a fault happened, read in its handler. The caller chain comes from
// the unwinder the C++ runtime throws with, which follows the signal's frame into the code
// that faulted and reads only what the compiler described, never a stale word. From it the
// guard knows whether a jump out is safe: from the plugin's own code, from a jump of the
// plugin's to an address where no code is, from abort() called by the plugin (which has let
// go of its lock by the time it raises the signal), and from its static destructors (the
// loader's lock is one this thread may take again, and nothing is loaded after a break), yes;
// from anywhere else, no, for whoever faulted there may hold a lock that a jump would keep
// held for ever.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <ucontext.h>
#include <unwind.h>

#include "simhost/platform/posix/posix.h"
#include "simhost/simhost_internal.h"

static uintptr_t AbortBegin = 0, AbortEnd = 0; // abort()'s own code in the C library

void PosixPrepareFaultPlaces()
{
    // The first unwinding loads the unwinder's library, which a handler must not.
    void* frames[2];
    backtrace(frames, 2);
    void* const library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* const abortCode = library ? dlsym(library, "abort") : nullptr;
    Dl_info     info;
    ElfW(Sym)* symbol = nullptr;
    if (abortCode && dladdr1(abortCode, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) && symbol) {
        AbortBegin = reinterpret_cast<uintptr_t>(abortCode);
        AbortEnd = AbortBegin + symbol->st_size;
    }
    if (library)
        dlclose(library);
}

// [SECTION] The chain

// A stack overflow's chain is thousands of one function deep: every frame is walked, and each
// run of the same one kept once, with its count, up to this many frames in all.
constexpr int MostFramesWalked = 1 << 20;

struct Walk {
    PosixChain* chain;
    uintptr_t   from;     // the instruction whose frame starts the chain
    bool        skipping; // the frames before it: the handler's own
    int         walked;
};

static _Unwind_Reason_Code StepOut(_Unwind_Context* context, void* data)
{
    Walk* const     walk = static_cast<Walk*>(data);
    PosixChain&     chain = *walk->chain;
    const uintptr_t address = _Unwind_GetIP(context);
    if (++walk->walked > MostFramesWalked || address == 0)
        return _URC_END_OF_STACK;
    if (walk->skipping) {
        if (address != walk->from)
            return _URC_NO_REASON;
        walk->skipping = false;
    }
    if (chain.count > 0 && chain.frames[chain.count - 1] == address) {
        ++chain.more[chain.count - 1];
        return _URC_NO_REASON;
    }
    if (chain.count == SimChainRoom)
        return _URC_END_OF_STACK;
    chain.frames[chain.count] = address;
    chain.more[chain.count++] = 0;
    return _URC_NO_REASON;
}

// The first word up the stack that points into the plugin's code, most likely the return
// address of its call: for a fault the unwinder cannot get past (a jump to a bad address).
// The words between are any frame's, some poisoned by AddressSanitizer: read unchecked.
__attribute__((no_sanitize("address"))) static uintptr_t CallerOnTheStack(uintptr_t stackPointer, uintptr_t top)
{
    for (uintptr_t at = stackPointer & ~uintptr_t{7}; stackPointer && at + 8 <= top; at += 8) {
        const uintptr_t word = *reinterpret_cast<const uintptr_t*>(at);
        if (PosixInPluginCode(word))
            return word;
    }
    return 0;
}

void PosixReadChain(PosixChain* chain, uintptr_t instruction, uintptr_t stackPointer, uintptr_t stackTop)
{
    chain->count = 0;
    Walk walk{chain, instruction, true, 0};
    _Unwind_Backtrace(StepOut, &walk);
    if (chain->count == 0 || chain->frames[0] != instruction) {
        chain->frames[0] = instruction;
        chain->more[0] = 0;
        chain->count = 1;
    }
    if (chain->count == 1 && stackTop) {
        const uintptr_t caller = CallerOnTheStack(stackPointer, stackTop);
        if (caller) {
            chain->frames[1] = caller;
            chain->more[1] = 0;
            chain->count = 2;
        }
    }
}

uintptr_t PosixPluginFrame(const PosixChain& chain)
{
    for (int i = 0; i < chain.count; ++i)
        if (PosixInPluginCode(chain.frames[i]))
            return chain.frames[i];
    return 0;
}

void PosixNoteChain(SimFault* fault, const PosixChain& chain)
{
    const uintptr_t instruction = chain.frames[0];
    fault->at = SimPlaceOf(fault, instruction, false, PlatformModuleOf);
    int shown = 0; // up to the outermost frame of the plugin's: what runs it is the host's
    for (int i = 0; i < chain.count; ++i)
        if (PosixInPluginCode(chain.frames[i]))
            shown = i + 1;
    for (int i = 0; i < shown; ++i) {
        fault->chain[i] = SimPlaceOf(fault, chain.frames[i], i > 0, PlatformModuleOf);
        fault->chain[i].more = chain.more[i];
    }
    fault->chainLength = shown;
    if (!PosixInPluginCode(instruction))
        for (int i = 1; i < chain.count; ++i)
            if (PosixInPluginCode(chain.frames[i])) {
                fault->caller = SimPlaceOf(fault, chain.frames[i], true, PlatformModuleOf);
                break;
            }
}

// [SECTION] Whether to leave

static bool InSomeModule(uintptr_t address)
{
    char     path[8];
    uint64_t offset = 0;
    return PlatformModuleOf(address, path, sizeof path, &offset);
}

SimNoWayBack PosixWhyNotLeave(int signal, uintptr_t instruction, const PosixChain& chain)
{
    const bool inPlugin = PosixInPluginCode(instruction);
    if (PosixLoaderRuns() == 1 || (PosixLoaderRuns() == 2 && !inPlugin))
        return SimNoWayBack::Loader;
    if (inPlugin)
        return SimNoWayBack::None;
    // A jump of the plugin's to where no code is: nothing but the plugin's frames is under it.
    if (chain.count > 1 && PosixInPluginCode(chain.frames[1]) && !InSomeModule(instruction))
        return SimNoWayBack::None;
    // abort() called by the plugin itself: its callee, just before it in the chain, is abort.
    for (int i = 1; signal == SIGABRT && i < chain.count; ++i)
        if (PosixInPluginCode(chain.frames[i]))
            return chain.frames[i - 1] >= AbortBegin && chain.frames[i - 1] < AbortEnd ? SimNoWayBack::None
                                                                                       : SimNoWayBack::CLibrary;
    return PosixPluginFrame(chain) ? SimNoWayBack::LibraryCalled : SimNoWayBack::Outside;
}

// [SECTION] Interrupted waits

// A system call that a signal interrupts returns to the instruction after it with -EINTR,
// since the handlers are not installed to restart calls; a wait of the C library's (a mutex,
// a condition, a join, a sleep, a read) holds no lock of its own while it waits.
bool PosixInterruptedWait(void* context)
{
#if defined(__x86_64__)
    const mcontext_t& machine = static_cast<ucontext_t*>(context)->uc_mcontext;
    const auto        instruction = static_cast<uintptr_t>(machine.gregs[REG_RIP]);
    if (static_cast<int64_t>(machine.gregs[REG_RAX]) != -EINTR || !InSomeModule(instruction - 2))
        return false;
    const auto* code = reinterpret_cast<const unsigned char*>(instruction - 2);
    return code[0] == 0x0F && code[1] == 0x05; // syscall
#else
    (void)context;
    return false;
#endif
}
