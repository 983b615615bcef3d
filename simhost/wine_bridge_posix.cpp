// The Linux half of the bridge (see wine_bridge.h): starts the wine half for a plugin DLL,
// registers stand-ins for the plugin's script and keyboard handlers with simhost, and plays
// every call the wine half forwards into simhost's own hook library.
//
// The bridge is driven from one thread at a time, the one that loads the plugin and runs
// frames and key events: messages of two threads would interleave on the one pipe.
//
// Index:
//   [SECTION] State
//   [SECTION] Finding wine and the wine half
//   [SECTION] The wine process
//   [SECTION] Messages
//   [SECTION] Stand-ins for the plugin's script and keyboard handlers
//   [SECTION] Serving the wine half's calls
//   [SECTION] Module
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/hook_library.h"
#include "simhost/simhost_internal.h"
#include "simhost/wine_bridge.h"

extern char** environ;

// [SECTION] State

using SteadyClock = std::chrono::steady_clock;

// The wine process while a DLL is loaded through it. Its standard error goes to an unlinked
// temporary file, read when something goes wrong: a pipe would be held open by the wine
// server, which outlives the process.
static pid_t       Wine = 0;
static int         ToWine = -1;
static int         FromWine = -1;
static int         WineErrors = -1;
static int         WineStatus = 0; // as waitpid gave it, once the process has ended
static std::string Outgoing;       // messages not yet written
static std::string Incoming;       // bytes read, from IncomingStart on not yet taken
static size_t      IncomingStart = 0;

// Set when the wine process ended or broke off, and when none runs: the error is recorded
// once, and from then on nothing is sent and every command ends at once.
static bool        Broken = true;
static std::string BrokenReason;
static bool        Loading = false;                           // a failure now is SimLoadPlugin's, not a host error
static auto        AnswerBy = SteadyClock::time_point::max(); // while wine starts or stops: when to give up on it

constexpr auto StartPatience = std::chrono::seconds(120); // a first start makes wine's prefix, which takes a while
constexpr auto StopPatience = std::chrono::seconds(30);

// Its address is the module handle simhost holds for the DLL.
static char RemoteModule;

// The wine half's script and keyboard handlers, by their addresses there; the handler in
// slot i stands in for the Linux handler RemoteKeyboardHandlers[i].
constexpr int   KeyboardSlots = 4;
static uint64_t WineScript = 0;
static uint64_t WineKeyboardHandlers[KeyboardSlots];

// A call the wine half has opened and not yet closed. It is played into simhost at
// nativeCall, when the texts and integers its arguments point to have been copied here.
static bool                     CallOpen = false;
static uint64_t                 CallHash = 0;
static std::vector<uint64_t>    CallSlots;
static std::vector<std::string> TextCopies; // indexed like the slots
static std::vector<int32_t>     OutCopies;

// [SECTION] Finding wine and the wine half

static bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string WineCommand()
{
    const char* chosen = std::getenv("AUTOHELI_WINE");
    return chosen && *chosen ? chosen : "wine";
}

// The program as the shell would find it; empty if there is none.
static std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return IsFile(name) && access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    for (std::string folders = path ? path : ""; !folders.empty();) {
        const size_t      colon = folders.find(':');
        const std::string folder = folders.substr(0, colon);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (IsFile(candidate) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        folders = colon == std::string::npos ? "" : folders.substr(colon + 1);
    }
    return "";
}

// Beside the running program first, as the simulator finds its plugin module; else this build's.
static std::string WineHalf()
{
    const std::string program = "wine-bridge/autoheli-wine-bridge.exe";
    char              executable[4096];
    const ssize_t     length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        const std::string self(executable, static_cast<size_t>(length));
        const std::string beside = self.substr(0, self.find_last_of('/') + 1) + program;
        if (IsFile(beside))
            return beside;
    }
    const std::string built = AUTOHELI_WINE_BRIDGE_DIR "/autoheli-wine-bridge.exe";
    return IsFile(built) ? built : "";
}

// [SECTION] The wine process

