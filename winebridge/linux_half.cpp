// The Linux half of the bridge (see winebridge.h): starts the wine half for a plugin DLL,
// registers stand-ins for the plugin's script and keyboard handlers with simhost, and plays
// every call the wine half forwards into simhost's own hook library. The messages themselves
// go through the conversation (conversation.h).
//
// Index:
//   [SECTION] State
//   [SECTION] The conversation's ends
//   [SECTION] Stand-ins for the plugin's script and keyboard handlers
//   [SECTION] Serving the wine half's calls
//   [SECTION] Module
//   [SECTION] Warm processes
#include "winebridge/linux_half.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/hook_library.h"
#include "simhost/simhost_internal.h"
#include "winebridge/conversation.h"
#include "winebridge/fault_copy.h"
#include "winebridge/protocol.h"
#include "winebridge/wine_process.h"

// [SECTION] State

using SteadyClock = std::chrono::steady_clock;

static std::string PluginPath;       // the DLL's, as wine loaded it
static bool        KeepWarm = false; // the wine process stays between DLLs

constexpr auto StartPatience = std::chrono::seconds(120); // a first start makes wine's prefix, which takes a while
constexpr auto StopPatience = std::chrono::milliseconds(30000);

// Its address is the module handle simhost holds for the DLL.
static char StandInModule;

// The plugin's script and keyboard handlers, by their addresses in the wine half; the handler
// there in slot i is the one StandInKeyboardHandlers[i] stands in for.
constexpr int   KeyboardSlots = 4;
static uint64_t PluginScript = 0;
static uint64_t PluginKeyboardHandlers[KeyboardSlots];

// A call the wine half has opened and not yet closed. It is played into simhost at
// nativeCall, when the texts and integers its arguments point to have been copied here.
static bool                     CallOpen = false;
static uint64_t                 CallHash = 0;
static std::vector<uint64_t>    CallSlots;
static std::vector<std::string> TextCopies; // indexed like the slots
static std::vector<int32_t>     OutCopies;

// [SECTION] The conversation's ends

// The conversation about one DLL is over, with what this half kept of the DLL; its wine
// process may stay for the next.
static void Forget()
{
    EndConversation();
    CallOpen = false;
    PluginScript = 0;
    std::fill(std::begin(PluginKeyboardHandlers), std::end(PluginKeyboardHandlers), 0);
}

static void StopWine(std::chrono::milliseconds patience)
{
    WineStop(static_cast<int>(patience.count()));
    Forget();
}

// After a DLL's session: a process that is sound is kept for the next one when the program
// asked for that, and ends otherwise.
static void LeaveWine()
{
    if (KeepWarm && ConversationState() == Conversation::Open && WineRunning())
        Forget();
    else
        StopWine(StopPatience);
}

static void Serve(BridgeMessage* message);
static void PlayOpenCall();

// Serves the wine half's calls until the message that closes the current command comes;
// kind 0 if the conversation broke off on the way. A call left open before the end is what
// simhost must see before it.
static BridgeMessage Await(BridgeKind end, BridgeKind orEnd)
{
    BridgeMessage message = AwaitEnd(end, orEnd, Serve);
    if (message.kind != 0)
        PlayOpenCall();
    return message;
}

static BridgeMessage Await(BridgeKind end)
{
    return Await(end, end);
}

// [SECTION] Stand-ins for the plugin's script and keyboard handlers

// Runs on simhost's fiber: each resume runs the plugin's script in the wine half until it
// waits, and the wait is then simhost's. Nothing that owns memory lives across the wait,
// since simhost abandons this stack when the script is withdrawn.
static void StandInScript()
{
    for (;;) {
        uint32_t ms;
        {
            SendCommand(BridgeResume);
            BridgeMessage end = Await(BridgeWait, BridgeReturned);
            if (end.kind == BridgeReturned)
                return;
            // A broken bridge parks the script for good: its error is already recorded.
            ms = end.kind == BridgeWait ? static_cast<uint32_t>(BridgeNext(&end)) : UINT32_MAX;
        }
        SimLeaveIfBroken();
        scriptWait(ms);
    }
}

