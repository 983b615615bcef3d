// simhost's hook library: the eight functions the plugin imports, the session around them,
// frames, key delivery and the trace; the virtual clock is clock.cpp's.
//
// Index:
//   [SECTION] State
//   [SECTION] Errors and trace
//   [SECTION] Hook library: scripts and keyboard handlers
//   [SECTION] Hook library: host operation calls
//   [SECTION] Session, frames, keys
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "host/hook_library.h"
#include "simhost/port.h"
#include "simhost/simhost_internal.h"

// [SECTION] State

// What the port asks of the host, given it as this library starts.
[[maybe_unused]] static const bool Connected = [] {
    PlatformConnect({SimPluginClockRead, SimPluginClockPeek, SimRecordError, SimClaimFault, SimPublishFault,
                     [](int signal) { SimEndInHandler(signal); }});
    return true;
}();

// How plugin files are loaded: the platform's unless a program set another.
static SimModuleLoader Loader = {PlatformLoadModule, PlatformUnloadModule, PlatformCallEntry, PlatformAbandonModule};

static void*                        PluginModule = nullptr;
static ScriptFunction               Script = nullptr;
static bool                         ScriptFinished = false;
static uint32_t                     ScriptWaitStart = 0; // a waiting script is resumed at the first frame at least
static uint32_t                     ScriptWaitMs = 0;    //   ScriptWaitMs after ScriptWaitStart
static int                          FibersAlive = 0;
static std::vector<KeyboardHandler> KeyboardHandlers;
static std::vector<std::string>     HookLog;

// The call being assembled between nativeInit and nativeCall.
static bool                     CallPending = false;
static uint64_t                 PendingHash = 0;
static const SimOperation*      PendingOperation = nullptr;
static std::vector<uint64_t>    PendingSlots;
static std::vector<std::string> PendingTexts;
static size_t                   PendingErrorsFrom = 0; // the errors from here on are the call's

// The result area nativeCall hands out, refilled with SimResultFill before every call.
static uint64_t              ResultArea[8];
static thread_local uint64_t StrayResultArea[8]; // for calls made off the fiber: never null, never shared

static std::vector<SimCall>     Trace;
static bool                     Tracing = true;
static std::mutex               ErrorsLock; // errors may come from any thread
static std::vector<std::string> Errors;
static std::vector<SimCallSite> ErrorSites;           // one per error
static const SimCallSite*       PlayedSite = nullptr; // of the calls the wine bridge plays now

// [SECTION] Errors and trace

static void RecordError(const std::string& message, const SimCallSite& site)
{
    std::lock_guard<std::mutex> lock(ErrorsLock);
    Errors.push_back(message);
    ErrorSites.push_back(site);
}

void SimRecordError(const std::string& message)
{
    RecordError(message, SimCallSite());
}

// An error of a call of the hook library's: where the caller made it, from its return address.
static void CallError(const std::string& message, void* returnAddress)
{
    SimCallSite site;
    char        path[SimFaultPathRoom];
    uint64_t    offset = 0;
    if (PlayedSite)
        site = *PlayedSite;
    else if (PlatformModuleOf(reinterpret_cast<uintptr_t>(returnAddress), path, sizeof path, &offset))
        site = {path, offset};
    RecordError(message, site);
}

void SimPlayCallsFrom(const SimCallSite* site)
{
    PlayedSite = site;
}

const std::vector<SimCallSite>& SimErrorSites()
{
    return ErrorSites;
}

static std::string CallName()
{
    return PendingOperation ? PendingOperation->name : SimFormatHex(PendingHash);
}

const std::vector<SimCall>& SimTrace()
{
    return Trace;
}

void SimClearTrace()
{
    Trace.clear();
}

void SimSetTracing(bool on)
{
    Tracing = on;
}

const std::vector<std::string>& SimErrors()
{
    return Errors;
}

void SimClearErrors()
{
    std::lock_guard<std::mutex> lock(ErrorsLock);
    Errors.clear();
    ErrorSites.clear();
}

// [SECTION] Hook library: scripts and keyboard handlers

void scriptRegister(HINSTANCE module, ScriptFunction script)
{
    HookLog.push_back("scriptRegister");
    if (Script) {
        SimRecordError("scriptRegister: a script is already registered");
        return;
    }
    Script = script;
    ScriptFinished = false;
    ScriptWaitMs = 0;
    PlatformAdoptModule(module);
}

// The script and its fiber, which a hook library abandons wherever it is suspended.
static void DropScript()
{
    if (FiberExists()) {
        FiberDelete();
        --FibersAlive;
    }
    Script = nullptr;
}

