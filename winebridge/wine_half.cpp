// The wine half of the bridge (see winebridge.h): a ScriptHookV.dll that the plugin DLL
// imports as it would the real library, running under wine for the Linux host. It answers
// nothing itself: every hook-library call goes to the Linux half, and the answers come back
// into the plugin's memory. What it does itself is what must happen inside the plugin's
// process, and that is os_win32.cpp, shared with the Windows build of the host: the DLL's
// entry point, the script's Win32 fiber, and the plugin's GetTickCount import pointed at the
// clock that every message from Linux carries.
//
// Index:
//   [SECTION] State
//   [SECTION] Messages
//   [SECTION] What os_win32.cpp asks of the host
//   [SECTION] Hook library
//   [SECTION] Commands
#include <cstdio>
#include <io.h>

#include "host/hook_library.h"
#include "simhost/os.h"
#include "simhost/simhost_internal.h"
#include "winebridge/protocol.h"
#include "winebridge/winebridge.h"

// [SECTION] State

static HANDLE        FromLinux = nullptr; // standard input
static HANDLE        ToLinux = nullptr;   // standard output, kept for the bridge alone
static BridgeChannel Channel;
static uint32_t      Clock = 0; // the tick count the last message from Linux carried

static void*          Module = nullptr; // the plugin DLL
static ScriptFunction Script = nullptr; // its script, once the Linux host accepted it
static uint64_t       ResultArea[8];    // what nativeCall hands out: the Linux host's result area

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
    BridgeQueue(&Channel, kind, 0, payload);
}

static void Flush()
{
    const std::string& outgoing = Channel.outgoing;
    for (size_t done = 0; done < outgoing.size();) {
        DWORD written = 0;
        if (!WriteFile(ToLinux, outgoing.data() + done, static_cast<DWORD>(outgoing.size() - done), &written, nullptr))
            GiveUp("the Linux host has gone");
        done += written;
    }
    Channel.outgoing.clear();
}

// The next message from Linux, after sending what is waiting.
static BridgeMessage Receive()
{
    Flush();
    BridgeMessage message;
    while (!BridgeTakeNext(&Channel, &message)) {
        char  bytes[65536];
        DWORD count = 0;
        if (!ReadFile(FromLinux, bytes, sizeof bytes, &count, nullptr) || count == 0)
            GiveUp("the Linux host has gone");
        Channel.incoming.append(bytes, count);
    }
    Clock = message.clock;
    return message;
}

// The Linux host reads texts and integers of the plugin where a call's arguments point.
static void ServeRead(BridgeMessage* request)
{
    std::string memory;
    while (request->read < request->payload.size()) {
        const auto  kind = static_cast<SimKind>(BridgeNext(request));
        const auto  address = static_cast<uintptr_t>(BridgeNext(request));
        const void* at = reinterpret_cast<const void*>(address);
        if (kind == SimKind::Text) {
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

// [SECTION] What os_win32.cpp asks of the host

uint32_t SimPluginClockRead()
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
}

void nativePush64(uint64_t value)
{
    Send(BridgePush, BridgeValue(value));
}

uint64_t* nativeCall()
{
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
    Script();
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
    Module = LoadLibraryW(windowsPath.c_str());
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
    handler(static_cast<DWORD>(values[0]), static_cast<WORD>(values[1]), static_cast<BYTE>(values[2]),
            static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]),
            static_cast<int>(values[6]));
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
        case BridgeEntry:
            Send(BridgeEntryDone, BridgeValue(static_cast<uint32_t>(
                                      PlatformCallEntry(Module, static_cast<uint32_t>(BridgeNext(&command))))));
            break;
        case BridgeUnload:
            PlatformUnloadModule(Module);
            Module = nullptr;
            Send(BridgeUnloaded);
            Flush();
            return 0;
        default: GiveUp("the Linux host sent an unknown command");
        }
    }
}
