// Index:
//   [SECTION] State
//   [SECTION] Keys and world changes
//   [SECTION] Stages          start, loop, input, frame, finish
#include "sim/commands/play.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "sim/basics/folders.h"
#include "sim/basics/utf8.h"
#include "sim/commands/run.h"
#include "sim/outputs/fault_report.h"
#include "sim/outputs/fault_words.h"
#include "sim/outputs/last_words.h"
#include "sim/outputs/summary.h"
#include "sim/outputs/terminal.h"
#include "sim/outputs/trace_json.h"
#include "sim/pictures/render.h"
#include "sim/pictures/snapshot.h"
#include "sim/session/record.h"
#include "sim/session/session.h"
#include "sim/session/steps.h"
#include "sim/session/world_changes.h"
#include "sim/system/system.h"
#include "sim/world/driver.h"
#include "sim/world/events.h"
#include "sim/world/words.h"

// [SECTION] State

using WallClock = std::chrono::steady_clock;

// The signal that asks play to end (SIGTERM, SIGINT from Ctrl-C, or SIGHUP, which tmux sends
// when its window goes), or 0: leave the loop, restore the terminal, write the files, exit
// with 128 + the signal. One that comes while the plugin runs cuts its frame short.
static volatile std::sig_atomic_t StopSignal = 0;

// Terminals send no key-up, so each keystroke is a press, and the release follows once the
// plugin has answered the key with its beep, or after HoldLimitMs if nothing read it. The
// menu reads its buttons only when a draw phase ends (up to 200 ms after the last button),
// so a fixed short hold would be missed and a long one would count twice. A key the
// terminal repeats is pressed again and so counts again, as a held key does in the game.
// A key is held at least HoldMinMs, as sessions hold keys and as a hand does, and no longer
// than HoldLimitMs. A second keystroke of a held key releases it and presses it again: a
// double tap is two presses and two releases, recorded as they came. The menu key, which
// counts on its release and has no beep of its own to wait for, is released after HoldMinMs.
constexpr uint32_t HoldLimitMs = 250, HoldMinMs = 100;

// Where the m key puts the map marker: ahead of the player, far enough for a flight to show.
constexpr float MarkerAhead = 800.0f;

struct HeldKey {
    uint32_t key;
    uint32_t pressedAt;
    size_t   soundsAtPress;
    bool     menuKey; // released once held HoldMinMs, answered or not
};

struct Play {
    const PlayOptions*       options = nullptr;
    std::string              ini; // beside the plugin: --ini, else the --from session's; empty for none
    Installation             installed;
    FrameClock               clock;
    EventWatch               watch;
    std::vector<WorldEvent>  events;
    std::vector<HeldKey>     held;
    std::string              lastScreen;
    std::string              pending;           // the start of an escape sequence, waiting for the rest
    WallClock::time_point    pendingSince;      // when it came
    Recording                recording;         // everything that came in, as a session
    std::ofstream            record;            // open when asked for
    size_t                   recordWritten = 0; // of the recording's text, what is in the file
    std::ofstream            trace;             // open when asked for
    bool                     quit = false;
    int                      status = 0; // the exit status the user asked for: 130 for Ctrl-C
    int                      snapshots = 0;
    Font*                    font = nullptr; // opened at the first snapshot
    RecentOperations         recent;         // for the report, should the plugin break
    size_t                   errorsSeen = 0;
    std::vector<HostErrorAt> hostErrors; // each with its moment, in words at the end (HostErrorLine)
    std::string              brokeAt;    // the starting session's step, should it break there
};

// [SECTION] Keys and world changes

static void Note(Play* play, const std::string& text)
{
    play->events.push_back({EventKind::Session, SimFrame(), SimTime(), text});
}

static void TraceKey(Play* play, uint32_t key, KeyEventKind kind)
{
    if (play->trace.is_open())
        play->trace << TraceKeyLine(SimFrame() + 1, SimTime(), KeyName(key), KeyEventWord(kind)) << '\n';
}

static void SendKey(Play* play, uint32_t key, bool release)
{
    SimKey(key, release);
    RecordKey(&play->recording, key, release);
    TraceKey(play, key, release ? KeyEventKind::Release : KeyEventKind::Press);
}