void scriptUnregister(ScriptFunction script)
{
    HookLog.push_back("scriptUnregister");
    if (FiberIsCurrent()) {
        SimRecordError("scriptUnregister called on the script fiber");
        return;
    }
    if (!Script || script != Script) {
        SimRecordError("scriptUnregister: that script is not registered");
        return;
    }
    DropScript();
}

void keyboardHandlerRegister(KeyboardHandler handler)
{
    HookLog.push_back("keyboardHandlerRegister");
    if (std::find(KeyboardHandlers.begin(), KeyboardHandlers.end(), handler) != KeyboardHandlers.end()) {
        SimRecordError("keyboardHandlerRegister: handler registered twice");
        return;
    }
    KeyboardHandlers.push_back(handler);
}

void keyboardHandlerUnregister(KeyboardHandler handler)
{
    HookLog.push_back("keyboardHandlerUnregister");
    const auto found = std::find(KeyboardHandlers.begin(), KeyboardHandlers.end(), handler);
    if (found == KeyboardHandlers.end()) {
        SimRecordError("keyboardHandlerUnregister: that handler is not registered");
        return;
    }
    KeyboardHandlers.erase(found);
}

void scriptWait(DWORD ms)
{
    void* const caller = __builtin_return_address(0);
    if (!FiberIsCurrent()) {
        CallError("scriptWait called off the script fiber", caller);
        return;
    }
    if (CallPending) {
        CallError("scriptWait inside an open call of " + CallName(), caller);
        CallPending = false;
    }
    ScriptWaitStart = SimTime();
    ScriptWaitMs = static_cast<uint32_t>(ms);
    FiberYield();
}

void SimScriptReturned()
{
    ScriptFinished = true;
    SimRecordError("the script function returned");
}

// [SECTION] Hook library: host operation calls

void nativeInit(uint64_t hash)
{
    void* const caller = __builtin_return_address(0);
    if (!FiberIsCurrent()) {
        CallError("nativeInit(" + SimFormatHex(hash) + ") called off the script fiber", caller);
        return;
    }
    SimHostSafePoint();
    if (CallPending)
        CallError("nativeInit(" + SimFormatHex(hash) + ") while the call of " + CallName() + " is still open", caller);
    CallPending = true;
    PendingHash = hash;
    PendingErrorsFrom = SimErrors().size();
    PendingOperation = SimOperationByHash(hash);
    if (!PendingOperation)
        CallError("nativeInit: unknown host operation " + SimFormatHex(hash), caller);
    PendingSlots.clear();
    std::fill(std::begin(ResultArea), std::end(ResultArea), SimResultFill);
}

void nativePush64(uint64_t value)
{
    if (!FiberIsCurrent()) {
        CallError("nativePush64 called off the script fiber", __builtin_return_address(0));
        return;
    }
    if (!CallPending) {
        CallError("nativePush64 without nativeInit", __builtin_return_address(0));
        return;
    }
    PendingSlots.push_back(value);
}

// Checks the slots against the catalogue: the count, and for the 32-bit kinds an upper half
// of zero, which is where a sign extension or a widened float would show.
static bool CheckSlots(const SimOperation& operation, void* caller)
{
    const size_t expected = std::strlen(operation.arguments);
    if (PendingSlots.size() != expected) {
        CallError(std::string(operation.name) + ": " + std::to_string(PendingSlots.size()) + " arguments, expected " +
                      std::to_string(expected),
                  caller);
        return false;
    }
    bool good = true;
    for (size_t i = 0; i < expected; ++i) {
        const SimKind kind = SimArgumentKind(&operation, i);
        if (SimBreaksKind(kind, PendingSlots[i])) {
            CallError(std::string(operation.name) + ": argument " + std::to_string(i + 1) +
                          " has its upper 32 bits set: " + SimFormatHex(PendingSlots[i]),
                      caller);
            good = false;
        }
        if (SimKindOf(kind).carry != SimCarry::Value && PendingSlots[i] == 0) {
            CallError(std::string(operation.name) + ": argument " + std::to_string(i + 1) + " is a null address",
                      caller);
            good = false;
        }
    }
    return good;
}