template <int Slot>
static void StandInKeyboardHandler(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt,
                                   int wasDownBefore, int releaseFlag)
{
    {
        std::string event;
        for (uint64_t value :
             {PluginKeyboardHandlers[Slot], uint64_t{key}, uint64_t{repeats}, uint64_t{scanCode},
              uint64_t{static_cast<uint32_t>(isExtended)}, uint64_t{static_cast<uint32_t>(isWithAlt)},
              uint64_t{static_cast<uint32_t>(wasDownBefore)}, uint64_t{static_cast<uint32_t>(releaseFlag)}})
            BridgeAdd(&event, value);
        SendCommand(BridgeKey, event);
        Await(BridgeKeyDone);
    }
    SimLeaveIfBroken();
}

static const KeyboardHandler StandInKeyboardHandlers[KeyboardSlots] = {
    StandInKeyboardHandler<0>, StandInKeyboardHandler<1>, StandInKeyboardHandler<2>, StandInKeyboardHandler<3>};

// [SECTION] Serving the wine half's calls

// A module of the DLL's process by a path this host can read: the DLL's own, or a file of the
// unix file system that wine shows as drive Z; others by their file name alone.
static void UnixPath(char* path)
{
    std::string       windows = path;
    const std::string file = windows.substr(windows.find_last_of("\\/") + 1);
    std::string       unix = file;
    if (file == PluginPath.substr(PluginPath.find_last_of('/') + 1))
        unix = PluginPath;
    else if (windows.compare(0, 2, "Z:") == 0 || windows.compare(0, 2, "z:") == 0)
        unix = windows.substr(2);
    std::replace(unix.begin(), unix.end(), '\\', '/');
    SimCopyText(path, SimFaultPathRoom, unix.c_str());
}

// How a slot's memory is carried when the host reads or writes it (Text or Integer); Value
// for the others, and for all of a call that simhost will refuse for its count of arguments.
static SimCarry MemoryCarry(const SimOperation* operation, size_t i)
{
    if (!operation || std::strlen(operation->arguments) != CallSlots.size() || CallSlots[i] == 0)
        return SimCarry::Value;
    return SimKindOf(SimArgumentKind(operation, i)).carry;
}

// What simhost sees of an open call when something else comes before its nativeCall.
static void PlayOpenCall()
{
    if (!CallOpen)
        return;
    CallOpen = false;
    nativeInit(CallHash);
    for (uint64_t slot : CallSlots)
        nativePush64(slot);
}

// The texts and integers the call's arguments point to, copied here in one round trip;
// false if the bridge broke on the way.
// The copies, from a message that holds a text or an integer per slot carried, in order.
static void TakeCopies(BridgeMessage* message, const SimOperation* operation)
{
    for (size_t i = 0; i < CallSlots.size(); ++i) {
        const SimCarry carry = MemoryCarry(operation, i);
        if (carry == SimCarry::Text)
            TextCopies[i] = BridgeNextText(message);
        else if (carry == SimCarry::Integer)
            OutCopies[i] = static_cast<int32_t>(BridgeNext(message));
    }
}

static bool CopyArguments(const SimOperation* operation)
{
    TextCopies.assign(CallSlots.size(), std::string());
    OutCopies.assign(CallSlots.size(), 0);
    std::string request;
    for (size_t i = 0; i < CallSlots.size(); ++i)
        if (const SimCarry carry = MemoryCarry(operation, i); carry != SimCarry::Value) {
            BridgeAdd(&request, static_cast<uint64_t>(carry));
            BridgeAdd(&request, CallSlots[i]);
        }
    if (request.empty())
        return true;
    SendMessage(BridgeRead, request);
    BridgeMessage memory = Await(BridgeMemory);
    if (memory.kind != 0)
        TakeCopies(&memory, operation);
    return memory.kind != 0;
}