// The terminal's keys stand for the menu's roles, named by their default keys (its arrows send
// Numpad 8 and 2); with an ini the plugin listens to other keys, so each role's key in force
// goes instead.
static void PressKey(Play* play, uint32_t terminalKey)
{
    const uint32_t key = KeyInForce(play->installed, terminalKey);
    for (size_t i = 0; i < play->held.size(); ++i)
        if (play->held[i].key == key) {
            SendKey(play, key, true);
            play->held.erase(play->held.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    SendKey(play, key, false);
    play->held.push_back({key, SimTime(), SimWorldState().sounds.size(), terminalKey == SimKeyF10});
}

static void ReleaseAnsweredKeys(Play* play)
{
    const size_t sounds = SimWorldState().sounds.size();
    for (size_t i = play->held.size(); i-- > 0;) {
        const HeldKey& held = play->held[i];
        const uint32_t heldMs = SimTime() - held.pressedAt;
        if (((sounds > held.soundsAtPress || held.menuKey) && heldMs >= HoldMinMs) || heldMs >= HoldLimitMs) {
            SendKey(play, held.key, true);
            play->held.erase(play->held.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// A change from a play key, made as a session's step would make it, recorded as that step.
static void ChangeWorldLive(Play* play, const Step& step, const std::string& more = "")
{
    const std::string sentence = ChangeWorld(step);
    RecordStep(&play->recording, step);
    Note(play, sentence + more);
}

// The pictures of this frame into the snapshot folder, recorded as a snapshot step.
static void TakeSnapshot(Play* play)
{
    std::string error;
    if (!play->font && !(play->font = OpenFont(play->options->font, &error))) {
        Note(play, "no snapshot: " + error);
        return;
    }
    const std::string stem = SnapshotStem(++play->snapshots, "");
    if (!MakeFolders(play->options->snapshotFolder, &error) ||
        !WriteSnapshotPictures(play->options->snapshotFolder, stem, SimWorldState(), play->watch, play->font, &error)) {
        Note(play, "no snapshot: " + error);
        return;
    }
    Step step;
    step.kind = StepKind::Snapshot;
    RecordStep(&play->recording, step);
    Note(play, "snapshot " + Printable(play->options->snapshotFolder, 200) + "/" + stem + ".png of frame " +
                   std::to_string(SimFrame()));
}

static void RunCommand(Play* play, char command)
{
    const SimWorld& world = SimWorldState();
    Step            step;
    switch (command) {
    case 'm':
        step.kind = StepKind::Marker;
        step.position = PointAheadOfPlayer(MarkerAhead);
        ChangeWorldLive(play, step, ", " + Number(MarkerAhead) + " units ahead of the player");
        break;
    case 'c':
        step.kind = StepKind::MarkerOff;
        ChangeWorldLive(play, step);
        break;
    case 'd':
    case 'a':
        step.kind = command == 'd' ? StepKind::Dead : StepKind::Arrested;
        step.on = command == 'd' ? !world.dead : !world.arrested;
        ChangeWorldLive(play, step);
        break;
    case 's': TakeSnapshot(play); break;
    case 'q': play->quit = true; break;
    case 'i':
        play->quit = true;
        play->status = 128 + StopRequestInterrupt;
        break;
    }
}

// [SECTION] Stages

static void RequestStop(int signal)
{
    StopSignal = signal;
    SimCutShort();
}

// What the plugin did since the last look: host errors with their moment; false once it broke.
static bool PluginWent(Play* play, const Moment& at)
{
    const std::vector<std::string>& errors = SimErrors();
    for (; play->errorsSeen < errors.size(); ++play->errorsSeen)
        play->hostErrors.push_back({errors[play->errorsSeen], at, "in live play", SimErrorSites()[play->errorsSeen]});
    return SimPluginFault().outcome == SimOutcome::Running;
}

static bool OpenForWriting(std::ofstream* file, const std::string& path, std::string* error)
{
    file->open(path, std::ios::binary | std::ios::trunc);
    if (!*file)
        *error = "cannot write " + Printable(path, 200) + ": " + std::strerror(errno);
    return static_cast<bool>(*file);
}

// False, having said so, when what was written did not all reach the file.
static bool CloseWritten(std::ofstream* file, const std::string& path)
{
    if (!file->is_open())
        return true;
    file->close();
    if (!*file)
        std::fprintf(stderr, "autoheli-sim play: cannot write %s\n", Printable(path, 200).c_str());
    return static_cast<bool>(*file);
}

static void Frame(Play* play, bool live);

// The world play starts from, in one sentence for the event pane.
static std::string StartingWorld(const Play& play)
{
    const SimWorld&  world = SimWorldState();
    const SimEntity& player = SimPlayerCharacter();
    const SimBlip*   marker = MapMarker(world);
    std::string      text = std::to_string(play.clock.fps) + " fps, a " + std::to_string(world.screenWidth) + "x" +
                       std::to_string(world.screenHeight) + " screen; the player's character at " +
                       Position(player.position) + " facing " + Number(player.heading) + " degrees, " + Aboard(player) +
                       "; " +
                       (marker ? "the map marker at " + Position(marker->position) : std::string("no map marker"));
    if (world.dead)
        text += "; the player's character is dead";
    if (world.arrested)
        text += "; the player is being arrested";
    return text;
}

// The starting world: a session's world changes made at once, or all its steps run on the
// virtual clock as run runs them; recorded so that a replay starts the same way.
static bool StartFrom(Play* play, std::string* error)
{
    const PlayOptions& options = *play->options;
    std::string        how = "play starts with ";
    if (options.from && options.runSteps) {
        StartRecording(&play->recording, play->ini, play->clock.fps, CurrentPlayerPose(), SimWorldState());
        RecordSessionSteps(&play->recording, *options.from);
        StepHooks hooks;
        hooks.frame = [play](const Step&, const PlayerPose&) {
            Frame(play, false);
            return true;
        };
        hooks.note = [play](const std::string& text) { Note(play, text); };
        hooks.pluginFolder = play->installed.folder;
        hooks.key = [play](uint32_t key, KeyEventKind kind) { TraceKey(play, key, kind); };
        hooks.hostError = [play](const Step& step, const std::string& message, const Moment& at,
                                 const SimCallSite& site) {
            play->hostErrors.push_back({message, at, StepPlace(*play->options->from, step), site});
        };
        hooks.broke = [play](const Step& step) { play->brokeAt = StepPlace(*play->options->from, step); };
        NoteEachStep(&hooks, *options.from);
        // A plugin that breaks in the steps ends play at once, with its report, as in live play.
        const bool ran = RunSteps(*options.from, &play->clock, hooks, error);
        play->errorsSeen = SimErrors().size();
        if (!ran && SimPluginFault().outcome == SimOutcome::Running)
            return false;
        how = "play starts after the steps of " + Printable(options.from->path, 200) + ", " +
              Counted(SimFrame(), "frame", "frames") + ", with ";
    } else if (options.from) {
        for (const Step& step : options.from->steps)
            if (step.kind == StepKind::Fps)
                SetFrameRate(&play->clock, step.fps);
            else if (ChangesWorld(step.kind))
                ChangeWorld(step);
        how = "play starts from the world of " + Printable(options.from->path, 200) + ": ";
    }
    if (options.fpsGiven && play->clock.fps != options.fps) {
        SetFrameRate(&play->clock, options.fps);
        Step rate;
        rate.kind = StepKind::Fps;
        rate.fps = options.fps;
        if (options.runSteps)
            RecordStep(&play->recording, rate);
    }
    if (!(options.from && options.runSteps))
        StartRecording(&play->recording, play->ini, play->clock.fps, CurrentPlayerPose(), SimWorldState());
    Note(play, how + StartingWorld(*play));
    return true;
}

// Undoes what StartPlay did before the terminal changed: the plugin unloaded, its folder gone.
static void EndPlay(Play* play)
{
    StopSimulation();
    RemoveInstallation(&play->installed);
}

// Everything that can refuse play is asked before the terminal changes: a terminal, the
// plugin and its ini, and both files, opened now so that one that cannot be written is refused
// at once.
static bool StartPlay(Play* play, const PlayOptions& options, std::string* error)
{
    if (!IsTerminal(0) || !IsTerminal(1)) {
        *error = "play needs a terminal; to run without one, write a session and use run";
        return false;
    }
    play->options = &options;
    play->clock.fps = options.fps;
    SetLastWords("play", "", "; its record and trace hold every step before this frame", LeaveRawModeAtOnce);
    play->ini = !options.ini.empty() ? options.ini : options.from ? SessionIni(*options.from) : "";
    play->recording.path = options.recordPath;
    // The font is opened now, although only the s key uses it: a bad --font is bad input.
    if (!(play->font = OpenFont(options.font, error)) ||
        (options.from && options.runSteps && !SavedInisCanBeRead(*options.from, error)) ||
        !InstallPlugin(options.plugin, play->ini, &play->installed, error) ||
        !StartSimulation(play->installed, &play->clock, error, options.frameTimeoutMs) ||
        (!options.recordPath.empty() && !OpenForWriting(&play->record, options.recordPath, error)) ||
        (!options.tracePath.empty() && !OpenForWriting(&play->trace, options.tracePath, error))) {
        EndPlay(play);
        return false;
    }
    // The trace is of the session that replays it: the record, else the one play started from.
    if (play->trace.is_open())
        play->trace << TraceSessionLine(!options.recordPath.empty() ? options.recordPath
                                        : options.from              ? options.from->path
                                                                    : "play")
                    << '\n';
    if (options.from)
        SetFrameRate(&play->clock, FrameClock{}.fps); // the session's own rate until it sets one, as in run
    if (!StartFrom(play, error)) {
        EndPlay(play);
        return false;
    }
    PluginWent(play, BetweenFrames()); // what the loading caused
    if (!EnterRawMode()) {
        EndPlay(play);
        *error = "cannot put the terminal in raw mode";
        return false;
    }
    CatchStopRequests(RequestStop);
    return true;
}

// What the terminal sent within waitMs, as key presses and commands; false when it is gone.
static bool ReadInput(Play* play, int waitMs)
{
    const TerminalRead read = ReadTerminal(waitMs, &play->pending);
    if (read == TerminalRead::Gone)
        return false;
    if (read == TerminalRead::Bytes) {
        play->pendingSince = WallClock::now();
        for (const TerminalInput& in : DecodeTerminalInput(&play->pending)) {
            if (in.key)
                PressKey(play, in.key);
            else
                RunCommand(play, in.command);
            if (!PluginWent(play, BetweenFrames()))
                return true; // the keyboard callback broke: the loop ends
        }
    }
    // A lone Escape key is not the start of a sequence after all.
    if (!play->pending.empty() && WallClock::now() - play->pendingSince > std::chrono::milliseconds(100))
        play->pending.clear();
    return true;
}

// One frame: live, on the wall clock, or of the starting session's steps, whose frames a replay
// makes from the steps themselves.
static void Frame(Play* play, bool live)
{
    const PlayerPose before = CurrentPlayerPose();
    if (live) {
        RunSimulationFrame(&play->clock);
        // A frame that the user's stop cut short is no frame of the record or the trace, which
        // must agree with the record's replay, where it would run whole: it goes to the report.
        if (SimPluginFault().outcome == SimOutcome::Stopped) {
            KeepRecent(&play->recent, SimTrace());
            SimClearTrace();
            return;
        }
        RecordFrame(&play->recording);
    }
    const std::vector<SimCall>& calls = SimTrace();
    if (play->trace.is_open())
        for (const SimCall& call : calls)
            play->trace << TraceJsonLine(call) << '\n';
    if (play->trace.is_open())
        play->trace.flush(); // should this program itself be ended, the trace holds the frames run
    KeepRecent(&play->recent, calls);
    WatchFrame(&play->watch, calls.data(), calls.size(), before, &play->events);
    if (!live)
        return;      // the steps clear the trace themselves
    SimClearTrace(); // a live session runs for as long as one likes
    if (!PluginWent(play, FrameMoment()))
        return;
    ReleaseAnsweredKeys(play);
    // A screenful is all the pane shows.
    if (play->events.size() > 400)
        play->events.erase(play->events.begin(), play->events.end() - 200);
}

static void Redraw(Play* play)
{
    PlayScreen screen;
    TerminalSize(&screen.columns, &screen.rows);
    screen.status = StatusLines(SimWorldState(), SimPlayerCharacter(), play->clock.fps, SimFrame(), SimTime());
    screen.world = &SimWorldState();
    screen.events = &play->events;
    screen.held = HoldReason(play->watch.hold);
    const std::string text = ComposeScreen(screen);
    if (text == play->lastScreen)
        return;
    play->lastScreen = text;
    ShowScreen(text);
}

// Each step reaches the file as it is made: a play killed outright leaves a record that
// replays up to its last step.
static void FlushRecord(Play* play)
{
    const std::string& text = play->recording.text;
    if (!play->record.is_open() || play->recordWritten >= text.size())
        return;
    play->record.write(text.data() + play->recordWritten,
                       static_cast<std::streamsize>(text.size() - play->recordWritten));
    play->record.flush();
    play->recordWritten = text.size();
}

// Play that ends with a key down lets it up first, so that the record's last key has its
// release, as every press of a session has.
static void ReleaseHeldKeys(Play* play)
{
    for (const HeldKey& held : play->held)
        if (SimPluginFault().outcome == SimOutcome::Running)
            SendKey(play, held.key, true);
    play->held.clear();
}

// Frames at the chosen rate on the wall clock, and between them whatever the terminal sends.
static void RunLoop(Play* play)
{
    const double          framePeriodMs = 1000.0 / play->clock.fps;
    WallClock::time_point start = WallClock::now();
    uint64_t              framesDue = 0;
    while (!play->quit && !StopSignal && SimPluginFault().outcome == SimOutcome::Running) {
        FlushRecord(play);
        const WallClock::time_point next =
            start + std::chrono::microseconds(static_cast<long long>(framesDue * framePeriodMs * 1000));
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - WallClock::now()).count();
        if (!ReadInput(play, wait > 0 ? static_cast<int>(wait) : 0))
            break; // the terminal is gone
        if (WallClock::now() >= next && !StopSignal && SimPluginFault().outcome == SimOutcome::Running) {
            Frame(play, true);
            Redraw(play);
            ++framesDue;
            // Fallen far behind (a stopped terminal, a slow machine): start counting again.
            if (WallClock::now() - next > std::chrono::milliseconds(250)) {
                start = WallClock::now();
                framesDue = 0;
            }
        }
    }
    ReleaseHeldKeys(play);
    FlushRecord(play);
}

// Where the files went, for the exit line and the report.
static std::vector<std::string> Written(const Play& play)
{
    std::vector<std::string> written;
    if (play.record.is_open())
        written.push_back("record:  " + play.options->recordPath + " (autoheli-sim run replays it)");
    if (play.trace.is_open())
        written.push_back("trace:   " + play.options->tracePath);
    return written;
}

// The terminal as it was, the files written, what happened in a line and what the log says;
// the exit status.
static int FinishPlay(Play* play)
{
    LeaveRawMode();
    const bool wasSound = SimPluginFault().outcome == SimOutcome::Running;
    StopSimulation();                         // the log is complete once the plugin is unloaded
    const SimFault& fault = SimPluginFault(); // its detach and static destructors included
    if (wasSound && fault.outcome != SimOutcome::Running)
        play->brokeAt = WhileTheUnload;
    // While the plugin's file, which names its places, is there.
    const FaultText described = fault.outcome != SimOutcome::Running ? DescribeFault(fault) : FaultText();
    for (const HostErrorAt& hostError : play->hostErrors)
        HostErrorLine(hostError); // its call's place read while the plugin's file is there
    CloseFont(play->font);
    PluginWent(play, BetweenFrames()); // what the unloading caused
    const std::vector<std::string> written = Written(*play);
    RunFacts                       facts;
    facts.ini = play->ini;
    facts.logWritten = ReadInstalledLog(play->installed, &facts.log);
    RemoveInstallation(&play->installed);
    if (play->record.is_open()) {
        const std::string text = FinishRecording(&play->recording);
        play->record << text.substr(std::min(play->recordWritten, text.size()));
    }
    const bool recordClosed = CloseWritten(&play->record, play->options->recordPath);
    const bool closed = CloseWritten(&play->trace, play->options->tracePath) && recordClosed;
    std::printf("autoheli-sim play: %llu frames, %zu world events, %zu host errors\n",
                static_cast<unsigned long long>(SimFrame()), play->events.size(), play->hostErrors.size());
    for (const std::string& line : written)
        std::printf("  %s\n", line.c_str());
    std::printf("%s", LogSection(facts).c_str());
    std::fflush(stdout);
    for (const HostErrorAt& hostError : play->hostErrors)
        std::fprintf(stderr, "autoheli-sim play: %s\n", HostErrorLine(hostError).c_str());
    if (fault.outcome != SimOutcome::Running)
        std::fputs(FaultReport("play", fault, described, play->brokeAt, play->recent, written).c_str(), stderr);
    if (StopSignal)
        return 128 + StopSignal;
    if (fault.outcome != SimOutcome::Running)
        return FaultStatus(fault);
    if (!closed)
        return StatusFailed;
    return play->status ? play->status : play->hostErrors.empty() ? StatusDone : StatusFailed;
}

int PlayInTerminal(const PlayOptions& options, std::string* error)
{
    Play play;
    if (!StartPlay(&play, options, error))
        return StatusRefused;
    RunLoop(&play);
    return FinishPlay(&play);
}
