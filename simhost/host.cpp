// simhost's hook library: the eight functions the plugin imports, the session around them,
// the virtual clock, frames, key delivery and the trace.
//
// Index:
//   [SECTION] State
//   [SECTION] Errors and trace
//   [SECTION] Hook library: scripts and keyboard handlers
//   [SECTION] Hook library: host operation calls
//   [SECTION] Session, clock, frames, keys
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "host/hook_library.h"
#include "simhost/os.h"
#include "simhost/simhost_internal.h"

// [SECTION] State

// The virtual tick count: read by the plugin's GetTickCount on the script fiber and on any
// thread that fires key events, so it is atomic; everything else belongs to the thread that
// runs frames.
static std::atomic<uint32_t> Clock{0};
static uint32_t              FramePeriodMs = 16;
static std::function<void()> NextClockRead; // a test's function for the plugin's next clock read
static uint64_t              FrameNumber = 0;

// How plugin files are loaded: the platform's unless a program set another.
static SimModuleLoader Loader = {PlatformLoadModule, PlatformUnloadModule, PlatformCallEntry};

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

// The result area nativeCall hands out, refilled with SimResultFill before every call.
static uint64_t              ResultArea[8];
static thread_local uint64_t StrayResultArea[8]; // for calls made off the fiber: never null, never shared

static std::vector<SimCall>     Trace;
static bool                     Tracing = true;
static std::mutex               ErrorsLock; // errors may come from any thread
static std::vector<std::string> Errors;

// [SECTION] Errors and trace

void SimRecordError(const std::string& message)
{
    std::lock_guard<std::mutex> lock(ErrorsLock);
    Errors.push_back(message);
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
    if (!FiberIsCurrent()) {
        SimRecordError("scriptWait called off the script fiber");
        return;
    }
    if (CallPending) {
        SimRecordError("scriptWait inside an open call of " + CallName());
        CallPending = false;
    }
    ScriptWaitStart = Clock.load();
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
    if (!FiberIsCurrent()) {
        SimRecordError("nativeInit(" + SimFormatHex(hash) + ") called off the script fiber");
        return;
    }
    if (CallPending)
        SimRecordError("nativeInit(" + SimFormatHex(hash) + ") while the call of " + CallName() + " is still open");
    CallPending = true;
    PendingHash = hash;
    PendingOperation = SimOperationByHash(hash);
    if (!PendingOperation)
        SimRecordError("nativeInit: unknown host operation " + SimFormatHex(hash));
    PendingSlots.clear();
    std::fill(std::begin(ResultArea), std::end(ResultArea), SimResultFill);
}

void nativePush64(uint64_t value)
{
    if (!FiberIsCurrent()) {
        SimRecordError("nativePush64 called off the script fiber");
        return;
    }
    if (!CallPending) {
        SimRecordError("nativePush64 without nativeInit");
        return;
    }
    PendingSlots.push_back(value);
}

// Checks the slots against the catalogue: the count, and for the 32-bit kinds an upper half
// of zero, which is where a sign extension or a widened float would show.
static bool CheckSlots(const SimOperation& operation)
{
    const size_t expected = std::strlen(operation.arguments);
    if (PendingSlots.size() != expected) {
        SimRecordError(std::string(operation.name) + ": " + std::to_string(PendingSlots.size()) +
                       " arguments, expected " + std::to_string(expected));
        return false;
    }
    bool good = true;
    for (size_t i = 0; i < expected; ++i) {
        const SimKind kind = SimArgumentKind(&operation, i);
        if (SimBreaksKind(kind, PendingSlots[i])) {
            SimRecordError(std::string(operation.name) + ": argument " + std::to_string(i + 1) +
                           " has its upper 32 bits set: " + SimFormatHex(PendingSlots[i]));
            good = false;
        }
        if ((kind == SimKind::Text || kind == SimKind::OutPointer) && PendingSlots[i] == 0) {
            SimRecordError(std::string(operation.name) + ": argument " + std::to_string(i + 1) + " is a null address");
            good = false;
        }
    }
    return good;
}

