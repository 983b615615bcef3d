// play in a real terminal: tmux runs it in a detached session of fixed size, keys are sent
// with send-keys, and the screen is read back with capture-pane. Every wait polls the pane
// against a generous deadline; the simulation inside runs on its own clock.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace std::string_literals;

#include "tests/sim/broken_plugins.h"
#include "tests/sim/sim_test_support.h"

class PlayTest : public testing::Test {
protected:
    std::string socket = "autoheli-play-test-" + std::to_string(getpid());

    void SetUp() override
    {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux is not installed";
    }
    void TearDown() override { Tmux("kill-server"); }

    // The next case on a server of its own: a new session on a server that is still going away
    // fails unseen, and the case would wait on an empty pane.
    void NextServer()
    {
        Tmux("kill-server");
        socket += "x";
    }

    // One tmux command on the test's own server; its output.
    std::string Tmux(const std::string& arguments) const
    {
        const std::string command = "LANG=C.UTF-8 tmux -u -L " + socket + " -f /dev/null " + arguments + " 2>/dev/null";
        std::string       output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                output.append(buffer, n);
            pclose(pipe);
        }
        return output;
    }

    // play with the arguments in folder, in a shell that stays after it, to show how it exited.
    void StartPlay(const std::string& folder, const std::string& arguments) const
    {
        Tmux("new-session -d -s play -x 110 -y 40 -c '" + folder + "' \"'" + SimulatorPath() + "' play --plugin '" +
             PluginPath() + "' " + arguments + "; echo play exited with status \\$?; sleep 60\"");
    }

    // The process id of the program the pane's shell runs.
    int Program() const
    {
        const std::string shell = Tmux("display -p -t play '#{pane_pid}'");
        std::string       child;
        if (FILE* pipe = popen(("pgrep -P " + std::to_string(std::atoi(shell.c_str()))).c_str(), "r")) {
            char line[32] = "";
            if (std::fgets(line, sizeof line, pipe))
                child = line;
            pclose(pipe);
        }
        return std::atoi(child.c_str());
    }

    // The screen, or with history all that scrolled off it too, as a report longer than the pane
    // does, however long its lines (a path of the machine's) wrap.
    std::string Pane(bool colours = false, bool history = false) const
    {
        return Tmux(std::string("capture-pane -p -J ") + (colours ? "-e " : "") + (history ? "-S - " : "") + "-t play");
    }

    // Polls until the pane shows text; the last capture on failure.
    testing::AssertionResult Shows(const std::string& text, bool colours = false, bool history = false) const
    {
        const auto  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string pane;
        while (std::chrono::steady_clock::now() < deadline) {
            pane = Pane(colours, history);
            if (pane.find(text) != std::string::npos)
                return testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return testing::AssertionFailure() << "the pane never showed \"" << text << "\"; last capture:\n" << pane;
    }
};

TEST_F(PlayTest, KeysDriveTheMenuAndEventsAppear)
{
    // The shell stays after play ends, to show what it printed on leaving and how it exited.
    Tmux("new-session -d -s play -x 110 -y 40 \"'" + SimulatorPath() + "' play --plugin '" + PluginPath() +
         "'; echo play exited with status \\$?; sleep 60\"");
    ASSERT_TRUE(Shows("nothing drawn: F10 or Tab opens the menu"));
    ASSERT_TRUE(Shows("q quit"));

    Tmux("send-keys -t play F10");
    ASSERT_TRUE(Shows("自动直升机Mod"));
    ASSERT_TRUE(Shows("the menu \"自动直升机Mod\" opened"));
    Tmux("send-keys -t play 5");
    ASSERT_TRUE(Shows("合力选项 Varnok 3318"));
    ASSERT_TRUE(Shows("运兵飞到标记(跳伞)"));
    // The selected line in its colours, as drawn.
    EXPECT_TRUE(Shows("48;2;218;242;216", true));

    Tmux("send-keys -t play m");
    ASSERT_TRUE(Shows("the map marker is set at"));
    Tmux("send-keys -t play 5");
    ASSERT_TRUE(Shows("a police helicopter (0x1517D4D9) was created 5 units ahead of the player"));
    ASSERT_TRUE(Shows("in vehicle 512 seat 1"));

    Tmux("send-keys -t play Down");
    ASSERT_TRUE(Shows("selected \"蛮牛飞到标记(绳索)\""));
    // Each keystroke counted once: one helicopter, one line down.
    const std::string pane = Pane();
    EXPECT_EQ(std::string::npos, pane.find("vehicle 515")) << pane;
    EXPECT_EQ(std::string::npos, pane.find("selected \"用绳索下直升机\"")) << pane;
    Tmux("send-keys -t play d");
    ASSERT_TRUE(Shows("(the player's character is dead: the script holds)"));
    Tmux("send-keys -t play d");
    ASSERT_TRUE(Shows("the script goes on where it was"));
    Tmux("send-keys -t play BSpace");
    ASSERT_TRUE(Shows("closed, back to \"自动直升机Mod\""));

    Tmux("send-keys -t play q");
    ASSERT_TRUE(Shows(" world events, 0 host errors"));
    EXPECT_TRUE(Shows("play exited with status 0"));
}