static std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// As tools/wine-run sets wine up, so that the test suites and the simulator share a prefix:
// headless, quiet, and without the installers a first start would offer.
static std::vector<std::string> WineEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "WINEPREFIX" && name != "WINEDEBUG" && name != "WINEDLLOVERRIDES" && name != "DISPLAY" &&
            name != "WAYLAND_DISPLAY")
            environment.push_back(variable);
    }
    const char* prefix = std::getenv("AUTOHELI_WINEPREFIX");
    environment.push_back("WINEPREFIX=" + (prefix && *prefix
                                               ? std::string(prefix)
                                               : TemporaryFolder() + "/autoheli-wine-" + std::to_string(getuid())));
    environment.push_back("WINEDEBUG=-all");
    environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    return environment;
}

static bool StartWine(const std::string& wine, const std::string& program, std::string* error)
{
    int         toWine[2], fromWine[2];
    std::string errorsPath = TemporaryFolder() + "/autoheli-wine-errors-XXXXXX";
    if (pipe2(toWine, O_CLOEXEC) != 0)
        return *error = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    if (pipe2(fromWine, O_CLOEXEC) != 0) {
        close(toWine[0]), close(toWine[1]);
        return *error = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    }
    WineErrors = mkostemp(errorsPath.data(), O_CLOEXEC);
    if (WineErrors >= 0)
        unlink(errorsPath.c_str());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toWine[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromWine[1], STDOUT_FILENO);
    if (WineErrors >= 0)
        posix_spawn_file_actions_adddup2(&actions, WineErrors, STDERR_FILENO);
    // A group of its own: a terminal's signals are for the simulator, which then unloads the
    // DLL in order.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    const std::vector<std::string> environment = WineEnvironment();
    std::vector<char*>             environmentPointers;
    for (const std::string& variable : environment)
        environmentPointers.push_back(const_cast<char*>(variable.c_str()));
    environmentPointers.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(wine.c_str()), const_cast<char*>(program.c_str()), nullptr};
    const int spawned = posix_spawn(&Wine, wine.c_str(), &actions, &attributes, arguments, environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(toWine[0]);
    close(fromWine[1]);
    ToWine = toWine[1];
    FromWine = fromWine[0];
    if (spawned != 0) {
        Wine = 0;
        *error = "cannot start " + wine + ": " + std::strerror(spawned);
        return false;
    }
    WineStatus = 0;
    Broken = false;
    BrokenReason.clear();
    return true;
}

