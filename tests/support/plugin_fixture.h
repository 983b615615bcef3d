// A fresh replacement host with the plugin module loaded, for every test.
//
// Time is virtual: frames are 10 ms apart, and the clock starts at StartTime(), which the
// wrap-clock run moves to just before 2^32 so that every test crosses the wrap. Tests
// therefore speak of times relative to the start, never of absolute tick counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/simhost.h"

constexpr uint32_t FrameMs = 10;

class PluginTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;               // unloads the plugin and expects no host error or fault in the whole test
    void Restart() { TearDown(), SetUp(); } // a fresh host and plugin, for each row of a table of cases

    static void        StartHost(); // a fresh host on the test's clock, with no plugin loaded
    static uint32_t    StartTime();
    static const char* PluginPath(); // the module under test: AUTOHELI_PLUGIN, a parameter of each run

    // Host operations recorded since a mark, as Name(arg, ...) lines.
    static size_t                      Mark() { return SimTrace().size(); }
    static std::vector<std::string>    CallsSince(size_t mark);
    static std::vector<std::string>    NamesSince(size_t mark);
    static std::vector<const SimCall*> CallsNamed(const char* name, size_t mark = 0);
    static std::vector<std::string>    RunFrame(); // one frame; the operations it made

    // The menu drawn in the last frame, caption in [ ], selected line in > <, e.g.
    // "[自动直升机Mod] >开<"; empty when nothing was drawn.
    static std::string Screen();
    static int         Beeps(size_t mark = 0);

    static void Press(uint32_t key) { SimKey(key, false); }
    static void Release(uint32_t key) { SimKey(key, true); }
    static void Tap(uint32_t key) { Press(key), Release(key); }

    // Opens the main menu from the main loop: F10 tapped, one frame to see it.
    static void OpenMainMenu();
    // From the main loop: opens the main menu, waits its phase, selects "开".
    static void OpenHelicopterMenu();
    // From the main loop: opens the helicopter menu and moves to `line`, leaving it ready to
    // read buttons.
    static void GoToHelicopterLine(int line);
};

// The plugin as a player installs it: a copy of the module under test in a fresh folder of its
// own, with an autoheli.ini beside it if the test writes one. The plugin reads its settings
// there and writes its log there.
class InstalledPluginTest : public PluginTest {
protected:
    void SetUp() override;    // a fresh host and an empty folder; nothing loaded yet
    void TearDown() override; // as PluginTest's, then the folder goes

    void        Install(const std::string& ini); // writes autoheli.ini, then copies the plugin there and loads it
    void        InstallWithoutSettings();
    void        WriteFile(const std::string& name, const std::string& bytes) const; // into the folder
    std::string Folder() const { return folder; }
    std::string InstalledPath() const; // the plugin's copy
    // autoheli.log, one string a line; a failure unless it is UTF-8 with a byte-order mark and
    // every line ends in CR LF, as Notepad shows it.
    std::vector<std::string> LogLines() const;
    bool                     LogExists() const;

private:
    std::string folder;
};

// Expected-versus-got for sequences: a failure shows the first element where they part.
void ExpectSequence(const std::vector<std::string>& expected, const std::vector<std::string>& got);
#define EXPECT_SEQUENCE(...)                                                                                           \
    do {                                                                                                               \
        SCOPED_TRACE("sequence compared here");                                                                        \
        ExpectSequence(__VA_ARGS__);                                                                                   \
    } while (0)

// A count from the environment, for runs that raise a test's load; the fallback otherwise.
int EnvCount(const char* name, int fallback);

// A value as the trace shows it in a signed or float slot.
std::string Signed(uint32_t bits);
std::string Float(float value);
