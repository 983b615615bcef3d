// The wine half of the bridge (see winebridge.h): a ScriptHookV.dll that the plugin DLL
// imports as it would the real library, running under wine for the Linux host. Every
// hook-library call goes to the Linux half, in order. A well-formed host operation on the
// script's fiber is answered here, from the copy of simhost's world the Linux half keeps
// equal to its own, and goes with its answer; any other waits for the Linux half's answer,
// which comes back into the plugin's memory. The rest of what it does is what must happen
// inside the plugin's process, and that is os_win32.cpp, shared with the Windows build of the
// host: the DLL's
// entry point, the script's Win32 fiber, and the plugin's GetTickCount import pointed at the
// clock that every message from Linux carries. When the plugin breaks, it says how, in one
// message, and the process ends at once.
//
// Index:
//   [SECTION] State
//   [SECTION] Messages
//   [SECTION] Faults
//   [SECTION] What os_win32.cpp asks of the host
//   [SECTION] Hook library
//   [SECTION] Commands
#include <csignal>
#include <cstdio>
#include <cstring>
#include <io.h>
#include <vector>

#include "host/hook_library.h"
#include "simhost/os.h"
#include "simhost/simhost_internal.h"
#include "winebridge/protocol.h"
#include "winebridge/winebridge.h"
#include "winebridge/world_copy.h"

// [SECTION] State

static HANDLE        FromLinux = nullptr; // standard input
static HANDLE        ToLinux = nullptr;   // standard output, kept for the bridge alone
static BridgeChannel Channel;
static uint32_t      Clock = 0; // the tick count the last message from Linux carried

static void*          Module = nullptr; // the plugin DLL
static ScriptFunction Script = nullptr; // its script, once the Linux host accepted it
static uint64_t       ResultArea[8];    // what nativeCall hands out: the Linux host's result area

// The call between nativeInit and nativeCall, as the Linux half sees it: open until any other
// message than its slots goes there.
static bool                  Open = false;
static bool                  OpenOnFiber = false;
static uint64_t              OpenHash = 0;
static std::vector<uint64_t> OpenSlots;
static std::string           CalledPayload; // kept between calls, so that a call allocates nothing new
static std::string           OpenTexts[16]; // the text arguments of a call this half answers

// Written to Linux once this much waits, so that a frame of many host operations is played
// there while the plugin goes on, and a runaway one meets the host's budget.
constexpr size_t FlushAt = 1 << 12;

// What waits is also written by a thread of the bridge's every few milliseconds, so that the
// host operations of a plugin that then runs on and on without waiting reach the Linux host,
// which names them when it ends the plugin as hung. The lock keeps messages whole and in order.
static CRITICAL_SECTION QueueLock;
constexpr DWORD         FlushEveryMs = 20;

// [SECTION] Messages

// Nothing can be answered any more: the process ends at once, without the DLL's detach,
// which would only call the hook library again.
[[noreturn]] static void GiveUp(const char* why)
{
    std::fprintf(stderr, "wine bridge: %s\n", why);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) {
    }
}

static void Send(BridgeKind kind, const std::string& payload = std::string())
{
    if (kind != BridgeInit && kind != BridgePush && kind != BridgeCall && kind != BridgeCalled)
        Open = false;
    EnterCriticalSection(&QueueLock);
    BridgeQueue(&Channel, kind, 0, payload);
    LeaveCriticalSection(&QueueLock);
}

static void Flush()
{
    EnterCriticalSection(&QueueLock);
    const std::string& outgoing = Channel.outgoing;
    for (size_t done = 0; done < outgoing.size();) {
        DWORD written = 0;
        if (!WriteFile(ToLinux, outgoing.data() + done, static_cast<DWORD>(outgoing.size() - done), &written, nullptr))
            GiveUp("the Linux host has gone");
        done += written;
    }
    Channel.outgoing.clear();
    LeaveCriticalSection(&QueueLock);
}