// Live play recorded, then replayed headless: the host sees the same operations in the same
// frames, however the keystrokes fell between the live frames.
TEST_F(PlayTest, ARecordedPlayReplaysToTheSameTrace)
{
    const std::string folder = FreshFolder("record");
    mkdir(folder.c_str(), 0777);
    StartPlay(folder, "--record played.session --trace live.jsonl");
    ASSERT_TRUE(Shows("q quit"));
    // Tab stands in for F10; each step waits until its effect shows.
    const std::pair<const char*, const char*> steps[] = {
        {"Tab", "the menu \"自动直升机Mod\" opened"},
        {"5", "the menu \"合力选项 Varnok 3318\" opened"},
        {"m", "the map marker is set at"},
        {"5", "was created 5 units ahead of the player"},
        {"Down", "selected \"蛮牛飞到标记(绳索)\""},
        {"d", "(the player's character is dead: the script holds)"},
        {"d", "the script goes on where it was"},
        {"BSpace", "closed, back to \"自动直升机Mod\""},
        {"C-c", "play exited with status 130"},
    };
    for (const auto& [key, shows] : steps) {
        SCOPED_TRACE(key);
        Tmux(std::string("send-keys -t play ") + key);
        ASSERT_TRUE(Shows(shows));
    }

    const std::string recorded = ReadFile(folder + "/played.session");
    for (const char* step : {"\nfps 60\n", "\nscreen 1280x720\n", "\nplayer 0 0 70 0\n", "\npress F10 ",
                             "\nrelease F10 ", "\npress NUM5 ", "\nrelease NUM5 ", "\nmarker 0 800 70 ",
                             "\npress NUM2 ", "\ndead on ", "\ndead off ", "\npress BACKSPACE ", " frames\n"})
        EXPECT_NE(std::string::npos, recorded.find(step)) << step << " in\n" << recorded;

    const Outcome replay = RunProgram("run played.session --out replay --plugin '" + PluginPath() + "'", folder);
    ASSERT_EQ(0, replay.status) << replay.err;
    const std::string live = ReadFile(folder + "/live.jsonl");
    EXPECT_NE(std::string::npos, live.find("\"name\":\"CreateVehicle\""));
    EXPECT_TRUE(SameLines(live, ReadFile(folder + "/replay/trace.jsonl")));
}

