// Index:
//   [SECTION] Terminal
//   [SECTION] Keys
//   [SECTION] Loop
#include "sim/play.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "sim/driver.h"
#include "sim/events.h"
#include "sim/record.h"
#include "sim/session.h"
#include "sim/terminal.h"
#include "sim/trace_json.h"

// [SECTION] Terminal

// The signal that asks play to end (SIGTERM, SIGINT, or SIGHUP, which tmux sends when its
// window goes), or 0: leave the loop, restore the terminal, exit with 128 + the signal.
static volatile std::sig_atomic_t StopSignal = 0;

static void RequestStop(int signal)
{
    StopSignal = signal;
}

static termios SavedTerminal;

static bool EnterRawMode()
{
    if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
        return false;
    termios raw = SavedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        return false;
    // The alternate screen keeps the user's scrollback as it was; the cursor would only flicker.
    std::fputs("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    return true;
}

static void LeaveRawMode()
{
    std::fputs("\x1b[0m\x1b[?25h\x1b[?1049l", stdout);
    std::fflush(stdout);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTerminal);
}

static void TerminalSize(int* columns, int* rows)
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        *columns = size.ws_col;
        *rows = size.ws_row;
    }
}

// [SECTION] Keys

// Terminals send no key-up, so each keystroke is a press, and the release follows once the
// plugin has answered the key with its beep, or after HoldLimitMs if nothing read it. The
// menu reads its buttons only when a draw phase ends (up to 200 ms after the last button),
// so a fixed short hold would be missed and a long one would count twice. A key the
// terminal repeats is pressed again and so counts again, as a held key does in the game.
constexpr uint32_t HoldLimitMs = 250;

struct HeldKey {
    uint32_t key;
    uint32_t pressedAt;
    size_t   soundsAtPress;
};

struct Play {
    FrameClock              clock;
    EventWatch              watch;
    std::vector<WorldEvent> events;
    std::vector<HeldKey>    held;
    std::string             lastScreen;
    Recording               recording; // everything that came in, as a session
    std::ofstream           trace;     // open when asked for
    bool                    quit = false;
    int                     status = 0; // the exit status the user asked for: 130 for Ctrl-C
};

static void Note(Play* play, const std::string& text)
{
    play->events.push_back({EventKind::Session, SimFrame(), SimTime(), text});
}

static void SendKey(Play* play, uint32_t key, bool release)
{
    SimKey(key, release);
    RecordKey(&play->recording, key, release);
}