// The call as the host answered it, with the first error it caused. An unknown operation is
// traced too, with its raw slots, so that its error has a place in the trace.
static void TraceCall(const SimOperation* operation, bool slotsGood)
{
    if (!Tracing)
        return;
    SimCall call{SimFrame(), SimTime(), operation, PendingHash, PendingSlots, {}, {}, {}, {}};
    if (operation)
        call.texts = PendingTexts;
    std::copy(ResultArea, ResultArea + 3, call.answer);
    // Read back now: the caller's integers go out of scope once the call returns.
    call.written.assign(PendingSlots.size(), 0);
    if (slotsGood)
        for (size_t i = 0; i < PendingSlots.size(); ++i)
            if (SimKindOf(SimArgumentKind(operation, i)).carry == SimCarry::Integer)
                std::memcpy(&call.written[i], reinterpret_cast<const void*>(static_cast<uintptr_t>(PendingSlots[i])),
                            sizeof(int32_t));
    {
        std::lock_guard<std::mutex> lock(ErrorsLock);
        if (Errors.size() > PendingErrorsFrom)
            call.error = Errors[PendingErrorsFrom];
    }
    Trace.push_back(std::move(call));
}

uint64_t* nativeCall()
{
    void* const caller = __builtin_return_address(0);
    if (!FiberIsCurrent()) {
        CallError("nativeCall called off the script fiber", caller);
        std::fill(std::begin(StrayResultArea), std::end(StrayResultArea), SimResultFill);
        return StrayResultArea;
    }
    if (!CallPending) {
        CallError("nativeCall without nativeInit", caller);
        return ResultArea;
    }
    CallPending = false;
    if (!PendingOperation) {
        TraceCall(nullptr, false);
        return ResultArea;
    }
    const SimOperation& operation = *PendingOperation;
    const bool          slotsGood = CheckSlots(operation, caller);

    // Texts are read now, while the caller must still hold them.
    PendingTexts.assign(PendingSlots.size(), std::string());
    if (slotsGood)
        for (size_t i = 0; i < PendingSlots.size(); ++i)
            if (SimKindOf(SimArgumentKind(&operation, i)).carry == SimCarry::Text)
                PendingTexts[i] = reinterpret_cast<const char*>(static_cast<uintptr_t>(PendingSlots[i]));

    if (slotsGood)
        SimAnswerOperation(operation, PendingSlots.data(), PendingTexts.data(), ResultArea);
    TraceCall(&operation, slotsGood);
    return ResultArea;
}

// [SECTION] Session, frames, keys

// What escapes the plugin is caught where it would leave it, and the plugin is left there:
// the catch must end before the way back is taken, or the C++ runtime would keep the caught
// exception as still being handled.
static void ScriptTrampoline()
{
    bool escaped = false;
    try {
        Script();
    } catch (...) {
        SimEscaped();
        escaped = true;
    }
    if (escaped)
        SimLeavePlugin();
    SimScriptReturned(); // and the fiber never runs again
}

static void ResumeScript(void*)
{
    FiberResume();
}

struct EntryCall {
    void*    module;
    uint32_t reason;
    int      result;
};

static void CallEntry(void* context)
{
    EntryCall* call = static_cast<EntryCall*>(context);
    bool       escaped = false;
    try {
        call->result = Loader.callEntry(call->module, call->reason);
    } catch (...) {
        SimEscaped();
        escaped = true;
    }
    if (escaped)
        SimLeavePlugin();
}

static void ForgetScript()
{
    DropScript();
    KeyboardHandlers.clear();
    CallPending = false;
}

void SimReset()
{
    if (PluginModule)
        SimUnloadPlugin();
    ForgetScript();
    SimResetFault();
    SimResetClock();
    Trace.clear();
    Tracing = true;
    HookLog.clear();
    SimClearErrors();
    SimResetWorld();
    SimResetAnswers(); // the world's answers remember nothing of the world before
}

bool SimLoadPlugin(const char* path)
{
    if (PluginModule) {
        SimRecordError("SimLoadPlugin: a plugin is already loaded");
        return false;
    }
    struct Load {
        const char* path;
        std::string error;
        void*       module;
    } load{path, "", nullptr};
    const auto loadIt = [](void* context) {
        Load* load = static_cast<Load*>(context);
        bool  escaped = false;
        try {
            load->module = Loader.load(load->path, &load->error);
        } catch (...) {
            SimEscaped();
            escaped = true;
        }
        if (escaped)
            SimLeavePlugin();
    };
    if (!SimEnterPlugin(SimPluginCall::EntryPoint, DLL_PROCESS_ATTACH, false, loadIt, &load)) {
        // Whatever the loader had started is let go; the fault says why.
        Loader.abandon(nullptr);
        ForgetScript();
        return false;
    }
    PluginModule = load.module;
    if (!PluginModule) {
        SimRecordError("cannot load " + std::string(path) + ": " + load.error);
        return false;
    }
    return true;
}