// Two keystrokes of one key, as a double tap sends them: two presses and two releases, each
// at its frame, and the replay sees what live play saw.
TEST_F(PlayTest, ADoubleTapIsRecordedAsTwoPressesAndTwoReleases)
{
    const std::string folder = FreshFolder("double");
    mkdir(folder.c_str(), 0777);
    StartPlay(folder, "--record played.session --trace live.jsonl");
    ASSERT_TRUE(Shows("q quit"));
    Tmux("send-keys -t play Tab");
    ASSERT_TRUE(Shows("the menu \"自动直升机Mod\" opened"));
    Tmux("send-keys -t play 5");
    ASSERT_TRUE(Shows("the menu \"合力选项 Varnok 3318\" opened"));
    Tmux("send-keys -t play 2 2");
    ASSERT_TRUE(Shows("selected \"蛮牛飞到标记(绳索)\""));
    Tmux("send-keys -t play q");
    ASSERT_TRUE(Shows("play exited with status 0"));

    std::vector<std::string> keys; // NUM2's steps, in order
    std::vector<std::string> errors;
    const Session            played = LoadSession(folder + "/played.session", &errors);
    ASSERT_EQ(std::vector<std::string>(), errors);
    for (const Step& step : played.steps)
        if ((step.kind == StepKind::Press || step.kind == StepKind::Release) && step.key == SimKeyNumpad2)
            keys.push_back(StepLine(step));
    EXPECT_EQ(std::vector<std::string>({"press NUM2", "release NUM2", "press NUM2", "release NUM2"}), keys);
    const Outcome replay = RunProgram("run played.session --out replay --plugin '" + PluginPath() + "'", folder);
    ASSERT_EQ(0, replay.status) << replay.err;
    EXPECT_TRUE(SameLines(ReadFile(folder + "/live.jsonl"), ReadFile(folder + "/replay/trace.jsonl")));
}

// Killed outright, play leaves the record of every step made so far, which replays up to the
// last of them; the menu key was held as every key is, its press and release at different times.
TEST_F(PlayTest, AKilledPlayLeavesARecordThatReplays)
{
    const std::string folder = FreshFolder("killed");
    mkdir(folder.c_str(), 0777);
    StartPlay(folder, "--record played.session");
    ASSERT_TRUE(Shows("q quit"));
    const int program = Program();
    ASSERT_GT(program, 0);
    Tmux("send-keys -t play Tab");
    ASSERT_TRUE(Shows("the menu \"自动直升机Mod\" opened"));
    Tmux("send-keys -t play 5");
    ASSERT_TRUE(Shows("the menu \"合力选项 Varnok 3318\" opened"));
    kill(program, SIGKILL);
    ASSERT_TRUE(Shows("play exited with status 137"));

    const std::string        recorded = ReadFile(folder + "/played.session");
    std::vector<std::string> errors;
    const Session            played = LoadSession(folder + "/played.session", &errors);
    ASSERT_EQ(std::vector<std::string>(), errors) << recorded;
    std::vector<std::string> keys;
    for (const Step& step : played.steps)
        if (step.kind == StepKind::Press || step.kind == StepKind::Release)
            keys.push_back(StepLine(step));
    ASSERT_GE(keys.size(), 3u) << recorded;
    EXPECT_EQ((std::vector<std::string>{"press F10", "release F10", "press NUM5"}),
              std::vector<std::string>(keys.begin(), keys.begin() + 3))
        << recorded;
    const size_t press = recorded.find("\npress F10 "), release = recorded.find("\nrelease F10 ");
    ASSERT_NE(std::string::npos, release) << recorded;
    EXPECT_NE(recorded.substr(recorded.find('#', press), 12), recorded.substr(recorded.find('#', release), 12))
        << "held, not pressed and released at once:\n"
        << recorded;
    const Outcome replay = RunProgram("run played.session --out replay --plugin '" + PluginPath() + "'", folder);
    EXPECT_EQ(0, replay.status) << replay.err;
    // The frames after the last step are not yet a step of the record: the replay reaches the
    // main menu, which opened before NUM5 went down, and ends where the record does.
    EXPECT_NE(std::string::npos, replay.out.find("the menu \"自动直升机Mod\" opened")) << replay.out;
}

