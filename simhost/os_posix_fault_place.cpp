// simhost on Linux: where a fatal signal happened, read in its handler. The caller chain comes
// from the unwinder the C++ runtime throws with, which follows the signal's frame into the
// code that faulted and reads only what the compiler described, never a stale word. From it
// the guard knows whether a jump out is safe: from the plugin's own code, and from abort()
// called by the plugin (which has let go of its lock by the time it raises the signal), yes;
// from anywhere else, no, for whoever faulted there may hold a lock that a jump would keep
// held for ever. Then the report is made here, without allocating, and the program ends.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include "simhost/os_posix.h"
#include "simhost/safe_text.h"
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

// The first word up the stack that points into the plugin's code, most likely the return
// address of its call: for a fault the unwinder cannot get past (a jump to a bad address).
// Not under AddressSanitizer, whose poisoned stack this would read.
static uintptr_t CallerOnTheStack(uintptr_t stackPointer, uintptr_t top)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)stackPointer, (void)top;
#else
    for (uintptr_t at = stackPointer & ~uintptr_t{7}; stackPointer && at + 8 <= top; at += 8) {
        const uintptr_t word = *reinterpret_cast<const uintptr_t*>(at);
        if (PosixInPluginCode(word))
            return word;
    }
#endif
    return 0;
}

void PosixReadChain(PlatformFault* fault, uintptr_t stackPointer, uintptr_t stackTop)
{
    void*     frames[PlatformChainFrames + 8];
    const int count = backtrace(frames, static_cast<int>(sizeof frames / sizeof frames[0]));
    int       first = 0; // the handler's own frames come before the one that faulted
    while (first < count && reinterpret_cast<uintptr_t>(frames[first]) != fault->instruction)
        ++first;
    fault->chain[0] = fault->instruction;
    fault->chainLength = 1;
    for (int i = first + 1; i < count && fault->chainLength < PlatformChainFrames; ++i)
        fault->chain[fault->chainLength++] = reinterpret_cast<uintptr_t>(frames[i]);
    if (fault->chainLength == 1 && !fault->stackOverflow) {
        const uintptr_t caller = CallerOnTheStack(stackPointer, stackTop);
        if (caller)
            fault->chain[fault->chainLength++] = caller;
    }
    if (!PosixInPluginCode(fault->instruction))
        for (int i = 1; i < fault->chainLength && !fault->caller; ++i)
            if (PosixInPluginCode(fault->chain[i]))
                fault->caller = fault->chain[i];
}

// [SECTION] Whether to leave

const char* PosixWhyNotLeave(const PlatformFault& fault)
{
    if (PosixInLoader())
        return "in the loader, under its lock, as it ran the plugin's static constructors or destructors";
    if (PosixInPluginCode(fault.instruction))
        return nullptr;
    // abort() called by the plugin itself: its callee, just before it in the chain, is abort.
    for (int i = 1; fault.signal == SIGABRT && i < fault.chainLength; ++i)
        if (PosixInPluginCode(fault.chain[i]))
            return fault.chain[i - 1] >= AbortBegin && fault.chain[i - 1] < AbortEnd ? nullptr : "in the C library";
    return fault.caller ? "in the C library or another library the plugin called"
                        : "outside the plugin, in the host's or a library's code";
}

// [SECTION] Last words

struct ModuleSearch {
    uintptr_t   address;
    const char* name;
    uintptr_t   base;
};

static int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search->address >= begin && search->address < begin + segment.p_memsz) {
            search->name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "the simulator";
            search->base = info->dlpi_addr;
            return 1;
        }
    }
    return 0;
}

// "libc.so.6+0x8a2f", as the report's places are said when no symbols can be read.
static void AddPlace(SafeText* to, uintptr_t address)
{
    ModuleSearch search{address, nullptr, 0};
    dl_iterate_phdr(FindModule, &search); // its lock is one this thread may take again
    if (!search.name) {
        SafeAddNumber(to, address, 16);
        return;
    }
    const char* slash = std::strrchr(search.name, '/');
    SafeAdd(to, slash ? slash + 1 : search.name);
    SafeAdd(to, "+");
    SafeAddNumber(to, address - search.base, 16);
}

static void AddWhat(SafeText* to, const PlatformFault& fault)
{
    switch (fault.signal) {
    case SIGSEGV:
    case SIGBUS:
        SafeAdd(to, fault.signal == SIGSEGV ? "segmentation fault, " : "bus error, ");
        SafeAdd(to, fault.access == 'w' ? "writing" : fault.access == 'r' ? "reading" : "at");
        SafeAdd(to, " address ");
        SafeAddNumber(to, fault.address, 16);
        SafeAdd(to, fault.address == 0 ? " (a null pointer)" : fault.address < 0x10000 ? " (near a null pointer)" : "");
        break;
    case SIGILL: SafeAdd(to, "illegal instruction (SIGILL)"); break;
    case SIGFPE: SafeAdd(to, "arithmetic error (SIGFPE)"); break;
    case SIGABRT: SafeAdd(to, "abort (SIGABRT), as abort() or a failed assertion raises it"); break;
    default: SafeAdd(to, "signal "); SafeAddNumber(to, static_cast<uint64_t>(fault.signal));
    }
}

static SafeText What, Where;

void PosixLastWords(const PlatformFault& fault, const char* why)
{
    What.length = 0;
    AddWhat(&What, fault);
    SafeAdd(&What, "", 1);
    Where.length = 0;
    SafeAdd(&Where, ", in ");
    AddPlace(&Where, fault.instruction);
    if (fault.caller) {
        SafeAdd(&Where, ", called from ");
        AddPlace(&Where, fault.caller);
    }
    SafeAdd(&Where, "", 1);
    SimSayLastWords(What.text, Where.text, why);
}