static DWORD WINAPI FlushWhileThePluginRuns(void*)
{
    for (;;) {
        Sleep(FlushEveryMs);
        Flush();
    }
}

// The next message from Linux, after sending what is waiting. A world that comes is taken
// as this half's copy on the way.
static BridgeMessage Receive()
{
    Flush();
    BridgeMessage message;
    for (;;) {
        while (!BridgeTakeNext(&Channel, &message)) {
            char       bytes[65536];
            DWORD      count = 0;
            const bool ended = !ReadFile(FromLinux, bytes, sizeof bytes, &count, nullptr) || count == 0;
            if (ended && !Module && Channel.incoming.empty()) // between DLLs: nothing more to run
                TerminateProcess(GetCurrentProcess(), 0);
            if (ended)
                GiveUp("the Linux host has gone");
            Channel.incoming.append(bytes, count);
        }
        Clock = message.clock;
        if (message.kind != BridgeWorld)
            return message;
        if (!WorldCopyRead(message.payload, &SimWorldState(), &SimAnswersState()))
            GiveUp("the Linux host sent a world that does not read");
    }
}

// The Linux host reads texts and integers of the plugin where a call's arguments point.
static void ServeRead(BridgeMessage* request)
{
    std::string memory;
    while (request->read < request->payload.size()) {
        const auto  carry = static_cast<SimCarry>(BridgeNext(request));
        const auto  address = static_cast<uintptr_t>(BridgeNext(request));
        const void* at = reinterpret_cast<const void*>(address);
        if (carry == SimCarry::Text) {
            BridgeAddText(&memory, static_cast<const char*>(at));
        } else {
            int32_t value;
            std::memcpy(&value, at, sizeof value);
            BridgeAdd(&memory, static_cast<uint32_t>(value));
        }
    }
    Send(BridgeMemory, memory);
}

// Waits for the answer to a call, serving reads of the plugin's memory meanwhile.
static BridgeMessage Answer(BridgeKind kind)
{
    for (;;) {
        BridgeMessage message = Receive();
        if (message.kind == kind)
            return message;
        if (message.kind != BridgeRead)
            GiveUp("the Linux host sent something else than the answer to a call");
        ServeRead(&message);
    }
}

// [SECTION] Faults