// From a session's world: its rate, screen, player, marker and holds, said in the pane and
// written first in the record.
TEST_F(PlayTest, FromASessionsWorld)
{
    const std::string folder = FreshFolder("from");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/start.session", "fps 30\nscreen 1920x1080\nplayer 1 2 3 90\nmarker 5 6 7\narrested on\n"
                                         "press F10\nwait 1 frame\n");
    StartPlay(folder, "--from start.session --record played.session");
    ASSERT_TRUE(Shows("play starts from the world of start.session: 30 fps, a 1920x1080 screen; the player's"));
    ASSERT_TRUE(
        Shows("(1, 2, 3) facing 90 degrees, on foot; the map marker at (5, 6, 7); the player is being arrested"));
    ASSERT_TRUE(Shows("(the player is being arrested: the script holds)"));
    Tmux("send-keys -t play q");
    ASSERT_TRUE(Shows("play exited with status 0"));
    const std::string recorded = ReadFile(folder + "/played.session");
    EXPECT_NE(std::string::npos,
              recorded.find("\nfps 30\nscreen 1920x1080\nplayer 1 2 3 90\nmarker 5 6 7\narrested on\n"))
        << recorded;
    EXPECT_EQ(std::string::npos, recorded.find("press F10")) << "no frame of the session ran, nor its keys";
}

// After a session's steps: play goes on where they end, the s key takes a snapshot into the
// folder named, and the record holds the steps, then the snapshot, and replays to the same
// trace.
TEST_F(PlayTest, AfterASessionsStepsWithASnapshot)
{
    const std::string folder = FreshFolder("steps");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/start.session", "press F10\nwait 50ms\nrelease F10\nwait 250ms\nhold NUM5 100ms\n"
                                         "wait 250ms\nexpect selected line 1\n");
    StartPlay(folder, "--from start.session --steps --out shots --record played.session --trace live.jsonl");
    ASSERT_TRUE(Shows("play starts after the steps of start.session, 39 frames, with 60 fps"));
    ASSERT_TRUE(Shows("合力选项 Varnok 3318"));
    Tmux("send-keys -t play s");
    ASSERT_TRUE(Shows("snapshot shots/01-snapshot.png of frame"));
    Tmux("send-keys -t play q");
    ASSERT_TRUE(Shows("play exited with status 0"));
    Pixels pixels;
    EXPECT_TRUE(ReadPng(folder + "/shots/01-snapshot.png", &pixels));
    EXPECT_TRUE(ReadPng(folder + "/shots/01-snapshot-world.png", &pixels));

    const std::string recorded = ReadFile(folder + "/played.session");
    EXPECT_NE(std::string::npos, recorded.find("\npress F10\nwait 50ms\nrelease F10\nwait 250ms\nhold NUM5 100ms\n"))
        << recorded;
    EXPECT_NE(std::string::npos, recorded.find("\nsnapshot ")) << recorded;
    const Outcome replay = RunProgram("run played.session --out replay --plugin '" + PluginPath() + "'", folder);
    ASSERT_EQ(0, replay.status) << replay.err;
    EXPECT_TRUE(SameLines(ReadFile(folder + "/live.jsonl"), ReadFile(folder + "/replay/trace.jsonl")));
    EXPECT_TRUE(ReadPng(folder + "/replay/01-snapshot.png", &pixels));
}

// [SECTION] A plugin that breaks

