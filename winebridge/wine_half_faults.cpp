// The wine half's reports of the plugin's faults (wine_half.h): a fault of the system's, abort()
// and a C++ exception that escapes the plugin, each said in one message with where it
// happened and the calls that led there, after which the process ends at once.
#include <csignal>
#include <cstring>
#include <windows.h>

#include "simhost/simhost_internal.h"
#include "winebridge/wine_half.h"

// The plugin DLL's image: where its code lies.
static bool InPlugin(uintptr_t address)
{
    const auto base = reinterpret_cast<uintptr_t>(WineHalfPlugin());
    if (!base || address < base)
        return false;
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return address - base < nt->OptionalHeader.SizeOfImage;
}

// The module's file name and the offset in it: "broken.asi", 0x13e7; an empty name for none.
// Nothing here allocates: a fault may have come with the heap's lock held.
static void AddPlace(std::string* payload, uintptr_t address)
{
    HMODULE module = nullptr;
    char    path[MAX_PATH] = "";
    if (address &&
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(address), &module))
        GetModuleFileNameA(module, path, sizeof path);
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (*at == '\\' || *at == '/')
            name = at + 1;
    BridgeAdd(payload, std::strlen(name));
    payload->append(name);
    BridgeAdd(payload, module ? address - reinterpret_cast<uintptr_t>(module) : 0);
}

// For a fault outside the plugin's code: the first word up the stack that points into the
// plugin's, most likely the return address of its call.
static uintptr_t CallerInPlugin(uintptr_t stackPointer)
{
    const auto top = reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase);
    for (uintptr_t at = stackPointer & ~uintptr_t{7}; at + 8 <= top && at - stackPointer < 65536; at += 8)
        if (InPlugin(*reinterpret_cast<const uintptr_t*>(at)))
            return *reinterpret_cast<const uintptr_t*>(at);
    return 0;
}

// Tells Linux (see BridgeFaultKind) and ends the process: nothing of the plugin runs again,
// its detach included.
// Made room for at the start, so that a report allocates nothing (but an escaped exception's words).
static std::string FaultPayload;
constexpr size_t   FaultRoom = 1 << 14;

constexpr int ChainFrames = 16;
struct Chain {
    uintptr_t frames[ChainFrames] = {};
    int       count = 0;
};

// The calls that led to a fault, from the system's unwinder, which reads the tables every x64
// module carries: where it happened, then each caller's return address. Within the stack the
// thread (or fiber) has, so that a broken one ends the chain rather than the report.
__attribute__((noinline)) static Chain UnwindFrom(const CONTEXT& faulted)
{
    CONTEXT    context = faulted;
    Chain      chain;
    const auto tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
    const auto low = reinterpret_cast<DWORD64>(tib->StackLimit), high = reinterpret_cast<DWORD64>(tib->StackBase);
    while (chain.count < ChainFrames && context.Rip && context.Rsp >= low && context.Rsp + 8 <= high) {
        chain.frames[chain.count++] = context.Rip;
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
    return chain;
}

[[noreturn]] static void ReportFault(BridgeFaultKind kind, uint32_t code, uint64_t access, uint64_t address,
                                     uintptr_t at, uintptr_t caller, const std::string& exception,
                                     const Chain& chain = Chain())
{
    std::string& payload = FaultPayload;
    payload.clear();
    for (uint64_t value : {uint64_t{kind}, uint64_t{code}, access, address})
        BridgeAdd(&payload, value);
    AddPlace(&payload, at);
    AddPlace(&payload, caller);
    BridgeAddText(&payload, exception);
    BridgeAdd(&payload, static_cast<uint64_t>(chain.count));
    for (int i = 0; i < chain.count; ++i)
        AddPlace(&payload, chain.frames[i]);
    WineHalfSendNow(BridgeFault, payload);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) {
    }
}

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

// First in line, before any frame's handler: a fault of the plugin is reported however deep
// it happened, on the script's fiber too. A plugin that handles such faults itself is not
// served; none is known to.
static LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (!IsFatal(record.ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    uint64_t access = 0, address = 0;
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2) {
        access = record.ExceptionInformation[0];
        address = record.ExceptionInformation[1];
    }
    const auto at = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
    // An overflowed stack has no room for the unwinder (its chain would be one function again
    // and again): the unwinding is a call of its own, whose frame only other faults pay for.
    const Chain chain =
        record.ExceptionCode == EXCEPTION_STACK_OVERFLOW ? Chain() : UnwindFrom(*pointers->ContextRecord);
    uintptr_t caller = 0;
    for (int i = 1; i < chain.count && !InPlugin(at) && !caller; ++i)
        if (InPlugin(chain.frames[i]))
            caller = chain.frames[i];
    if (!InPlugin(at) && !caller)
        caller = CallerInPlugin(pointers->ContextRecord->Rsp);
    ReportFault(BridgeFaultException, record.ExceptionCode, access, address, at, caller, "", chain);
}

// abort() in the C runtime that the plugin shares with this program raises SIGABRT.
static void OnAbort(int)
{
    void*      frames[ChainFrames + 1];
    const WORD count = RtlCaptureStackBackTrace(1, ChainFrames, frames, nullptr); // from the one that raised it
    Chain      chain;
    uintptr_t  caller = 0;
    for (WORD i = 0; i < count; ++i) {
        chain.frames[chain.count++] = reinterpret_cast<uintptr_t>(frames[i]);
        if (!caller && InPlugin(chain.frames[i]))
            caller = chain.frames[i];
    }
    ReportFault(BridgeFaultAbort, 0, 0, 0, 0, caller, "", chain);
}

void WineHalfCatchFaults()
{
    FaultPayload.reserve(FaultRoom);
    AddVectoredExceptionHandler(1, OnException);
    std::signal(SIGABRT, OnAbort);
}

void WineHalfReportEscape(const std::string& exception)
{
    ReportFault(BridgeFaultEscape, 0, 0, 0, 0, 0, exception);
}
