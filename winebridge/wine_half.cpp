// The wine half of the bridge (see winebridge.h): a ScriptHookV.dll that the plugin DLL
// imports as it would the real library, running under wine for the Linux host. Every
// hook-library call goes to the Linux half, in order. A well-formed host operation on the
// script's fiber is answered here, from the copy of simhost's world the Linux half keeps
// equal to its own, and goes with its answer; any other waits for the Linux half's answer,
// which comes back into the plugin's memory. The rest of what it does is what must happen
// inside the plugin's process, and that is simhost's Windows port, shared with the Windows
// build of the host: the DLL's entry point, the script's Win32 fiber, and the plugin's
// GetTickCount import pointed at the clock that every message from Linux carries. When the
// plugin breaks, the port's catcher fills the fault record, which goes to Linux as one
// message, and the process ends at once. The wine process serves one DLL after another for
// as long as the Linux host keeps it warm.
//
// Index:
//   [SECTION] State
//   [SECTION] Messages
//   [SECTION] What the port asks of the host
//   [SECTION] Hook library
//   [SECTION] Commands
#include <cstdio>
#include <cstring>
#include <io.h>
#include <vector>

#include "host/hook_library.h"
#include "simhost/platform/win32/win32.h"
#include "winebridge/fault_copy.h"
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
static uint32_t       CallLimitMs = 0;  // how long a call into the plugin may run, as the Linux host says
static std::string    FaultPayload;     // made room for at the start, so that a fault's report allocates nothing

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

static void FlushIfLong()
{
    EnterCriticalSection(&QueueLock);
    if (Channel.outgoing.size() >= FlushAt)
        Flush();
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
// The plugin's 32-bit integer there, as a message carries it.
static uint32_t IntegerAt(uint64_t address)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof value);
    return static_cast<uint32_t>(value);
}

static void ServeRead(BridgeMessage* request)
{
    std::string memory;
    while (request->read < request->payload.size()) {
        const auto     carry = static_cast<SimCarry>(BridgeNext(request));
        const uint64_t address = BridgeNext(request);
        if (carry == SimCarry::Text)
            BridgeAddText(&memory, reinterpret_cast<const char*>(static_cast<uintptr_t>(address)));
        else
            BridgeAdd(&memory, IntegerAt(address));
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

static void* ThePlugin()
{
    return Module;
}

// The catcher's report of the plugin's fault: one message, written at once; the catcher then
// ends the process.
static void ReportFault(const SimFault& fault)
{
    FaultPayload.assign(reinterpret_cast<const char*>(&fault), sizeof fault);
    Send(BridgeFault, FaultPayload);
    Flush();
}

// [SECTION] What the port asks of the host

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
        const SimCarry carry = SimKindOf(SimArgumentKind(&operation, i)).carry;
        if (carry == SimCarry::Text) {
            OpenTexts[i] = reinterpret_cast<const char*>(static_cast<uintptr_t>(OpenSlots[i]));
            BridgeAddText(&payload, OpenTexts[i]);
        } else if (carry == SimCarry::Integer) {
            BridgeAdd(&payload, IntegerAt(OpenSlots[i])); // before the answer writes there
        }
    }
    SimAnswerOperation(operation, OpenSlots.data(), OpenTexts, ResultArea);
    for (uint64_t slot : ResultArea)
        BridgeAdd(&payload, slot);
    for (size_t i = 0; i < OpenSlots.size(); ++i)
        if (SimKindOf(SimArgumentKind(&operation, i)).carry == SimCarry::Integer)
            BridgeAdd(&payload, IntegerAt(OpenSlots[i]));
    Send(BridgeCalled, payload);
    FlushIfLong();
}

uint64_t* nativeCall()
{
    if (const SimOperation* operation = AnsweredHere()) {
        AnswerHere(*operation);
        return ResultArea;
    }
    // Where the plugin made the call, for the host's error about it.
    char     path[MAX_PATH] = "";
    uint64_t offset = 0;
    PlatformModuleOf(reinterpret_cast<uintptr_t>(__builtin_return_address(0)), path, sizeof path, &offset);
    std::string site;
    BridgeAddText(&site, path);
    BridgeAdd(&site, offset);
    Send(BridgeCall, site);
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
    Win32Guarded([] { Script(); });
    SimScriptReturned(); // and the fiber never runs again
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
    CallLimitMs = static_cast<uint32_t>(BridgeNext(command));
    Win32Guarded([&windowsPath] { Module = LoadLibraryW(windowsPath.c_str()); });
    const DWORD code = GetLastError();
    std::string loaded;
    BridgeAdd(&loaded, Module != nullptr);
    if (!Module && code == ERROR_BAD_EXE_FORMAT)
        BridgeAddText(&loaded, "Windows cannot load it as a 64-bit DLL: it may be damaged (LoadLibrary failed "
                               "with error 193)");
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
    Win32CallStarts(CallLimitMs);
    Win32Guarded([handler, &values] {
        handler(static_cast<DWORD>(values[0]), static_cast<WORD>(values[1]), static_cast<BYTE>(values[2]),
                static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]),
                static_cast<int>(values[6]));
    });
    Win32CallEnds();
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
    Channel.outgoing.reserve(1 << 16); // so that a fault's report allocates nothing to be queued
    FaultPayload.reserve(sizeof(SimFault));
    InitializeCriticalSection(&QueueLock);
    if (HANDLE flusher = CreateThread(nullptr, 0, FlushWhileThePluginRuns, nullptr, 0, nullptr))
        CloseHandle(flusher);
    // The port's calls of the host's: this half's own, its faults its catcher's.
    PlatformConnect({SimPluginClockRead, SimPluginClockPeek, SimRecordError, nullptr, nullptr, nullptr});
    Win32CatchFaults(ReportFault, ThePlugin, &QueueLock);

    for (;;) {
        BridgeMessage command = Receive();
        switch (command.kind) {
        case BridgeLoad: Load(&command); break;
        case BridgeResume:
            if (!FiberExists())
                FiberCreate(RunScript);
            Win32CallStarts(CallLimitMs);
            if (FiberExists())
                FiberResume();
            else // CreateFiber failed, which is reported: the script can never run
                Send(BridgeWait, BridgeValue(UINT32_MAX));
            Win32CallEnds();
            break;
        case BridgeKey: DeliverKey(&command); break;
        case BridgeEntry: {
            int result = 0;
            Win32CallStarts(CallLimitMs);
            Win32Guarded([&] { result = PlatformCallEntry(Module, static_cast<uint32_t>(BridgeNext(&command))); });
            Win32CallEnds();
            Send(BridgeEntryDone, BridgeValue(static_cast<uint32_t>(result)));
            break;
        }
        case BridgeUnload:
            Win32CallStarts(CallLimitMs);
            Win32Guarded([] { PlatformUnloadModule(Module); });
            Win32CallEnds();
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