// True once the process has ended and is reaped; waits for it up to patienceMs.
static bool Reap(int patienceMs)
{
    for (int waited = 0; Wine; waited += 10) {
        int         status = 0;
        const pid_t reaped = waitpid(Wine, &status, WNOHANG);
        if (reaped == Wine || (reaped < 0 && errno != EINTR)) {
            WineStatus = reaped == Wine ? status : 0;
            Wine = 0;
            break;
        }
        if (waited >= patienceMs)
            return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

// Its standard error, the end of it if it is long.
static std::string WineSaid()
{
    if (WineErrors < 0)
        return "";
    constexpr off_t Most = 4000;
    const off_t     size = lseek(WineErrors, 0, SEEK_END);
    const off_t     from = size > Most ? size - Most : 0;
    std::string     text(static_cast<size_t>(size - from), '\0');
    const ssize_t   count = pread(WineErrors, text.data(), text.size(), from);
    text.resize(count > 0 ? static_cast<size_t>(count) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Ends the conversation for good: the process is stopped if it still runs, and the reason,
// with how it ended and what it wrote to standard error, becomes the one error.
static void Break(const std::string& what, bool ended)
{
    if (Broken)
        return;
    Broken = true;
    const bool stopped = Wine && !(ended && Reap(2000));
    if (stopped) {
        kill(Wine, SIGKILL);
        Reap(2000);
    }
    std::string reason = "wine bridge: " + what;
    if (stopped)
        reason += "; the wine process was stopped";
    else if (WIFEXITED(WineStatus))
        reason += " (exit status " + std::to_string(WEXITSTATUS(WineStatus)) + ")";
    else if (WIFSIGNALED(WineStatus))
        reason += " (signal " + std::to_string(WTERMSIG(WineStatus)) + ")";
    const std::string said = WineSaid();
    reason += said.empty() ? "; it wrote nothing to standard error" : "; it wrote:\n" + said;
    BrokenReason = reason;
    if (!Loading)
        SimRecordError(reason);
}

static void StopWine()
{
    if (ToWine >= 0)
        close(ToWine); // the wine half ends when its input does
    if (Wine && !Reap(static_cast<int>(std::chrono::milliseconds(StopPatience).count()))) {
        kill(Wine, SIGKILL);
        Reap(2000);
    }
    for (int* fd : {&FromWine, &WineErrors})
        if (*fd >= 0)
            close(*fd);
    ToWine = FromWine = WineErrors = -1;
    Broken = true;
    Outgoing.clear();
    Incoming.clear();
    IncomingStart = 0;
    CallOpen = false;
    WineScript = 0;
    std::fill(std::begin(WineKeyboardHandlers), std::end(WineKeyboardHandlers), 0);
}

// [SECTION] Messages

static void Send(BridgeKind kind, const std::string& payload = std::string())
{
    if (!Broken)
        BridgeFrame(&Outgoing, kind, SimTime(), payload);
}

static std::string Value(uint64_t value)
{
    std::string payload;
    BridgeAdd(&payload, value);
    return payload;
}

static void Flush()
{
    if (Outgoing.empty())
        return;
    // Writing to a wine process that has ended raises SIGPIPE, which would end the whole
    // program: it is held back around the write, and taken away if it came.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    int failure = 0;
    for (size_t done = 0; done < Outgoing.size() && !failure;) {
        const ssize_t written = write(ToWine, Outgoing.data() + done, Outgoing.size() - done);
        if (written >= 0)
            done += static_cast<size_t>(written);
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == EPIPE) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    Outgoing.clear();
    if (failure == EPIPE)
        Break("the wine process ended", true);
    else if (failure)
        Break(std::string("cannot write to wine: ") + std::strerror(failure), false);
}

// The next message from the wine half, after sending what is waiting; kind 0 when the
// bridge is broken.
static BridgeMessage Receive()
{
    BridgeMessage message;
    Flush();
    while (!Broken) {
        if (BridgeTake(Incoming, &IncomingStart, &message))
            return message;
        Incoming.erase(0, IncomingStart);
        IncomingStart = 0;
        pollfd        ready{FromWine, POLLIN, 0};
        const int     polled = poll(&ready, 1, 100);
        char          bytes[65536];
        const ssize_t count = polled > 0 ? read(FromWine, bytes, sizeof bytes) : -1;
        if (count > 0)
            Incoming.append(bytes, static_cast<size_t>(count));
        else if (count == 0)
            Break("the wine process ended", true);
        else if (polled != 0 && errno != EINTR && errno != EAGAIN)
            Break(std::string("cannot read from wine: ") + std::strerror(errno), false);
        else if (polled == 0 && Reap(0)) // its output may stay open in processes wine started
            Break("the wine process ended", true);
        else if (polled == 0 && SteadyClock::now() > AnswerBy)
            Break("wine gave no answer in time", false);
    }
    message.kind = 0;
    return message;
}

static void Serve(BridgeMessage* message);
static void PlayOpenCall();

// Serves the wine half's calls until the message that closes the current command comes;
// kind 0 if the bridge broke on the way.
static BridgeMessage Await(BridgeKind end, BridgeKind orEnd)
{
    for (;;) {
        BridgeMessage message = Receive();
        if (message.kind == 0 || message.kind == end || message.kind == orEnd) {
            // A call left open before the end is what simhost must see before it.
            if (message.kind != 0)
                PlayOpenCall();
            return message;
        }
        Serve(&message);
    }
}

static BridgeMessage Await(BridgeKind end)
{
    return Await(end, end);
}

// [SECTION] Stand-ins for the plugin's script and keyboard handlers

// Runs on simhost's fiber: each resume runs the plugin's script in the wine half until it
// waits, and the wait is then simhost's. Nothing that owns memory lives across the wait,
// since simhost abandons this stack when the script is withdrawn.
static void RemoteScript()
{
    for (;;) {
        uint32_t ms;
        {
            Send(BridgeResume);
            BridgeMessage end = Await(BridgeWait, BridgeReturned);
            if (end.kind == BridgeReturned)
                return;
            // A broken bridge parks the script for good: its error is already recorded.
            ms = end.kind == BridgeWait ? static_cast<uint32_t>(BridgeNext(&end)) : UINT32_MAX;
        }
        scriptWait(ms);
    }
}

template <int Slot>
static void RemoteKeyboardHandler(DWORD key, WORD repeats, BYTE scanCode, int isExtended, int isWithAlt,
                                  int wasDownBefore, int releaseFlag)
{
    std::string event;
    for (uint64_t value :
         {WineKeyboardHandlers[Slot], uint64_t{key}, uint64_t{repeats}, uint64_t{scanCode},
          uint64_t{static_cast<uint32_t>(isExtended)}, uint64_t{static_cast<uint32_t>(isWithAlt)},
          uint64_t{static_cast<uint32_t>(wasDownBefore)}, uint64_t{static_cast<uint32_t>(releaseFlag)}})
        BridgeAdd(&event, value);
    Send(BridgeKey, event);
    Await(BridgeKeyDone);
}

static const KeyboardHandler RemoteKeyboardHandlers[KeyboardSlots] = {
    RemoteKeyboardHandler<0>, RemoteKeyboardHandler<1>, RemoteKeyboardHandler<2>, RemoteKeyboardHandler<3>};

// [SECTION] Serving the wine half's calls

// The kind of a slot whose memory the host reads or writes (Text or OutPointer); None for the
// others, and for all of a call that simhost will refuse for its count of arguments.
static SimKind MemoryKind(const SimOperation* operation, size_t i)
{
    if (!operation || std::strlen(operation->arguments) != CallSlots.size() || CallSlots[i] == 0)
        return SimKind::None;
    const SimKind kind = SimArgumentKind(operation, i);
    return kind == SimKind::Text || kind == SimKind::OutPointer ? kind : SimKind::None;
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

// The texts and integers the call's arguments point to are copied here first, in one round
// trip; simhost then reads and writes the copies, and what it wrote goes back.
static void AnswerCall()
{
    std::string answer;
    if (!CallOpen) {
        const uint64_t* result = nativeCall(); // simhost's error: no nativeInit
        for (int i = 0; i < 8; ++i)
            BridgeAdd(&answer, result[i]);
        Send(BridgeAnswer, answer);
        return;
    }
    CallOpen = false;
    const SimOperation* operation = SimOperationByHash(CallHash);
    TextCopies.assign(CallSlots.size(), std::string());
    OutCopies.assign(CallSlots.size(), 0);
    std::string request;
    for (size_t i = 0; i < CallSlots.size(); ++i)
        if (const SimKind kind = MemoryKind(operation, i); kind != SimKind::None) {
            BridgeAdd(&request, static_cast<uint64_t>(kind));
            BridgeAdd(&request, CallSlots[i]);
        }
    if (!request.empty()) {
        Send(BridgeRead, request);
        BridgeMessage memory = Await(BridgeMemory);
        if (memory.kind == 0)
            return;
        for (size_t i = 0; i < CallSlots.size(); ++i) {
            const SimKind kind = MemoryKind(operation, i);
            if (kind == SimKind::Text)
                TextCopies[i] = BridgeNextText(&memory);
            else if (kind == SimKind::OutPointer)
                OutCopies[i] = static_cast<int32_t>(BridgeNext(&memory));
        }
    }

    nativeInit(CallHash);
    for (size_t i = 0; i < CallSlots.size(); ++i) {
        const SimKind kind = MemoryKind(operation, i);
        nativePush64(kind == SimKind::Text         ? reinterpret_cast<uintptr_t>(TextCopies[i].c_str())
                     : kind == SimKind::OutPointer ? reinterpret_cast<uintptr_t>(&OutCopies[i])
                                                   : CallSlots[i]);
    }
    const uint64_t* result = nativeCall();
    for (int i = 0; i < 8; ++i)
        BridgeAdd(&answer, result[i]);
    for (size_t i = 0; i < CallSlots.size(); ++i)
        if (MemoryKind(operation, i) == SimKind::OutPointer) {
            BridgeAdd(&answer, CallSlots[i]);
            BridgeAdd(&answer, static_cast<uint32_t>(OutCopies[i]));
        }
    Send(BridgeAnswer, answer);
}

// Never registered: withdrawing them is simhost's error, as withdrawing a function the wine
// half never registered is.
static void UnknownScript() {}
static void UnknownKeyboardHandler(DWORD, WORD, BYTE, int, int, int, int) {}

static int KeyboardSlotOf(uint64_t handler)
{
    for (int slot = 0; slot < KeyboardSlots; ++slot)
        if (WineKeyboardHandlers[slot] == handler)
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
        scriptRegister(reinterpret_cast<HINSTANCE>(&RemoteModule), RemoteScript);
        if (SimRegisteredScripts() > scripts)
            WineScript = function;
        Send(BridgeAccepted, Value(SimRegisteredScripts() > scripts));
        break;
    case BridgeScriptUnregister:
        scriptUnregister(function == WineScript ? RemoteScript : UnknownScript);
        if (SimRegisteredScripts() < scripts)
            WineScript = 0;
        Send(BridgeAccepted, Value(SimRegisteredScripts() < scripts));
        break;
    case BridgeKeyboardRegister: {
        const int slot = KeyboardSlotOf(function) >= 0 ? KeyboardSlotOf(function) : KeyboardSlotOf(0);
        if (slot < 0) {
            SimRecordError("keyboardHandlerRegister: the wine bridge carries " + std::to_string(KeyboardSlots) +
                           " keyboard handlers at most");
            break;
        }
        keyboardHandlerRegister(RemoteKeyboardHandlers[slot]);
        if (SimRegisteredKeyboardHandlers() > handlers)
            WineKeyboardHandlers[slot] = function;
        break;
    }
    case BridgeKeyboardUnregister: {
        const int slot = function ? KeyboardSlotOf(function) : -1;
        keyboardHandlerUnregister(slot >= 0 ? RemoteKeyboardHandlers[slot] : UnknownKeyboardHandler);
        if (slot >= 0 && SimRegisteredKeyboardHandlers() < handlers)
            WineKeyboardHandlers[slot] = 0;
        break;
    }
    }
}

// One call of the wine half's hook library.
static void Serve(BridgeMessage* message)
{
    if (message->kind != BridgePush && message->kind != BridgeCall)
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
    case BridgeCall: AnswerCall(); break;
    case BridgeError: SimRecordError(BridgeNextText(message)); break;
    default: Break("the wine half sent a message of unknown kind " + std::to_string(message->kind), false);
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
    const std::string program = WineHalf();
    if (program.empty()) {
        *error = "it is a Windows DLL, and the wine half of the bridge that runs it "
                 "(wine-bridge/autoheli-wine-bridge.exe) is not built: the Linux build makes it where mingw-w64 is "
                 "installed (on Debian: apt-get install g++-mingw-w64-x86-64-posix), or load the Linux module (.so)";
        return nullptr;
    }
    char* absolute = realpath(path, nullptr);
    if (!absolute) {
        *error = std::strerror(errno);
        return nullptr;
    }
    std::string load;
    BridgeAddText(&load, absolute);
    std::free(absolute);

    if (!StartWine(wine, program, error)) {
        StopWine();
        return nullptr;
    }
    Loading = true;
    AnswerBy = SteadyClock::now() + StartPatience;
    Send(BridgeLoad, load);
    BridgeMessage loaded = Await(BridgeLoaded);
    AnswerBy = SteadyClock::time_point::max();
    Loading = false;
    if (loaded.kind == BridgeLoaded && BridgeNext(&loaded))
        return &RemoteModule;
    *error = loaded.kind == BridgeLoaded ? BridgeNextText(&loaded) : BrokenReason;
    StopWine();
    return nullptr;
}

bool BridgeOwnsModule(void* module)
{
    return module == &RemoteModule;
}

void BridgeUnloadModule()
{
    AnswerBy = SteadyClock::now() + StopPatience;
    Send(BridgeUnload);
    Await(BridgeUnloaded);
    AnswerBy = SteadyClock::time_point::max();
    // A wine process that broke off never ran the DLL's detach. Its stand-ins are withdrawn
    // here, so that its one error is not followed by others blaming the plugin.
    if (Broken && WineScript)
        scriptUnregister(RemoteScript);
    for (int slot = 0; slot < KeyboardSlots; ++slot)
        if (Broken && WineKeyboardHandlers[slot])
            keyboardHandlerUnregister(RemoteKeyboardHandlers[slot]);
    StopWine();
}

int BridgeCallEntry(uint32_t reason)
{
    Send(BridgeEntry, Value(reason));
    BridgeMessage done = Await(BridgeEntryDone);
    return done.kind == BridgeEntryDone ? static_cast<int32_t>(BridgeNext(&done)) : 0;
}
