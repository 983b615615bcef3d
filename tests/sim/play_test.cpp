// play in a real terminal: tmux runs it in a detached session of fixed size, keys are sent
// with send-keys, and the screen is read back with capture-pane. Every wait polls the pane
// against a generous deadline; the simulation inside runs on its own clock.
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace std::string_literals;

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

    std::string Pane(bool colours = false) const
    {
        return Tmux(std::string("capture-pane -p -J ") + (colours ? "-e " : "") + "-t play");
    }

    // Polls until the pane shows text; the last capture on failure.
    testing::AssertionResult Shows(const std::string& text, bool colours = false) const
    {
        const auto  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string pane;
        while (std::chrono::steady_clock::now() < deadline) {
            pane = Pane(colours);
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
    Tmux("new-session -d -s play -x 110 -y 40 -c '" + folder + "' \"'" + SimulatorPath() + "' play --plugin '" +
         PluginPath() + "' --record played.session --trace live.jsonl; echo play exited with status \\$?; sleep 60\"");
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

// With an ini, the terminal's keys send the keys in force for their roles; the recording names
// the ini and the keys sent, and replays to the same trace; the log's lines show when play ends.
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
    EXPECT_TRUE(Shows("    select = ENTER (autoheli.ini line 4)"));

    const std::string recorded = ReadFile(folder + "/played.session");
    for (const std::string step :
         {"\nini " + folder + "/laptop.ini\n", "\npress F9 "s, "\nrelease F9 "s, "\npress ENTER "s, "\npress DOWN "s})
        EXPECT_NE(std::string::npos, recorded.find(step)) << step << " in\n" << recorded;
    EXPECT_EQ(std::string::npos, recorded.find("F10")) << recorded;
    const Outcome replay = RunProgram("run played.session --out replay --plugin '" + PluginPath() + "'", folder);
    ASSERT_EQ(0, replay.status) << replay.err;
    EXPECT_TRUE(SameLines(ReadFile(folder + "/live.jsonl"), ReadFile(folder + "/replay/trace.jsonl")));
}