// The call played into simhost with the copies in place of the wine half's addresses.
static const uint64_t* PlayCall(const SimOperation* operation)
{
    nativeInit(CallHash);
    for (size_t i = 0; i < CallSlots.size(); ++i) {
        const SimCarry carry = MemoryCarry(operation, i);
        nativePush64(carry == SimCarry::Text      ? reinterpret_cast<uintptr_t>(TextCopies[i].c_str())
                     : carry == SimCarry::Integer ? reinterpret_cast<uintptr_t>(&OutCopies[i])
                                                  : CallSlots[i]);
    }
    return nativeCall();
}

// The result area's 8 slots, then what simhost wrote through each out-pointer, for the wine
// half to write back into the plugin's memory.
static void SendAnswer(const uint64_t* result, const SimOperation* operation)
{
    std::string answer;
    for (int i = 0; i < 8; ++i)
        BridgeAdd(&answer, result[i]);
    for (size_t i = 0; operation && i < CallSlots.size(); ++i)
        if (MemoryCarry(operation, i) == SimCarry::Integer) {
            BridgeAdd(&answer, CallSlots[i]);
            BridgeAdd(&answer, static_cast<uint32_t>(OutCopies[i]));
        }
    SendWorld();
    SendMessage(BridgeAnswer, answer);
}

// A call that waits for simhost's answer: played with its site, where the plugin made it, for
// the host's errors about it.
static void AnswerCall(BridgeMessage* message)
{
    if (!CallOpen) {
        SendAnswer(nativeCall(), nullptr); // simhost's error: no nativeInit
        return;
    }
    CallOpen = false;
    SimCallSite site;
    site.module = BridgeNextText(message);
    site.offset = BridgeNext(message);
    if (!site.module.empty()) {
        site.module.resize(SimFaultPathRoom);
        UnixPath(site.module.data());
        site.module.resize(std::strlen(site.module.c_str()));
    }
    const SimOperation* operation = SimOperationByHash(CallHash);
    if (!CopyArguments(operation))
        return;
    SimPlayCallsFrom(&site);
    const uint64_t* result = PlayCall(operation);
    SimPlayCallsFrom(nullptr);
    SendAnswer(result, operation);
}

// A call the wine half answered itself: played into simhost with the copies it sent, and
// its answer held against simhost's, which the trace has. A difference is the bridge's error,
// never a silent one: the plugin went on with the wine half's answer.
static uint64_t             WineResult[8];
static std::vector<int32_t> WineWrote; // indexed like the slots

static void CheckCalled(BridgeMessage* message)
{
    if (!CallOpen) {
        BreakOff("the wine half answered a call that was never opened", false);
        return;
    }
    CallOpen = false;
    const SimOperation* operation = SimOperationByHash(CallHash);
    TextCopies.assign(CallSlots.size(), std::string());
    OutCopies.assign(CallSlots.size(), 0);
    WineWrote.assign(CallSlots.size(), 0);
    TakeCopies(message, operation);
    for (uint64_t& slot : WineResult)
        slot = BridgeNext(message);
    for (size_t i = 0; i < CallSlots.size(); ++i)
        if (MemoryCarry(operation, i) == SimCarry::Integer)
            WineWrote[i] = static_cast<int32_t>(BridgeNext(message));
    // simhost may leave the plugin's call from inside the call (its budget of host operations),
    // past this frame and the caller's: nothing of theirs may own memory by then.
    std::string().swap(message->payload);
    const uint64_t* result = PlayCall(operation);
    const bool      same = std::equal(result, result + 8, WineResult) && WineWrote == OutCopies;
    if (!same) // the wine half answers none but the catalogue's operations
        SimRecordError(std::string("wine bridge: the wine half answered ") + (operation ? operation->name : "a call") +
                       " otherwise than the host, and the plugin went on with its answer");
}

// Never registered: withdrawing them is simhost's error, as withdrawing a function the wine
// half never registered is.
static void UnknownScript() {}
static void UnknownKeyboardHandler(DWORD, WORD, BYTE, int, int, int, int) {}

static int KeyboardSlotOf(uint64_t handler)
{
    for (int slot = 0; slot < KeyboardSlots; ++slot)
        if (PluginKeyboardHandlers[slot] == handler)
            return slot;
    return -1;
}

