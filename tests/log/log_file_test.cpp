// autoheli.log as a player finds it beside the plugin: the last load's kept as autoheli.old.log,
// a full log moved there for a new one, a deleted one made again, and the lines it writes while
// the menu waits and when it first draws.
#include <filesystem>
#include <fstream>

#include "tests/support/settings_fixture.h"

namespace {

using LogFileTest = SettingsTest;

// Each restart logs the file's problems again. At 64 KB the log becomes autoheli.old.log and a
// new one starts, which begins as the first did (version and path, the start's time), says
// which file of this start it is and restates the settings in force: the newest lines are
// always in autoheli.log, its first lines always say what a report needs, and no line is
// lost, none written twice.
TEST_F(LogFileTest, AFullLogBecomesTheOldOneAndANewOneStarts)
{
    std::string file = "[keys]\nup = W\n";
    for (int i = 0; i < 40; ++i)
        file += "jump = SPACE ; a line that is no setting, to fill the log\n";
    Install(file + InEnglish);
    SimRunFrame();
    const Strings               first = LogLines();
    const std::filesystem::path folder = Folder();
    const auto                  read = [&folder](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Restarts until the log has been full twice. The first file is then gone; every restart's
    // line since is kept once.
    const std::string restart = "the hook library started the script again, so autoheli.ini was read again";
    const auto        count = [&restart](const std::string& text) {
        int found = 0;
        for (size_t at = 0; (at = text.find(restart, at)) != std::string::npos; at += restart.size())
            ++found;
        return found;
    };
    int restarts = 0, inFirst = 0;
    for (int full = 0; full < 2 && restarts < 200;) {
        SimCallPluginEntry(0);
        SimCallPluginEntry(1);
        SimRunFrame();
        ++restarts;
        if (full == 0 && std::filesystem::exists(folder / "autoheli.old.log"))
            full = 1, inFirst = count(read("autoheli.old.log"));
        else if (full == 1 && read("autoheli.old.log").find("this is log 2 of this start") != std::string::npos)
            full = 2;
    }
    ASSERT_LT(restarts, 200) << "never full twice";
    EXPECT_LE(std::filesystem::file_size(folder / "autoheli.old.log"), 64u * 1024);
    EXPECT_GT(std::filesystem::file_size(folder / "autoheli.old.log"), 64u * 1024 - 1000) << "rotated well short";
    EXPECT_EQ(restarts - inFirst, count(read("autoheli.old.log")) + count(read("autoheli.log")))
        << "a restart's line lost or written twice";

    // Each file begins as the first: the old one is log 2, the new one log 3.
    for (const auto& [name, number] : {std::pair<std::string, int>{"autoheli.old.log", 2}, {"autoheli.log", 3}}) {
        SCOPED_TRACE(name);
        const std::string text = read(name.c_str());
        const std::string start = "\xEF\xBB\xBF" + first[0] + "\r\n" + first[1] + "\r\nthis is log " +
                                  std::to_string(number) +
                                  " of this start: the one before reached 64 KB and was renamed autoheli.old.log (only "
                                  "the latest old log is kept)\r\n";
        EXPECT_EQ(0u, text.find(start)) << text.substr(0, 400);
        std::string inForce;
        for (const std::string& line :
             SettingLines("keys in force (the menu key also goes back):", "menu language: ", "F10 (default)",
                          "W (autoheli.ini line 2)", "NUMPAD2 (default)", "NUMPAD5 (default)",
                          "NUMPAD0, BACKSPACE (default)", "en (autoheli.ini line 44)"))
            inForce += line + "\r\n";
        EXPECT_EQ(start.size(), text.find(inForce)) << text.substr(0, 800);
    }

    // An action is logged in the new log: its newest line.
    GoToHelicopterLine(0);
    Press(SimKeyNumpad5);
    SimRunFrame();
    Release(SimKeyNumpad5);
    EXPECT_NE(std::string::npos, LogLines().back().find("Police to marker (rope)")) << LogLines().back();
}

// A player may delete the log while the game runs, as the guides allow: the next line makes it
// again, beginning as every file of the log does, and nothing after is lost.
TEST_F(LogFileTest, ALogDeletedWhileTheGameRunsIsMadeAgain)
{
    Install(SelectOnEnter);
    SimRunFrame();
    const Strings first = LogLines();
    std::filesystem::remove(std::filesystem::path(Folder()) / "autoheli.log");
    SimRunFor(500);
    // Gone, or on Windows still there under its name until the plugin's handle lets go, and then
    // unreadable or as it was: not made again before it had a line to write.
    EXPECT_TRUE(!LogExists() || LogLines().empty() || LogLines() == first) << "made again too soon";
    SimCallPluginEntry(0);
    SimCallPluginEntry(1);
    SimRunFrame();
    EXPECT_SEQUENCE(
        Concatenated({{first[0], first[1], "autoheli.log was deleted while the game ran, so this one was started"},
                      SelectOnEnterLines,
                      {"the hook library started the script again, so autoheli.ini was read again",
                       "autoheli.ini: read, 43 bytes"},
                      SelectOnEnterLines}),
        LogLines());
}

// A folder the player may not write, such as a protected program folder: no log, no error, and
// the plugin works on. The log's names taken by folders stand in for it, also for tests run
// with the rights to write anywhere.
TEST_F(LogFileTest, WithoutALogThePluginWorksOn)
{
    const std::filesystem::path folder = Folder();
    std::filesystem::create_directory(folder / "autoheli.log");
    std::filesystem::create_directories(folder / "autoheli.old.log" / "kept");
    Install("[keys]\nselect = E\n");
    SimRunFrame();
    ExpectKeysDriveTheMenu({SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, KeyE, {SimKeyNumpad0, SimKeyBackspace}});
    EXPECT_TRUE(std::filesystem::is_directory(folder / "autoheli.log"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "autoheli.old.log" / "kept"));
}

// The hook library may start the script again while the plugin stays loaded: the file is read
// afresh and the log goes on. A new load of the plugin starts a new log, and keeps the last
// load's as autoheli.old.log, so that a player who restarts the game after a problem still has
// its lines.
TEST_F(LogFileTest, ARestartReadsTheFileAgainAndALoadStartsANewLog)
{
    Install("[keys]\nselect = E\n" + InEnglish);
    SimRunFrame();
    const Strings first = LogLines();
    WriteFile("autoheli.ini", SelectOnEnter);
    SimCallPluginEntry(0);
    SimCallPluginEntry(1);
    SimRunFrame();
    const Strings restarted = LogLines();
    EXPECT_SEQUENCE(Concatenated({first,
                                  {"the hook library started the script again, so autoheli.ini was read again",
                                   "autoheli.ini: read, 43 bytes"},
                                  SelectOnEnterLines}),
                    restarted);
    ExpectKeysDriveTheMenu({SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, KeyEnter, {SimKeyNumpad0, SimKeyBackspace}}, true);
    const Strings lastLoad = LogLines();

    SimUnloadPlugin();
    ASSERT_TRUE(SimLoadPlugin(InstalledPath().c_str()));
    SimRunFrame();
    const Strings fresh = LogLines();
    ASSERT_EQ(3u + SelectOnEnterLines.size(), fresh.size());
    EXPECT_EQ(first[0], fresh[0]);
    EXPECT_EQ("  select = ENTER (autoheli.ini line 2)", fresh[7]);
    std::ifstream     old(std::filesystem::path(Folder()) / "autoheli.old.log", std::ios::binary);
    const std::string oldText((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    std::string       expected = "\xEF\xBB\xBF";
    for (const std::string& line : lastLoad)
        expected += line + "\r\n";
    EXPECT_EQ(expected, oldText) << "the last load's log, whole";
}

// While the script holds (the character dead, the player being arrested) nothing answers: the
// log says so once when a hold starts and once when it ends, with the time.
TEST_F(LogFileTest, TheLogSaysWhenTheMenuWaitsAndWhenItAnswersAgain)
{
    InstallWithoutSettings();
    SimRunFrame();
    const size_t before = LogLines().size();
    SimWorldState().dead = true;
    SimRunFor(1000);
    SimWorldState().dead = false;
    SimRunFrame();
    SimRunFrame();
    SimWorldState().arrested = true;
    SimRunFor(500);
    SimWorldState().arrested = false;
    SimRunFrame();
    const Strings lines = LogLines();
    ASSERT_EQ(before + 4, lines.size());
    const auto after = [](const std::string& line) { return line.substr(line.find("] ") + 2); };
    // In the default language: no file chose another.
    EXPECT_EQ("角色死亡：菜单暂停响应，状态解除后恢复", after(lines[before]));
    EXPECT_EQ("状态解除：菜单恢复响应", after(lines[before + 1]));
    EXPECT_EQ("正在被逮捕：菜单暂停响应，状态解除后恢复", after(lines[before + 2]));
    EXPECT_EQ("状态解除：菜单恢复响应", after(lines[before + 3]));
    EXPECT_EQ(0u, lines[before].find("[0.")) << lines[before];
    EXPECT_NE(std::string::npos, lines[before].find(" 秒] ")) << lines[before];
}

// The screen's size, which a report needs, as the menu reads it: logged the first time the menu
// is drawn and again only when it changes.
TEST_F(LogFileTest, TheLogNamesTheScreenTheMenuDrawsOn)
{
    InstallWithoutSettings();
    SimRunFrame();
    const size_t before = LogLines().size();
    Tap(SimKeyF10);
    SimRunFor(500);
    SimWorldState().screenWidth = 2560, SimWorldState().screenHeight = 1080;
    SimRunFor(500);
    const Strings lines = LogLines();
    ASSERT_EQ(before + 2, lines.size());
    EXPECT_EQ("屏幕分辨率：1280x720", lines[before]);
    EXPECT_EQ("屏幕分辨率：2560x1080", lines[before + 1]);
}

} // namespace