static void PressKey(Play* play, uint32_t key)
{
    if (key == SimKeyF10) {
        // F10 counts on its release: the pair arrives together.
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

static void RunCommand(Play* play, char command)
{
    SimWorld& world = SimWorldState();
    switch (command) {
    case 'm': {
        const SimVec3 point = PointAheadOfPlayer(800.0f);
        SimSetMarker(point.x, point.y, point.z);
        RecordStep(&play->recording,
                   "marker " + SimFormatFloat(point.x) + " " + SimFormatFloat(point.y) + " " + SimFormatFloat(point.z));
        Note(play, "the map marker is set at " + Position(point) + ", 800 units ahead of the player");
        break;
    }
    case 'c':
        SimClearMarker();
        RecordStep(&play->recording, "marker off");
        Note(play, "the map marker is cleared");
        break;
    case 'd':
        world.dead = !world.dead;
        RecordStep(&play->recording, world.dead ? "dead on" : "dead off");
        Note(play, world.dead ? "the player's character dies" : "the player's character lives again");
        break;
    case 'a':
        world.arrested = !world.arrested;
        RecordStep(&play->recording, world.arrested ? "arrested on" : "arrested off");
        Note(play, world.arrested ? "the player is being arrested" : "the player is free again");
        break;
    case 'q': play->quit = true; break;
    case 'i':
        play->quit = true;
        play->status = 128 + SIGINT;
        break;
    }
}

// [SECTION] Loop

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

static bool OpenForWriting(std::ofstream* file, const std::string& path, std::string* error)
{
    file->open(path, std::ios::binary | std::ios::trunc);
    if (!*file)
        *error = "cannot write " + Printable(path, 200) + ": " + std::strerror(errno);
    return static_cast<bool>(*file);
}

static std::string MarkerText()
{
    for (const SimBlip& blip : SimWorldState().blips)
        if (blip.infoType == SimMarkerInfoType)
            return Position(blip.position);
    return "none";
}

static void Redraw(Play* play)
{
    const SimWorld&  world = SimWorldState();
    const SimEntity& player = SimPlayerCharacter();
    char             time[64];
    std::snprintf(time, sizeof time, "%.1f s, frame %llu", (SimTime() - SimulationStartMs) / 1000.0,
                  static_cast<unsigned long long>(SimFrame()));
    PlayScreen screen;
    TerminalSize(&screen.columns, &screen.rows);
    screen.status = {
        "\x1b[1mautoheli-sim play\x1b[0m  " + std::string(time) + " at " + std::to_string(play->clock.fps) +
            " fps, screen " + std::to_string(world.screenWidth) + "x" + std::to_string(world.screenHeight),
        "player " + Position(player.position) +
            (player.vehicle ? " in vehicle " + std::to_string(player.vehicle) + " seat " + std::to_string(player.seat)
                            : std::string(" on foot")) +
            " | marker " + MarkerText() + " | dead " + (world.dead ? "yes" : "no") + " | arrested " +
            (world.arrested ? "yes" : "no"),
    };
    screen.world = &world;
    screen.events = &play->events;
    if (play->watch.heldBy == 1)
        screen.held = "the player's character is dead: the script holds";
    else if (play->watch.heldBy == 2)
        screen.held = "the player is being arrested: the script holds";
    const std::string text = ComposeScreen(screen);
    if (text == play->lastScreen)
        return;
    play->lastScreen = text;
    std::fputs(("\x1b[H" + text + "\x1b[J").c_str(), stdout);
    std::fflush(stdout);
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

int PlayInTerminal(const PlayOptions& options, std::string* error)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "play needs a terminal; to run without one, write a session and use run";
        return 2;
    }
    Play play;
    play.clock.fps = options.fps;
    if (!StartSimulation(options.plugin, &play.clock, error))
        return 2;
    // Both files are opened now, so that one that cannot be written is refused before play starts.
    std::ofstream record;
    if ((!options.recordPath.empty() && !OpenForWriting(&record, options.recordPath, error)) ||
        (!options.tracePath.empty() && !OpenForWriting(&play.trace, options.tracePath, error))) {
        StopSimulation();
        return 2;
    }
    StartRecording(&play.recording, options.fps, CurrentPlayerPose(), SimWorldState());
    if (!EnterRawMode()) {
        StopSimulation();
        *error = "cannot put the terminal in raw mode";
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    using Clock = std::chrono::steady_clock;
    const double      framePeriodMs = 1000.0 / options.fps;
    Clock::time_point start = Clock::now();
    uint64_t          framesDue = 0;
    std::string       pending;
    Clock::time_point pendingSince = Clock::now();
    while (!play.quit && !StopSignal) {
        const Clock::time_point next =
            start + std::chrono::microseconds(static_cast<long long>(framesDue * framePeriodMs * 1000));
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        pollfd     input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, wait > 0 ? static_cast<int>(wait) : 0) > 0) {
            char          bytes[256];
            const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
            if (count > 0) {
                pending.append(bytes, static_cast<size_t>(count));
                pendingSince = Clock::now();
            } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                break; // the terminal is gone
            }
            for (const TerminalInput& in : DecodeTerminalInput(&pending)) {
                if (in.key)
                    PressKey(&play, in.key);
                else
                    RunCommand(&play, in.command);
            }
        }
        // A lone Escape key is not the start of a sequence after all.
        if (!pending.empty() && Clock::now() - pendingSince > std::chrono::milliseconds(100))
            pending.clear();
        if (Clock::now() >= next) {
            Frame(&play);
            Redraw(&play);
            ++framesDue;
            // Fallen far behind (a stopped terminal, a slow machine): start counting again.
            if (Clock::now() - next > std::chrono::milliseconds(250)) {
                start = Clock::now();
                framesDue = 0;
            }
        }
    }
    LeaveRawMode();
    StopSimulation();
    if (record.is_open())
        record << FinishRecording(&play.recording);
    if (!CloseWritten(&record, options.recordPath) || !CloseWritten(&play.trace, options.tracePath))
        return 1;
    const std::vector<std::string>& errors = SimErrors();
    std::printf("autoheli-sim play: %llu frames, %zu world events, %zu host errors\n",
                static_cast<unsigned long long>(SimFrame()), play.events.size(), errors.size());
    for (const std::string& hostError : errors)
        std::printf("  host error: %s\n", hostError.c_str());
    if (StopSignal)
        return 128 + StopSignal;
    return play.status ? play.status : errors.empty() ? 0 : 1;
}