void SimUnloadPlugin()
{
    if (!PluginModule)
        return;
    if (SimPluginFault().outcome == SimOutcome::Running) {
        const auto unload = [](void* module) { Loader.unload(module); };
        SimEnterPlugin(SimPluginCall::EntryPoint, DLL_PROCESS_DETACH, false, unload, PluginModule);
    }
    if (SimPluginFault().outcome != SimOutcome::Running) {
        // Left where it broke: nothing of it runs again, and what it left registered is no error.
        Loader.abandon(PluginModule);
        PluginModule = nullptr;
        ForgetScript();
        return;
    }
    PluginModule = nullptr;
    if (Script)
        SimRecordError("the plugin was unloaded with its script still registered");
    if (!KeyboardHandlers.empty())
        SimRecordError("the plugin was unloaded with a keyboard handler still registered");
    ForgetScript();
}

int SimCallPluginEntry(uint32_t reason)
{
    EntryCall call{PluginModule, reason, 0};
    if (PluginModule)
        SimEnterPlugin(SimPluginCall::EntryPoint, static_cast<uint8_t>(reason), false, CallEntry, &call);
    return call.result;
}

SimModuleLoader SimPlatformModuleLoader()
{
    return {PlatformLoadModule, PlatformUnloadModule, PlatformCallEntry, PlatformAbandonModule};
}

std::string SimBesideProgram(const std::string& name)
{
    const std::string folder = PlatformProgramFolder();
    if (folder.empty())
        return "";
    const std::string path = folder + name;
    return PlatformIsFile(path) ? path : "";
}

void SimSetModuleLoader(const SimModuleLoader& loader)
{
    Loader = loader;
}

int SimRegisteredScripts()
{
    return Script ? 1 : 0;
}

int SimRegisteredKeyboardHandlers()
{
    return static_cast<int>(KeyboardHandlers.size());
}

int SimLiveFibers()
{
    return FibersAlive;
}

int SimOpenHandles()
{
    return PlatformOpenHandles();
}

const std::vector<std::string>& SimHookLog()
{
    return HookLog;
}

void SimRunFrame()
{
    SimCountFrame();
    SimWorld& world = SimWorldState();
    world.texts.clear();
    world.rects.clear();
    world.loadedModels.insert(world.loadedModels.end(), world.requestedModels.begin(), world.requestedModels.end());
    // Measured as a difference, so that waits end across 2^32 and when a test sets the clock.
    const bool due = SimTime() - ScriptWaitStart >= ScriptWaitMs;
    if (Script && !ScriptFinished && due && SimPluginFault().outcome == SimOutcome::Running) {
        if (!FiberExists()) {
            FiberCreate(ScriptTrampoline);
            ++FibersAlive;
        }
        SimEnterPlugin(SimPluginCall::Script, 0, true, ResumeScript, nullptr);
    }
    SimAdvance(SimFramePeriod());
}

void SimRunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        SimRunFrame();
}

void SimRunFor(uint32_t ms)
{
    if (SimFramePeriod() == 0 && ms > 0) {
        SimRecordError("SimRunFor with a frame period of 0 would never end");
        return;
    }
    const uint32_t start = SimTime();
    while (SimTime() - start < ms)
        SimRunFrame();
}

struct KeyEvent {
    KeyboardHandler handler;
    uint32_t        key;
    int32_t         releaseFlag;
    bool            wasDownBefore;
};

static void DeliverKey(void* context)
{
    const KeyEvent* event = static_cast<const KeyEvent*>(context);
    bool            escaped = false;
    try {
        event->handler(event->key, 1, 0, 0, 0, event->wasDownBefore, event->releaseFlag);
    } catch (...) {
        SimEscaped();
        escaped = true;
    }
    if (escaped)
        SimLeavePlugin();
}

static void DeliverToEveryHandler(uint32_t key, int32_t releaseFlag, bool wasDownBefore)
{
    for (KeyboardHandler handler : KeyboardHandlers) {
        KeyEvent event{handler, key, releaseFlag, wasDownBefore};
        if (!SimEnterPlugin(SimPluginCall::KeyboardCallback, 0, false, DeliverKey, &event))
            return;
    }
}

void SimKeyRaw(uint32_t key, int32_t releaseFlag)
{
    DeliverToEveryHandler(key, releaseFlag, releaseFlag != 0);
}

void SimKey(uint32_t key, bool release)
{
    SimKeyRaw(key, release ? 1 : 0);
}

void SimKeyRepeat(uint32_t key)
{
    DeliverToEveryHandler(key, 0, true);
}