// play on each broken plugin (broken_plugins.h): the plugin's break ends play with the report,
// the terminal given back, the record and the trace written and the exit line saying where.
// As modules, and the DLL of a crash and of a hang. A plugin that breaks as it is unloaded
// does so when play ends.
TEST_F(PlayTest, EachBrokenPluginEndsPlayWithItsReportAndItsFilesWritten)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    for (const BrokenPlugin& plugin : BrokenPlugins)
        for (const bool dll : {false, true}) {
            // A host operation unknown to the host ends no action that the event pane could show.
            if ((dll && std::string(plugin.name) != "null" && std::string(plugin.name) != "spin") ||
                std::string(plugin.name) == "unknown")
                continue;
            SCOPED_TRACE(std::string(plugin.name) + (dll ? " as a DLL" : " as a module"));
            const std::string folder = BrokenFolder(std::string(plugin.name) + (dll ? "-dll" : ""));
            Tmux("new-session -d -s play -x 110 -y 40 -c '" + folder + "' \"" + TestMark() + " '" + SimulatorPath() +
                 "' play --plugin '" + (dll ? BrokenDll(plugin) : BrokenModule(plugin)) +
                 "' --record played.session --trace live.jsonl --frame-timeout " + plugin.timeout +
                 "; echo play exited with status \\$?; sleep 60\"");
            ASSERT_TRUE(Shows("q quit"));
            Tmux("send-keys -t play Tab"); // F10, down and up: the action runs in the next frame
            // A host error does not end play: once the action is refused, play is ended, and says
            // so. One that breaks as it is unloaded breaks as play ends.
            if (plugin.status == StatusFailed) {
                ASSERT_TRUE(Shows("the action was not done: the host refused its operation"));
            }
            if (plugin.status == StatusFailed || std::string(plugin.session) == WhileUnloaded)
                Tmux("send-keys -t play q");
            ASSERT_TRUE(Shows("play exited with status " + std::to_string(plugin.status), false, true));
            if (plugin.status == StatusFailed) {
                EXPECT_TRUE(Shows("autoheli-sim play: host error at frame ", false, true));
                EXPECT_TRUE(Shows(", in live play: ", false, true));
            } else {
                EXPECT_TRUE(
                    Shows(std::string("autoheli-sim play: the plugin ") + (dll ? plugin.dllWords : plugin.words), false,
                          true));
                const std::string during = plugin.during;
                EXPECT_TRUE(Shows("\n  " + during.substr(0, during.find(',')) + ", ", false, true));
            }
            EXPECT_TRUE(Shows("  record:  played.session (autoheli-sim run replays it)", false, true));
            EXPECT_TRUE(Shows("  trace:   live.jsonl", false, true));
            const std::string recorded = ReadFile(folder + "/played.session");
            EXPECT_NE(std::string::npos, recorded.find("\npress F10 ")) << recorded;
            EXPECT_NE(std::string::npos, recorded.find("\nrelease F10 ")) << recorded;
            EXPECT_NE(std::string::npos, recorded.find("\n# play ended at ")) << recorded;
            EXPECT_FALSE(ReadFile(folder + "/live.jsonl").empty());
            NextServer();
            if (dll) {
                EXPECT_TRUE(NoWineProgramLeft());
            }
        }
}

// A fault play cannot come back from (a double free that the C library finds) ends it in the
// signal handler: the terminal is given back there, before the report.
TEST_F(PlayTest, AFaultThatEndsThePlayAtOnceGivesTheTerminalBack)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer finds a double free first, and ends the program itself";
#endif
    const std::string folder = BrokenFolder("double-free");
    Tmux("new-session -d -s play -x 110 -y 40 -c '" + folder + "' \"'" + SimulatorPath() + "' play --plugin '" +
         AUTOHELI_BROKEN_MODULE_DIR +
         "/broken_double_free_threaded.so'; echo play exited with status \\$?; "
         "echo terminal: \\$(stty -a | grep -o -- '-\\?icanon'); sleep 60\"");
    ASSERT_TRUE(Shows("q quit"));
    Tmux("send-keys -t play Tab"); // F10, down and up: the action runs in the next frame
    ASSERT_TRUE(Shows("play exited with status 3"));
    EXPECT_TRUE(Shows("autoheli-sim play: the plugin crashed: abort (SIGABRT)"));
    EXPECT_TRUE(Shows("  the fault was in the C library"));
    EXPECT_TRUE(Shows("terminal: icanon")) << "the terminal left raw";
}