// Registrations and withdrawals go to simhost with the stand-ins, and whatever simhost
// refuses it refuses for the plugin's own functions too.
static void ServeRegistration(BridgeMessage* message)
{
    const uint64_t function = BridgeNext(message);
    const int      scripts = SimRegisteredScripts();
    const int      handlers = SimRegisteredKeyboardHandlers();
    switch (message->kind) {
    case BridgeScriptRegister:
        scriptRegister(reinterpret_cast<HINSTANCE>(&StandInModule), StandInScript);
        if (SimRegisteredScripts() > scripts)
            PluginScript = function;
        SendMessage(BridgeAccepted, BridgeValue(SimRegisteredScripts() > scripts));
        break;
    case BridgeScriptUnregister:
        scriptUnregister(function == PluginScript ? StandInScript : UnknownScript);
        if (SimRegisteredScripts() < scripts)
            PluginScript = 0;
        SendMessage(BridgeAccepted, BridgeValue(SimRegisteredScripts() < scripts));
        break;
    case BridgeKeyboardRegister: {
        const int slot = KeyboardSlotOf(function) >= 0 ? KeyboardSlotOf(function) : KeyboardSlotOf(0);
        if (slot < 0) {
            SimRecordError("keyboardHandlerRegister: the wine bridge carries " + std::to_string(KeyboardSlots) +
                           " keyboard handlers at most");
            break;
        }
        keyboardHandlerRegister(StandInKeyboardHandlers[slot]);
        if (SimRegisteredKeyboardHandlers() > handlers)
            PluginKeyboardHandlers[slot] = function;
        break;
    }
    case BridgeKeyboardUnregister: {
        const int slot = function ? KeyboardSlotOf(function) : -1;
        keyboardHandlerUnregister(slot >= 0 ? StandInKeyboardHandlers[slot] : UnknownKeyboardHandler);
        if (slot >= 0 && SimRegisteredKeyboardHandlers() < handlers)
            PluginKeyboardHandlers[slot] = 0;
        break;
    }
    }
}

// The wine half's record of the plugin's fault, taken into simhost's, its modules by their
// Linux paths.
static void TakeFacts(SimFault* fault, SimFault& reported)
{
    SimTakeFacts(fault, reported);
    for (int i = 0; i < fault->moduleCount && i < SimFaultModules; ++i)
        UnixPath(fault->modules[i]);
}

static void ServeFault(BridgeMessage* message)
{
    static SimFault reported; // off the stack: a record is large
    if (!FaultCopyRead(message->payload, &reported)) {
        BreakOff("the wine half reported a fault whose record does not read", false);
        return;
    }
    SimFault* const fault = SimClaimFault(reported.kind);
    if (fault)
        TakeFacts(fault, reported);
    PluginBroke(fault, reported.kind == SimBreak::Overdue ? SimOutcome::Hung : SimOutcome::Crashed);
}

// One call of the wine half's hook library.
static void Serve(BridgeMessage* message)
{
    if (message->kind != BridgePush && message->kind != BridgeCall && message->kind != BridgeCalled)
        PlayOpenCall();
    switch (message->kind) {
    case BridgeScriptRegister:
    case BridgeScriptUnregister:
    case BridgeKeyboardRegister:
    case BridgeKeyboardUnregister: ServeRegistration(message); break;
    case BridgeWait: scriptWait(static_cast<DWORD>(BridgeNext(message))); break; // off the fiber: simhost refuses it
    case BridgeInit:
        CallOpen = true;
        CallHash = BridgeNext(message);
        CallSlots.clear();
        break;
    case BridgePush:
        if (CallOpen)
            CallSlots.push_back(BridgeNext(message));
        else
            nativePush64(BridgeNext(message)); // simhost's error: no nativeInit
        break;
    case BridgeCall: AnswerCall(message); break;
    case BridgeCalled: CheckCalled(message); break;
    case BridgeError: SimRecordError(BridgeNextText(message)); break;
    case BridgeFault: ServeFault(message); break;
    default: BreakOff("the wine half sent a message of unknown kind " + std::to_string(message->kind), false);
    }
}

// [SECTION] Module