// The plugin DLL's image: where its code lies.
static bool InPlugin(uintptr_t address)
{
    const auto base = reinterpret_cast<uintptr_t>(Module);
    if (!Module || address < base)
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
    Send(BridgeFault, payload);
    Flush();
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

// Runs plugin code; a C++ exception that escapes it is the plugin's fault.
template <typename Call> static void Guarded(Call call)
{
    std::string escaped;
    try {
        call();
        return;
    } catch (...) {
        escaped = SimCurrentExceptionWords();
    }
    ReportFault(BridgeFaultEscape, 0, 0, 0, 0, 0, escaped);
}

// [SECTION] What os_win32.cpp asks of the host

uint32_t SimPluginClockRead()
{
    return Clock;
}

uint32_t SimPluginClockPeek()
{
    return Clock;
}

void SimRecordError(const std::string& message)
{
    std::string payload;
    BridgeAddText(&payload, message);
    Send(BridgeError, payload);
}

void SimScriptReturned()
{
    Send(BridgeReturned);
}

// [SECTION] Hook library

void scriptRegister(HINSTANCE module, ScriptFunction script)
{
    Send(BridgeScriptRegister, BridgeValue(reinterpret_cast<uintptr_t>(script)));
    BridgeMessage accepted = Answer(BridgeAccepted);
    if (!BridgeNext(&accepted))
        return;
    Script = script;
    PlatformAdoptModule(module);
}

void scriptUnregister(ScriptFunction script)
{
    Send(BridgeScriptUnregister, BridgeValue(reinterpret_cast<uintptr_t>(script)));
    BridgeMessage accepted = Answer(BridgeAccepted);
    if (!BridgeNext(&accepted))
        return;
    FiberDelete();
    Script = nullptr;
}

void keyboardHandlerRegister(KeyboardHandler handler)
{
    Send(BridgeKeyboardRegister, BridgeValue(reinterpret_cast<uintptr_t>(handler)));
}

void keyboardHandlerUnregister(KeyboardHandler handler)
{
    Send(BridgeKeyboardUnregister, BridgeValue(reinterpret_cast<uintptr_t>(handler)));
}

void scriptWait(DWORD ms)
{
    Send(BridgeWait, BridgeValue(ms));
    // Off the fiber the Linux host refuses the wait, and the caller goes on, as it would there.
    if (FiberIsCurrent())
        FiberYield();
}

void nativeInit(uint64_t hash)
{
    std::fill(std::begin(ResultArea), std::end(ResultArea), SimResultFill);
    Send(BridgeInit, BridgeValue(hash));
    Open = true;
    OpenOnFiber = FiberIsCurrent();
    OpenHash = hash;
    OpenSlots.clear();
}

void nativePush64(uint64_t value)
{
    Send(BridgePush, BridgeValue(value));
    if (Open)
        OpenSlots.push_back(value);
}

// The operation, when this half answers the open call itself: one on the script's fiber that
// simhost takes as it stands (an operation it knows, its count of arguments, no 32-bit slot
// wider, no null address). Null for the Linux half to answer: simhost's refusals and their
// words stay its own, and an answer made with the C library's mathematics comes from the
// Linux host's library, as the module's does.
static const SimOperation* AnsweredHere()
{
    if (!Open || !OpenOnFiber || !FiberIsCurrent())
        return nullptr;
    const SimOperation* operation = SimOperationByHash(OpenHash);
    if (!operation || operation == &SimOperationOf(SimOp::GetOffsetInWorldCoords) ||
        std::strlen(operation->arguments) != OpenSlots.size() || OpenSlots.size() > std::size(OpenTexts))
        return nullptr;
    for (size_t i = 0; i < OpenSlots.size(); ++i) {
        const SimKind kind = SimArgumentKind(operation, i);
        if (SimBreaksKind(kind, OpenSlots[i]) || (SimKindOf(kind).carry != SimCarry::Value && OpenSlots[i] == 0))
            return nullptr;
    }
    return operation;
}

// Answers the call here, and sends it to Linux with what Linux needs to play it: the texts
// and integers its arguments point to, and the answer to check against simhost's.
static void AnswerHere(const SimOperation& operation)
{
    Open = false;
    std::string& payload = CalledPayload;
    payload.clear();
    for (size_t i = 0; i < OpenSlots.size(); ++i) {
        const void*    at = reinterpret_cast<const void*>(static_cast<uintptr_t>(OpenSlots[i]));
        const SimCarry carry = SimKindOf(SimArgumentKind(&operation, i)).carry;
        if (carry == SimCarry::Text) {
            OpenTexts[i] = static_cast<const char*>(at);
            BridgeAddText(&payload, OpenTexts[i]);
        } else if (carry == SimCarry::Integer) {
            int32_t before;
            std::memcpy(&before, at, sizeof before);
            BridgeAdd(&payload, static_cast<uint32_t>(before));
        }
    }
    SimAnswerOperation(operation, OpenSlots.data(), OpenTexts, ResultArea);
    for (uint64_t slot : ResultArea)
        BridgeAdd(&payload, slot);
    for (size_t i = 0; i < OpenSlots.size(); ++i)
        if (SimKindOf(SimArgumentKind(&operation, i)).carry == SimCarry::Integer) {
            int32_t written;
            std::memcpy(&written, reinterpret_cast<const void*>(static_cast<uintptr_t>(OpenSlots[i])), sizeof written);
            BridgeAdd(&payload, static_cast<uint32_t>(written));
        }
    Send(BridgeCalled, payload);
    if (Channel.outgoing.size() >= FlushAt)
        Flush();
}

uint64_t* nativeCall()
{
    if (const SimOperation* operation = AnsweredHere()) {
        AnswerHere(*operation);
        return ResultArea;
    }
    Send(BridgeCall);
    BridgeMessage answer = Answer(BridgeAnswer);
    for (uint64_t& slot : ResultArea)
        slot = BridgeNext(&answer);
    while (answer.read < answer.payload.size()) {
        const auto    address = static_cast<uintptr_t>(BridgeNext(&answer));
        const int32_t value = static_cast<int32_t>(BridgeNext(&answer));
        std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
    }
    return ResultArea;
}

// [SECTION] Commands

static void RunScript()
{
    Guarded([] { Script(); });
}

static std::string SystemMessage(DWORD code)
{
    char        text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

static void Load(BridgeMessage* command)
{
    // Wine shows the whole unix file system as drive Z.
    const std::string path = "Z:" + BridgeNextText(command);
    std::wstring      windowsPath(path.size(), L'\0');
    windowsPath.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                                               windowsPath.data(), static_cast<int>(path.size()))));
    for (wchar_t& c : windowsPath)
        if (c == L'/')
            c = L'\\';
    Guarded([&windowsPath] { Module = LoadLibraryW(windowsPath.c_str()); });
    const DWORD code = GetLastError();
    std::string loaded;
    BridgeAdd(&loaded, Module != nullptr);
    if (!Module && code == ERROR_BAD_EXE_FORMAT)
        BridgeAddText(&loaded, "it is no 64-bit Windows DLL (LoadLibrary failed with error 193)");
    else if (!Module)
        BridgeAddText(&loaded,
                      "LoadLibrary failed with error " + std::to_string(code) + " (" + SystemMessage(code) + ")");
    Send(BridgeLoaded, loaded);
}