uint64_t* nativeCall()
{
    if (!FiberIsCurrent()) {
        SimRecordError("nativeCall called off the script fiber");
        std::fill(std::begin(StrayResultArea), std::end(StrayResultArea), SimResultFill);
        return StrayResultArea;
    }
    if (!CallPending) {
        SimRecordError("nativeCall without nativeInit");
        return ResultArea;
    }
    CallPending = false;
    if (!PendingOperation)
        return ResultArea;
    const SimOperation& operation = *PendingOperation;
    const bool          slotsGood = CheckSlots(operation);

    // Texts are read now, while the caller must still hold them.
    PendingTexts.assign(PendingSlots.size(), std::string());
    if (slotsGood)
        for (size_t i = 0; i < PendingSlots.size(); ++i)
            if (SimArgumentKind(&operation, i) == SimKind::Text)
                PendingTexts[i] = reinterpret_cast<const char*>(static_cast<uintptr_t>(PendingSlots[i]));

    if (slotsGood)
        SimAnswerOperation(operation, PendingSlots.data(), PendingTexts.data(), ResultArea);
    if (Tracing) {
        SimCall call{FrameNumber, Clock.load(), &operation, PendingHash, PendingSlots, PendingTexts, {}, {}};
        std::copy(ResultArea, ResultArea + 3, call.answer);
        // Read back now: the caller's integers go out of scope once the call returns.
        call.written.assign(PendingSlots.size(), 0);
        if (slotsGood)
            for (size_t i = 0; i < PendingSlots.size(); ++i)
                if (SimArgumentKind(&operation, i) == SimKind::OutPointer)
                    std::memcpy(&call.written[i],
                                reinterpret_cast<const void*>(static_cast<uintptr_t>(PendingSlots[i])),
                                sizeof(int32_t));
        Trace.push_back(std::move(call));
    }
    return ResultArea;
}

// [SECTION] Session, clock, frames, keys

static void ScriptTrampoline()
{
    Script();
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
    Clock.store(0);
    FramePeriodMs = 16;
    FrameNumber = 0;
    Trace.clear();
    Tracing = true;
    NextClockRead = nullptr;
    HookLog.clear();
    SimClearErrors();
    SimResetWorld();
}

bool SimLoadPlugin(const char* path)
{
    if (PluginModule) {
        SimRecordError("SimLoadPlugin: a plugin is already loaded");
        return false;
    }
    std::string error;
    PluginModule = Loader.load(path, &error);
    if (!PluginModule) {
        SimRecordError("cannot load " + std::string(path) + ": " + error);
        return false;
    }
    return true;
}

void SimUnloadPlugin()
{
    if (!PluginModule)
        return;
    Loader.unload(PluginModule);
    PluginModule = nullptr;
    if (Script)
        SimRecordError("the plugin was unloaded with its script still registered");
    if (!KeyboardHandlers.empty())
        SimRecordError("the plugin was unloaded with a keyboard handler still registered");
    ForgetScript();
}

int SimCallPluginEntry(uint32_t reason)
{
    return PluginModule ? Loader.callEntry(PluginModule, reason) : 0;
}

SimModuleLoader SimPlatformModuleLoader()
{
    return {PlatformLoadModule, PlatformUnloadModule, PlatformCallEntry};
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

void SimOnNextClockRead(std::function<void()> function)
{
    NextClockRead = std::move(function);
}

uint32_t SimPluginClockRead()
{
    // Taken before it runs: a key event it fires reads the clock again.
    if (NextClockRead)
        std::exchange(NextClockRead, nullptr)();
    return SimTime();
}

void SimSetTime(uint32_t ms)
{
    Clock.store(ms);
}

uint32_t SimTime()
{
    return Clock.load(std::memory_order_relaxed);
}

void SimAdvance(uint32_t ms)
{
    Clock.fetch_add(ms);
}

void SimSetFramePeriod(uint32_t ms)
{
    FramePeriodMs = ms;
}

uint32_t SimFramePeriod()
{
    return FramePeriodMs;
}

void SimRunFrame()
{
    ++FrameNumber;
    SimWorld& world = SimWorldState();
    world.texts.clear();
    world.rects.clear();
    world.loadedModels.insert(world.loadedModels.end(), world.requestedModels.begin(), world.requestedModels.end());
    // Measured as a difference, so that waits end across 2^32 and when a test sets the clock.
    const bool due = Clock.load() - ScriptWaitStart >= ScriptWaitMs;
    if (Script && !ScriptFinished && due) {
        if (!FiberExists()) {
            FiberCreate(ScriptTrampoline);
            ++FibersAlive;
        }
        FiberResume();
    }
    SimAdvance(FramePeriodMs);
}

void SimRunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        SimRunFrame();
}

void SimRunFor(uint32_t ms)
{
    if (FramePeriodMs == 0 && ms > 0) {
        SimRecordError("SimRunFor with a frame period of 0 would never end");
        return;
    }
    const uint32_t start = Clock.load();
    while (Clock.load() - start < ms)
        SimRunFrame();
}

uint64_t SimFrame()
{
    return FrameNumber;
}

void SimKeyRaw(uint32_t key, int32_t releaseFlag)
{
    for (KeyboardHandler handler : KeyboardHandlers)
        handler(key, 1, 0, 0, 0, releaseFlag != 0, releaseFlag);
}

void SimKey(uint32_t key, bool release)
{
    SimKeyRaw(key, release ? 1 : 0);
}