void* BridgeLoadModule(const char* path, std::string* error)
{
    const std::string wine = FindProgram(WineCommand());
    if (wine.empty()) {
        *error = "it is a Windows DLL, which runs under wine, and " +
                 (WineCommand() == "wine" ? std::string("there is no wine on PATH")
                                          : "AUTOHELI_WINE names " + WineCommand() + ", which is no program") +
                 ": install wine (on Debian: apt-get install wine wine64), or load the Linux module (.so)";
        return nullptr;
    }
    const std::string program = FindWineHalf();
    if (program.empty()) {
        *error = "it is a Windows DLL, and the wine half of the bridge that runs it "
                 "(wine-bridge/autoheli-wine-bridge.exe) is not built: run make sim, which builds it where mingw-w64 is "
                 "installed (apt-get install g++-mingw-w64-x86-64-posix first), or install the autoheli-sim package "
                 "(make sim-deb), which has it; or load the Linux module (.so)";
        return nullptr;
    }
    char* absolute = realpath(path, nullptr);
    if (!absolute) {
        *error = std::strerror(errno);
        return nullptr;
    }
    std::string load;
    BridgeAddText(&load, absolute);
    BridgeAdd(&load, SimCurrentLimits().milliseconds); // the wine half finds where a call past it hangs
    PluginPath = absolute;
    std::free(absolute);

    BridgeMessage loaded;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool warm = WineRunning();
        if (warm) {
            WineForgetSaid(); // what it wrote for earlier DLLs is theirs
        } else if (!WineStart(wine, program, error)) {
            StopWine(StopPatience);
            return nullptr;
        }
        OpenConversation();
        WaitForWineAtMost(StartPatience);
        SendCommand(BridgeLoad, load);
        loaded = Await(BridgeLoaded);
        WaitForWineAtMost(SteadyClock::duration::max());
        LoadIsOver();
        // No fault of the plugin's: a warm process had gone, or a new one met the prefix's
        // server as that went. Once more, in a new one.
        const bool went = loaded.kind != BridgeLoaded && SimPluginFault().outcome == SimOutcome::Running &&
                          BrokenReason().find("the wine process ended") != std::string::npos &&
                          (warm || WineMetItsServerGoing());
        if (!went)
            break;
        StopWine(std::chrono::milliseconds(0));
    }
    if (loaded.kind == BridgeLoaded && BridgeNext(&loaded))
        return &StandInModule;
    *error = loaded.kind == BridgeLoaded ? BridgeNextText(&loaded) : BrokenReason();
    LeaveWine(); // a DLL that wine cannot load leaves the process sound
    return nullptr;
}

bool BridgeOwnsModule(void* module)
{
    return module == &StandInModule;
}

void BridgeUnloadModule()
{
    WaitForWineAtMost(StopPatience);
    SendCommand(BridgeUnload);
    Await(BridgeUnloaded);
    WaitForWineAtMost(SteadyClock::duration::max());
    // A wine process that broke off never ran the DLL's detach. Its stand-ins are withdrawn
    // here, so that its one error is not followed by others blaming the plugin.
    if (ConversationState() == Conversation::BrokenOff && PluginScript)
        scriptUnregister(StandInScript);
    for (int slot = 0; slot < KeyboardSlots; ++slot)
        if (ConversationState() == Conversation::BrokenOff && PluginKeyboardHandlers[slot])
            keyboardHandlerUnregister(StandInKeyboardHandlers[slot]);
    LeaveWine();
}

void BridgeAbandonModule()
{
    LoadIsOver();
    WaitForWineAtMost(SteadyClock::duration::max());
    StopWine(std::chrono::milliseconds(0));
}

int BridgeCallEntry(uint32_t reason)
{
    SendCommand(BridgeEntry, BridgeValue(reason));
    BridgeMessage done = Await(BridgeEntryDone);
    return done.kind == BridgeEntryDone ? static_cast<int32_t>(BridgeNext(&done)) : 0;
}

// [SECTION] Warm processes

void WineBridgeKeepWarm(bool keep)
{
    KeepWarm = keep;
}

bool WineBridgeLeftWarm()
{
    return KeepWarm && WineRunning() && ConversationState() == Conversation::None;
}