static void DeliverKey(BridgeMessage* command)
{
    const auto handler = reinterpret_cast<KeyboardHandler>(static_cast<uintptr_t>(BridgeNext(command)));
    uint64_t   values[7];
    for (uint64_t& value : values)
        value = BridgeNext(command);
    Guarded([handler, &values] {
        handler(static_cast<DWORD>(values[0]), static_cast<WORD>(values[1]), static_cast<BYTE>(values[2]),
                static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]),
                static_cast<int>(values[6]));
    });
    Send(BridgeKeyDone);
}

int WineHalfMain()
{
    // Standard output is the bridge's alone: whatever the plugin prints goes to standard error.
    FromLinux = GetStdHandle(STD_INPUT_HANDLE);
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &ToLinux, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    FaultPayload.reserve(FaultRoom);
    Channel.outgoing.reserve(FaultRoom * 4);
    InitializeCriticalSection(&QueueLock);
    if (HANDLE flusher = CreateThread(nullptr, 0, FlushWhileThePluginRuns, nullptr, 0, nullptr))
        CloseHandle(flusher);
    AddVectoredExceptionHandler(1, OnException);
    std::signal(SIGABRT, OnAbort);

    for (;;) {
        BridgeMessage command = Receive();
        switch (command.kind) {
        case BridgeLoad: Load(&command); break;
        case BridgeResume:
            if (!FiberExists())
                FiberCreate(RunScript);
            if (FiberExists())
                FiberResume();
            else // CreateFiber failed, which is reported: the script can never run
                Send(BridgeWait, BridgeValue(UINT32_MAX));
            break;
        case BridgeKey: DeliverKey(&command); break;
        case BridgeEntry: {
            int result = 0;
            Guarded([&] { result = PlatformCallEntry(Module, static_cast<uint32_t>(BridgeNext(&command))); });
            Send(BridgeEntryDone, BridgeValue(static_cast<uint32_t>(result)));
            break;
        }
        case BridgeUnload:
            Guarded([] { PlatformUnloadModule(Module); });
            Module = nullptr;
            // A script the plugin left registered stays suspended in code that is gone now.
            if (FiberExists())
                FiberDelete();
            Script = nullptr;
            Send(BridgeUnloaded);
            break; // then the next DLL, in a process that stays warm, or the end of the input
        default: GiveUp("the Linux host sent an unknown command");
        }
    }
}