// A plugin that never yields, with no time limit to end its frame: SIGTERM, SIGHUP and Ctrl-C
// end play all the same, in the middle of the frame, with the terminal given back and the
// record and the trace written.
TEST_F(PlayTest, ASignalEndsPlayInTheMiddleOfAFrameThatNeverEnds)
{
    SKIP_FAULT_TESTS_WHERE_SIGNALS_WAIT();
    const struct {
        int         signal; // sent to the program; 0 for Ctrl-C typed in the terminal
        const char* status;
    } cases[] = {{SIGTERM, "143"}, {SIGHUP, "129"}, {0, "130"}};
    const BrokenPlugin& spin = BrokenPluginNamed("spin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string folder = BrokenFolder(std::string("signal-") + c.status);
        Tmux("new-session -d -s play -x 110 -y 40 -c '" + folder + "' \"'" + SimulatorPath() + "' play --plugin '" +
             BrokenModule(spin) +
             "' --record played.session --trace live.jsonl --frame-timeout 0; echo play exited with status \\$?; "
             "sleep 60\"");
        ASSERT_TRUE(Shows("q quit"));
        const int program = Program();
        ASSERT_GT(program, 0);
        Tmux("send-keys -t play Tab");
        // Spinning: running, without a break, for a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int        running = 0;
        while (running < 10 && std::chrono::steady_clock::now() < deadline) {
            const std::string stat = ReadFile("/proc/" + std::to_string(program) + "/stat");
            running = stat.find(") R ") != std::string::npos ? running + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(10, running) << "the plugin never spun";
        if (c.signal)
            kill(program, c.signal);
        else
            Tmux("send-keys -t play C-c");
        ASSERT_TRUE(Shows(std::string("play exited with status ") + c.status));
        EXPECT_TRUE(Shows("autoheli-sim play: the plugin was stopped: the program was asked to end while it ran"));
        EXPECT_TRUE(Shows("in the script, frame "));
        EXPECT_NE(std::string::npos, ReadFile(folder + "/played.session").find("\nrelease F10 "));
        EXPECT_FALSE(ReadFile(folder + "/live.jsonl").empty());
        NextServer();
    }
}

// With an ini, the terminal's keys send the keys in force for their roles; the recording keeps
// the ini's bytes as the plugin read them beside itself and names the keys sent, and replays to
// the same trace, also after the ini was edited; the log's lines show when play ends.
TEST_F(PlayTest, WithAnIniTheKeysInForceAreSentAndTheLogIsShown)
{
    const std::string folder = FreshFolder("ini");
    mkdir(folder.c_str(), 0777);
    WriteFile(folder + "/laptop.ini", "[keys]\nmenu = F9\ndown = DOWN\nselect = ENTER\n");
    Tmux("new-session -d -s play -x 110 -y 40 -c '" + folder + "' \"'" + SimulatorPath() + "' play --plugin '" +
         PluginPath() +
         "' --ini laptop.ini --record played.session --trace live.jsonl; echo play exited with status \\$?; sleep "
         "60\"");
    ASSERT_TRUE(Shows("q quit"));
    const std::pair<const char*, const char*> steps[] = {
        {"Tab", "the menu \"自动直升机Mod\" opened"},
        {"5", "the menu \"合力选项 Varnok 3318\" opened"},
        {"Down", "selected \"蛮牛飞到标记(绳索)\""},
        {"q", "play exited with status 0"},
    };
    for (const auto& [key, shows] : steps) {
        SCOPED_TRACE(key);
        Tmux(std::string("send-keys -t play ") + key);
        ASSERT_TRUE(Shows(shows));
    }
    EXPECT_TRUE(Shows("What the plugin's log says (autoheli.log, from autoheli " AUTOHELI_VERSION
                      ", run with laptop.ini as its autoheli.ini):"));
    EXPECT_TRUE(Shows("    select = ENTER（autoheli.ini 第 4 行）")); // in the default language

    const std::string recorded = ReadFile(folder + "/played.session");
    for (const std::string& step :
         {"\nini played.1.ini\n"s, "\npress F9 "s, "\nrelease F9 "s, "\npress ENTER "s, "\npress DOWN "s})
        EXPECT_NE(std::string::npos, recorded.find(step)) << step << " in\n" << recorded;
    EXPECT_EQ(std::string::npos, recorded.find("F10")) << recorded;
    EXPECT_EQ(ReadFile(folder + "/laptop.ini"), ReadFile(folder + "/played.1.ini"));
    WriteFile(folder + "/laptop.ini", "[keys]\nmenu = F7\n");
    const Outcome replay = RunProgram("run played.session --out replay --plugin '" + PluginPath() + "'", folder);
    ASSERT_EQ(0, replay.status) << replay.err;
    EXPECT_TRUE(SameLines(ReadFile(folder + "/live.jsonl"), ReadFile(folder + "/replay/trace.jsonl")));
}
