// Index:
//   [SECTION] State
//   [SECTION] Keys and world changes
//   [SECTION] Stages          start, loop, input, frame, finish
#include "sim/play.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "sim/driver.h"
#include "sim/events.h"
#include "sim/record.h"
#include "sim/run.h"
#include "sim/session.h"
#include "sim/summary.h"
#include "sim/terminal.h"
#include "sim/trace_json.h"
#include "sim/utf8.h"
#include "sim/words.h"
#include "sim/world_changes.h"

// [SECTION] State

using WallClock = std::chrono::steady_clock;

// The signal that asks play to end (SIGTERM, SIGINT, or SIGHUP, which tmux sends when its
// window goes), or 0: leave the loop, restore the terminal, exit with 128 + the signal.
static volatile std::sig_atomic_t StopSignal = 0;

// Terminals send no key-up, so each keystroke is a press, and the release follows once the
// plugin has answered the key with its beep, or after HoldLimitMs if nothing read it. The
// menu reads its buttons only when a draw phase ends (up to 200 ms after the last button),
// so a fixed short hold would be missed and a long one would count twice. A key the
// terminal repeats is pressed again and so counts again, as a held key does in the game.
constexpr uint32_t HoldLimitMs = 250;

// Where the m key puts the map marker: ahead of the player, far enough for a flight to show.
constexpr float MarkerAhead = 800.0f;

struct HeldKey {
    uint32_t key;
    uint32_t pressedAt;
    size_t   soundsAtPress;
};

struct Play {
    const PlayOptions*      options = nullptr;
    Installation            installed;
    FrameClock              clock;
    EventWatch              watch;
    std::vector<WorldEvent> events;
    std::vector<HeldKey>    held;
    std::string             lastScreen;
    std::string             pending;      // the start of an escape sequence, waiting for the rest
    WallClock::time_point   pendingSince; // when it came
    Recording               recording;    // everything that came in, as a session
    std::ofstream           record;       // open when asked for
    std::ofstream           trace;        // open when asked for
    bool                    quit = false;
    int                     status = 0; // the exit status the user asked for: 130 for Ctrl-C
};

// [SECTION] Keys and world changes

static void Note(Play* play, const std::string& text)
{
    play->events.push_back({EventKind::Session, SimFrame(), SimTime(), text});
}

static void SendKey(Play* play, uint32_t key, bool release)
{
    SimKey(key, release);
    RecordKey(&play->recording, key, release);
}

// The terminal's keys stand for the menu's roles, named by their default keys (its arrows send
// Numpad 8 and 2); with an ini the plugin listens to other keys, so each role's key in force
// goes instead.
static void PressKey(Play* play, uint32_t terminalKey)
{
    const uint32_t key = KeyInForce(play->installed, terminalKey);
    if (terminalKey == SimKeyF10) {
        // The menu key counts on its release: the pair arrives together.
        SendKey(play, key, false);
        SendKey(play, key, true);
        return;
    }
    SendKey(play, key, false);
    for (HeldKey& held : play->held)
        if (held.key == key) {
            held = {key, SimTime(), SimWorldState().sounds.size()};
            return;
        }
    play->held.push_back({key, SimTime(), SimWorldState().sounds.size()});
}

static void ReleaseAnsweredKeys(Play* play)
{
    const size_t sounds = SimWorldState().sounds.size();
    for (size_t i = play->held.size(); i-- > 0;) {
        const HeldKey& held = play->held[i];
        if (sounds > held.soundsAtPress || SimTime() - held.pressedAt >= HoldLimitMs) {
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
    case 'q': play->quit = true; break;
    case 'i':
        play->quit = true;
        play->status = 128 + SIGINT;
        break;
    }
}

// [SECTION] Stages

static void RequestStop(int signal)
{
    StopSignal = signal;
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
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "play needs a terminal; to run without one, write a session and use run";
        return false;
    }
    play->options = &options;
    play->clock.fps = options.fps;
    if (!InstallPlugin(options.plugin, options.ini, &play->installed, error) ||
        !StartSimulation(play->installed, &play->clock, error) ||
        (!options.recordPath.empty() && !OpenForWriting(&play->record, options.recordPath, error)) ||
        (!options.tracePath.empty() && !OpenForWriting(&play->trace, options.tracePath, error))) {
        EndPlay(play);
        return false;
    }
    StartRecording(&play->recording, options.ini, options.fps, CurrentPlayerPose(), SimWorldState());
    if (!EnterRawMode()) {
        EndPlay(play);
        *error = "cannot put the terminal in raw mode";
        return false;
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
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
        }
    }
    // A lone Escape key is not the start of a sequence after all.
    if (!play->pending.empty() && WallClock::now() - play->pendingSince > std::chrono::milliseconds(100))
        play->pending.clear();
    return true;
}

static void Frame(Play* play)
{
    const PlayerPose before = CurrentPlayerPose();
    RunSimulationFrame(&play->clock);
    RecordFrame(&play->recording);
    const std::vector<SimCall>& calls = SimTrace();
    if (play->trace.is_open())
        for (const SimCall& call : calls)
            play->trace << TraceJsonLine(call) << '\n';
    WatchFrame(&play->watch, calls.data(), calls.size(), before, &play->events);
    SimClearTrace(); // a live session runs for as long as one likes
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

// Frames at the chosen rate on the wall clock, and between them whatever the terminal sends.
static void RunLoop(Play* play)
{
    const double          framePeriodMs = 1000.0 / play->options->fps;
    WallClock::time_point start = WallClock::now();
    uint64_t              framesDue = 0;
    while (!play->quit && !StopSignal) {
        const WallClock::time_point next =
            start + std::chrono::microseconds(static_cast<long long>(framesDue * framePeriodMs * 1000));
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - WallClock::now()).count();
        if (!ReadInput(play, wait > 0 ? static_cast<int>(wait) : 0))
            break; // the terminal is gone
        if (WallClock::now() >= next) {
            Frame(play);
            Redraw(play);
            ++framesDue;
            // Fallen far behind (a stopped terminal, a slow machine): start counting again.
            if (WallClock::now() - next > std::chrono::milliseconds(250)) {
                start = WallClock::now();
                framesDue = 0;
            }
        }
    }
}

// The terminal as it was, the files written, what happened in a line and what the log says;
// the exit status.
static int FinishPlay(Play* play)
{
    LeaveRawMode();
    StopSimulation(); // the log is complete once the plugin is unloaded
    RunFacts facts;
    facts.ini = play->options->ini;
    facts.logWritten = ReadInstalledLog(play->installed, &facts.log);
    EndPlay(play);
    if (play->record.is_open())
        play->record << FinishRecording(&play->recording);
    if (!CloseWritten(&play->record, play->options->recordPath) ||
        !CloseWritten(&play->trace, play->options->tracePath))
        return StatusFailed;
    const std::vector<std::string>& errors = SimErrors();
    std::printf("autoheli-sim play: %llu frames, %zu world events, %zu host errors\n",
                static_cast<unsigned long long>(SimFrame()), play->events.size(), errors.size());
    for (const std::string& hostError : errors)
        std::printf("  host error: %s\n", hostError.c_str());
    std::printf("%s", LogSection(facts).c_str());
    if (StopSignal)
        return 128 + StopSignal;
    return play->status ? play->status : errors.empty() ? StatusDone : StatusFailed;
}

int PlayInTerminal(const PlayOptions& options, std::string* error)
{
    Play play;
    if (!StartPlay(&play, options, error))
        return StatusRefused;
    RunLoop(&play);
    return FinishPlay(&play);
}
