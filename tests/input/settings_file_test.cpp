// The plugin as installed: autoheli.ini beside it sets the menu keys at script start, and
// autoheli.log beside it says what it found. Each row installs the plugin under test in a fresh
// folder, writes the file, loads the plugin, reads the log and then drives the menu with the
// keys that must be in force, and with the defaults those keys replaced.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/plugin_fixture.h"

using Strings = std::vector<std::string>;

namespace {

constexpr uint32_t KeyF7 = 118, KeyF8 = 119, KeyF9 = 120, KeyF10 = 121, KeyUp = 38, KeyDown = 40, KeyEnter = 13,
                   KeyEnd = 35, KeyInsert = 45, KeyE = 69, KeyW = 87, KeyS = 83, KeyQ = 81, KeySpace = 32;

struct Keys {
    uint32_t menu, up, down, select, back[2];
};
const Keys DefaultKeys = {SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, {SimKeyNumpad0, SimKeyBackspace}};

const std::string MainMenu = "[自动直升机Mod] >开<";
const std::string HelicopterMenuOnLine0 =
    "[合力选项 Varnok 3318] 蛮牛飞到标记(绳索) 用绳索下直升机 驾驶员没坐稳 运兵飞到标记(跳伞) >警用飞到标记(绳索)<";
const std::string HelicopterMenuOnLine1 =
    "[合力选项 Varnok 3318] 警用飞到标记(绳索) 用绳索下直升机 驾驶员没坐稳 运兵飞到标记(跳伞) >蛮牛飞到标记(绳索)<";
// With language = en.
const std::string MainMenuEn = "[Auto Helicopter Mod] >Open<";
const std::string HelicopterMenuEnOnLine0 = "[Options Varnok 3318] Manniu to marker (rope) Rappel down        "
                                            "Fling the helicopter Troops to marker (chute) >Police to marker (rope)<";
const std::string HelicopterMenuEnOnLine1 = "[Options Varnok 3318] Police to marker (rope) Rappel down        "
                                            "Fling the helicopter Troops to marker (chute) >Manniu to marker (rope)<";

// The log's lines for the settings in force, each "name = keys (where from)", then the language,
// under the heading and with the language's label of the log's language.
Strings SettingLines(const char* heading, const char* languageLabel, const char* menu, const char* up, const char* down,
                     const char* select, const char* back, const char* language)
{
    return {heading,
            std::string("  menu = ") + menu,
            std::string("  up = ") + up,
            std::string("  down = ") + down,
            std::string("  select = ") + select,
            std::string("  back = ") + back,
            std::string(languageLabel) + language};
}

Strings KeyLines(const char* menu, const char* up, const char* down, const char* select, const char* back,
                 const char* language = "zh (default)")
{
    return SettingLines("keys in force (the menu key also goes back):", "menu language: ", menu, up, down, select, back,
                        language);
}

// The same in Chinese, the default language.
Strings ZhKeyLines(const char* menu, const char* up, const char* down, const char* select, const char* back,
                   const char* language = "zh（默认）")
{
    return SettingLines("当前生效的按键（菜单键在菜单里也用作返回）：", "菜单语言：", menu, up, down, select, back,
                        language);
}
const Strings ZhDefaultKeyLines =
    ZhKeyLines("F10（默认）", "NUMPAD8（默认）", "NUMPAD2（默认）", "NUMPAD5（默认）", "NUMPAD0, BACKSPACE（默认）");

// Chosen after a file's own lines, the log in English.
const std::string InEnglish = "[menu]\nlanguage = en\n";

const Strings DefaultKeyLines = KeyLines("F10 (default)", "NUMPAD8 (default)", "NUMPAD2 (default)", "NUMPAD5 (default)",
                                         "NUMPAD0, BACKSPACE (default)");
// The settings in force from "[keys]\nselect = ENTER\n" + InEnglish, as the log lists them.
const std::string SelectOnEnter = "[keys]\nselect = ENTER\n" + InEnglish;
const Strings     SelectOnEnterLines =
    KeyLines("F10 (default)", "NUMPAD8 (default)", "NUMPAD2 (default)", "ENTER (autoheli.ini line 2)",
             "NUMPAD0, BACKSPACE (default)", "en (autoheli.ini line 4)");

Strings Concatenated(std::initializer_list<Strings> parts)
{
    Strings all;
    for (const Strings& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class SettingsTest : public InstalledPluginTest {
protected:
    // The log after its first two lines (version and path, then the local time), which
    // HeaderNamesVersionAndPath holds.
    Strings LogAfterHeader() const
    {
        Strings lines = LogLines();
        lines.erase(lines.begin(), lines.begin() + std::min<size_t>(2, lines.size()));
        return lines;
    }

    static void PressForOneFrame(uint32_t key)
    {
        Press(key);
        SimRunFrame();
        Release(key);
    }

    static bool InForce(const Keys& keys, uint32_t key)
    {
        return key == keys.menu || key == keys.up || key == keys.down || key == keys.select || key == keys.back[0] ||
               (keys.back[1] != 0 && key == keys.back[1]);
    }

    // From the main loop: the menu key opens the main menu, select opens the helicopter menu,
    // down and up move, back closes one menu and the second back key (or the menu key) the
    // other. A default that the keys replaced, and no key in force has, does nothing.
    void ExpectKeysDriveTheMenu(const Keys& keys, bool english = false)
    {
        const std::string& main = english ? MainMenuEn : MainMenu;
        const std::string& line0 = english ? HelicopterMenuEnOnLine0 : HelicopterMenuOnLine0;
        const std::string& line1 = english ? HelicopterMenuEnOnLine1 : HelicopterMenuOnLine1;
        SimRunFrame();
        if (!InForce(keys, DefaultKeys.menu)) {
            Tap(DefaultKeys.menu);
            SimRunFrame();
            EXPECT_EQ("", Screen()) << "the default menu key still opens the menu";
        }
        Tap(keys.menu);
        SimRunFrame();
        ASSERT_EQ(main, Screen()) << "the menu key does not open the menu";
        SimRunFor(150);
        if (!InForce(keys, DefaultKeys.select)) {
            PressForOneFrame(DefaultKeys.select);
            EXPECT_EQ(main, Screen()) << "the default select key still selects";
        }
        PressForOneFrame(keys.select);
        ASSERT_EQ(line0, Screen()) << "the select key does not select";
        SimRunFor(150);
        PressForOneFrame(keys.down);
        EXPECT_EQ(line1, Screen()) << "the down key does not move down";
        SimRunFor(150);
        PressForOneFrame(keys.up);
        EXPECT_EQ(line0, Screen()) << "the up key does not move up";
        SimRunFor(150);
        for (uint32_t old : DefaultKeys.back)
            if (!InForce(keys, old)) {
                PressForOneFrame(old);
                EXPECT_EQ(line0, Screen()) << "the default back key " << old << " still goes back";
            }
        PressForOneFrame(keys.back[0]);
        ASSERT_EQ(main, Screen()) << "the first back key does not go back";
        SimRunFor(200);
        if (keys.back[1] != 0) {
            PressForOneFrame(keys.back[1]);
        } else {
            Tap(keys.menu);
            SimRunFrame();
        }
        SimRunFrame();
        EXPECT_EQ("", Screen()) << "the second back key, or the menu key, does not close the main menu";
    }
};

TEST_F(SettingsTest, HeaderNamesVersionAndPath)
{
    InstallWithoutSettings();
    SimRunFrame();
    const Strings lines = LogLines();
    ASSERT_FALSE(lines.empty());
    const std::string start = std::string("autoheli ") + AUTOHELI_VERSION + "，运行位置：";
    EXPECT_EQ(0u, lines[0].rfind(start, 0)) << lines[0];
    // The plugin names its file as the system does (under Windows with backslashes).
    std::string path = lines[0].substr(std::min(start.size(), lines[0].size()));
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::filesystem::path installed(InstalledPath());
    const std::string tail = installed.parent_path().filename().string() + "/" + installed.filename().string();
    EXPECT_TRUE(path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
        << "the path " << path << " does not end in " << tail;
    // Then the local time, as the system's clock gives it (here the host's, from its virtual clock).
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("启动时间：2026-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d（本地时间）")))
        << lines[1];
}

// No file, or one that cannot be read (a folder of that name stands in for it).
TEST_F(SettingsTest, WithoutAFileToReadEveryKeyIsItsDefault)
{
    for (const bool folderInstead : {false, true}) {
        SCOPED_TRACE(folderInstead ? "a folder named autoheli.ini" : "no autoheli.ini");
        Restart();
        if (folderInstead)
            std::filesystem::create_directory(std::filesystem::path(Folder()) / "autoheli.ini");
        InstallWithoutSettings();
        SimRunFrame();
        // In the default language, which no file chose.
        EXPECT_SEQUENCE(Concatenated({{"autoheli.ini：插件旁边没有这个文件，或者无法读取，所以所有设置都用默认值"},
                                      ZhDefaultKeyLines}),
                        LogAfterHeader());
        ExpectKeysDriveTheMenu(DefaultKeys);
    }
}

TEST_F(SettingsTest, TableOfFiles)
{
    const char        utf16Bytes[] = "\xFF\xFE[\0k\0e\0y\0s\0]\0\r\0\n\0m\0e\0n\0u\0 \0=\0 \0F\0"
                                     "9\0";
    const std::string utf16(utf16Bytes, sizeof utf16Bytes - 1);
    // A megabyte: its settings at the start, its first 16384 bytes read, and the line that
    // runs past them named.
    std::string megabyte = "[keys]\r\nselect = E\r\n";
    while (megabyte.size() < 1024 * 1024)
        megabyte += "; a comment to make the file long\r\n";
    const uint32_t megabyteCut = 2 + (16384 - 20) / 35 + 1;
    const struct Case {
        const char* name;
        std::string file;
        Keys        keys;
        Strings     log;            // after the line that says how much was read
        bool        english = true; // the file chooses English after its own lines
    } cases[] = {
        {"empty", "", DefaultKeys, DefaultKeyLines},
        {"a laptop's keys, as Notepad saves them: byte-order mark, CRLF, no last line end",
         "\xEF\xBB\xBF; autoheli without a keypad\r\n[keys]\r\nmenu = F9\r\nup = UP\r\ndown = DOWN\r\nselect = "
         "ENTER\r\nback = BACKSPACE",
         {KeyF9, KeyUp, KeyDown, KeyEnter, {SimKeyBackspace, 0}},
         KeyLines("F9 (autoheli.ini line 3)", "UP (autoheli.ini line 4)", "DOWN (autoheli.ini line 5)",
                  "ENTER (autoheli.ini line 6)", "BACKSPACE (autoheli.ini line 7)")},
        {"letters, any case, and key numbers",
         "[KEYS]\nMenu = insert\nup = w\ndown = 0x53\nselect = 69\nback = Q, END\n",
         {KeyInsert, KeyW, KeyS, KeyE, {KeyQ, KeyEnd}},
         KeyLines("INSERT (autoheli.ini line 2)", "W (autoheli.ini line 3)", "S (autoheli.ini line 4)",
                  "E (autoheli.ini line 5)", "Q, END (autoheli.ini line 6)")},
        // As a Chinese input method types them: full-width letters, equals sign and comma.
        {"full-width forms, and lines ended by CR alone",
         "［ｋｅｙｓ］\rｂａｃｋ　＝　ＮＵＭＰＡＤ０，ＥＮＤ\rup = W ；向上\r",
         {SimKeyF10, KeyW, SimKeyNumpad2, SimKeyNumpad5, {SimKeyNumpad0, KeyEnd}},
         KeyLines("F10 (default)", "W (autoheli.ini line 3)", "NUMPAD2 (default)", "NUMPAD5 (default)",
                  "NUMPAD0, END (autoheli.ini line 2)")},
        {"each kind of bad setting",
         "[keys]\nmenu = F100\nup = W\nup = W\ndown = 300\nback = E\njump = SPACE\nback =\nselect = " +
             std::string(200, 'x') + "\nselect = A B\n",
         DefaultKeys,
         Concatenated(
             {DefaultKeyLines,
              {"autoheli.ini line 2: \"F100\" is not a key name autoheli knows, so menu stays on F10 (its default)",
               "autoheli.ini line 3: up is set on more than one line (also on line 4), so up stays on NUMPAD8 "
               "(its default)",
               "autoheli.ini line 4: up is set on more than one line (also on line 3), so up stays on NUMPAD8 "
               "(its default)",
               "autoheli.ini line 5: \"300\" is not a key number (they go from 1 to 254), so down stays on NUMPAD2 "
               "(its default)",
               "autoheli.ini line 6: back is set on more than one line (also on line 8), so back stays on "
               "NUMPAD0, BACKSPACE (its default)",
               "autoheli.ini line 7: \"jump\" is not a setting autoheli knows (menu, up, down, select, back; "
               "language): ignored",
               "autoheli.ini line 8: no key after \"=\", so back stays on NUMPAD0, BACKSPACE (its default)",
               "autoheli.ini line 9: longer than 200 bytes: ignored",
               "autoheli.ini line 10: select takes one key, not 2, so select stays on NUMPAD5 (its default)"}})},
        {"clashes: the later line, and a setting against a default, are refused",
         "[keys]\nselect = E\nup = E\nmenu = NUMPAD0\n",
         {SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, KeyE, {SimKeyNumpad0, SimKeyBackspace}},
         Concatenated({KeyLines("F10 (default)", "NUMPAD8 (default)", "NUMPAD2 (default)", "E (autoheli.ini line 2)",
                                "NUMPAD0, BACKSPACE (default)"),
                       {"autoheli.ini line 3: E is already the key of select (line 2), so up stays on NUMPAD8 (its "
                        "default)",
                        "autoheli.ini line 4: NUMPAD0 is one of the default keys of back, so menu stays on F10 (its "
                        "default)"}})},
        {"settings before any section, and an unknown section",
         "menu = F9\n[mouse]\nselect = E\n",
         {KeyF9, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, {SimKeyNumpad0, SimKeyBackspace}},
         Concatenated(
             {KeyLines("F9 (autoheli.ini line 1)", "NUMPAD8 (default)", "NUMPAD2 (default)", "NUMPAD5 (default)",
                       "NUMPAD0, BACKSPACE (default)"),
              {"autoheli.ini line 1: a setting before any section line ([keys] or [menu]): read all the same",
               "autoheli.ini line 2: section \"mouse\" is unknown (autoheli reads [keys] and [menu]): the settings "
               "under it are ignored",
               "autoheli.ini line 3: \"select\" is in section \"mouse\", not in [keys]: ignored"}})},
        {"binary bytes in a line",
         "[keys]\nup = W\x02\x03\nselect = E\n",
         {SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, KeyE, {SimKeyNumpad0, SimKeyBackspace}},
         Concatenated({KeyLines("F10 (default)", "NUMPAD8 (default)", "NUMPAD2 (default)", "E (autoheli.ini line 3)",
                                "NUMPAD0, BACKSPACE (default)"),
                       {"autoheli.ini line 2: holds control characters (is autoheli.ini a text file?): ignored"}})},
        // Where the file cannot choose a language, the default one.
        {"UTF-16, refused whole", utf16, DefaultKeys,
         Concatenated(
             {ZhDefaultKeyLines,
              {"autoheli.ini：文件保存成了 UTF-16 而不是 UTF-8，或者根本不是文本，所以所有设置都用默认值。请另存为 "
               "UTF-8（记事本：另存为，编码选 UTF-8）"}}),
         false},
        {"a megabyte, read only at its start",
         megabyte,
         {SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, KeyE, {SimKeyNumpad0, SimKeyBackspace}},
         Concatenated({ZhKeyLines("F10（默认）", "NUMPAD8（默认）", "NUMPAD2（默认）", "E（autoheli.ini 第 2 行）",
                                  "NUMPAD0, BACKSPACE（默认）"),
                       {"autoheli.ini 第 " + std::to_string(megabyteCut) +
                        " 行：autoheli 只读取前 16384 字节，所以这一行和之后的内容都已忽略"}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool        ended = c.file.empty() || c.file.back() == '\n' || c.file.back() == '\r';
        const std::string file = c.english ? c.file + (ended ? "" : "\n") + InEnglish : c.file;
        Strings           log = c.log;
        if (c.english) {
            // Its line is the file's last: as many as the file has line ends, CR LF counted once.
            size_t lines = 0;
            for (size_t at = 0; at < file.size(); ++at)
                lines += file[at] == '\n' || (file[at] == '\r' && (at + 1 == file.size() || file[at + 1] != '\n'));
            std::replace(log.begin(), log.end(), std::string("menu language: zh (default)"),
                         "menu language: en (autoheli.ini line " + std::to_string(lines) + ")");
        }
        Restart();
        Install(file);
        SimRunFrame();
        const std::string read = std::to_string(std::min<size_t>(file.size(), 16384));
        EXPECT_SEQUENCE(Concatenated({{c.english ? "autoheli.ini: read, " + read + " bytes"
                                                 : "autoheli.ini：已读取 " + read + " 字节"},
                                      log}),
                        LogAfterHeader());
        ExpectKeysDriveTheMenu(c.keys, c.english);
    }
}

TEST_F(SettingsTest, OnlyTheFirstFortyProblemsAreListed)
{
    std::string file = "[keys]\n";
    for (int i = 0; i < 45; ++i)
        file += "jump = SPACE\n";
    Install(file + InEnglish);
    SimRunFrame();
    const Strings lines = LogAfterHeader();
    ASSERT_EQ(1u + KeyLines("", "", "", "", "").size() + 40 + 1, lines.size());
    EXPECT_EQ("autoheli.ini line 41: \"jump\" is not a setting autoheli knows (menu, up, down, select, back; "
              "language): ignored",
              lines[lines.size() - 2]);
    EXPECT_EQ("autoheli.ini: 5 more problems, not listed", lines.back());
}

// Each restart logs the file's problems again. At 64 KB the log becomes autoheli.old.log and a
// new one starts, which begins as the first did (version and path, the start's time), says
// which file of this start it is and restates the settings in force: the newest lines are
// always in autoheli.log, its first lines always say what a report needs, and no line is
// lost, none written twice.
TEST_F(SettingsTest, AFullLogBecomesTheOldOneAndANewOneStarts)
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
TEST_F(SettingsTest, ALogDeletedWhileTheGameRunsIsMadeAgain)
{
    Install(SelectOnEnter);
    SimRunFrame();
    const Strings first = LogLines();
    std::filesystem::remove(std::filesystem::path(Folder()) / "autoheli.log");
    SimRunFor(500);
    EXPECT_FALSE(LogExists()) << "made again before it had a line to write";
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
TEST_F(SettingsTest, WithoutALogThePluginWorksOn)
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
TEST_F(SettingsTest, ARestartReadsTheFileAgainAndALoadStartsANewLog)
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

// A player edits autoheli.ini while the game runs: within a second of the save it is read
// again, whichever setting changed (the menu key too, with the menu closed), and logged; the
// file's stamp is asked for at most once a second, so a save just after a look waits for the
// next one, and an unchanged file is never read again.
TEST_F(SettingsTest, ASaveCountsWithinASecondWhicheverSettingChanged)
{
    Install("[keys]\nselect = E\n");
    SimRunFrame();
    const Strings first = LogLines();
    SimRunFor(2500);
    EXPECT_EQ(first, LogLines()) << "read again although it did not change";

    // The virtual time from now until the log has grown: when the save was seen.
    const auto msUntilRead = [this](size_t logged) {
        const uint32_t from = SimTime();
        while (LogLines().size() == logged && SimTime() - from < 5000)
            SimRunFrame();
        return SimTime() - from;
    };
    constexpr uint32_t Late = 1000 + 8 * FrameMs; // the clock is read every eighth frame

    // Read in the language the new file chooses, from its first line on; the menu key changed
    // is the one that opens the menu.
    WriteFile("autoheli.ini", "[keys]\nselect = ENTER\n");
    EXPECT_LE(msUntilRead(first.size()), Late);
    const Strings second = LogLines();
    WriteFile("autoheli.ini", "[keys]\nmenu = F8\n" + InEnglish); // just after a look
    const uint32_t waited = msUntilRead(second.size());
    EXPECT_GE(waited, 1000u) << "looked at again within the second";
    EXPECT_LE(waited, Late);
    EXPECT_SEQUENCE(
        Concatenated({second,
                      {"autoheli.ini has changed, so it was read again", "autoheli.ini: read, 38 bytes"},
                      KeyLines("F8 (autoheli.ini line 2)", "NUMPAD8 (default)", "NUMPAD2 (default)",
                               "NUMPAD5 (default)", "NUMPAD0, BACKSPACE (default)", "en (autoheli.ini line 4)")}),
        LogLines());
    ExpectKeysDriveTheMenu({KeyF8, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, {SimKeyNumpad0, SimKeyBackspace}},
                           true);

    // The same size, written later: a change all the same. Then the file gone: the defaults.
    const std::filesystem::path file = std::filesystem::path(Folder()) / "autoheli.ini";
    const auto                  written = std::filesystem::last_write_time(file);
    WriteFile("autoheli.ini", "[keys]\nmenu = F7\n" + InEnglish);
    std::filesystem::last_write_time(file, written + std::chrono::seconds(10));
    SimRunFor(Late);
    ExpectKeysDriveTheMenu({KeyF7, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, {SimKeyNumpad0, SimKeyBackspace}},
                           true);
    std::filesystem::remove(file);
    SimRunFor(Late);
    ExpectKeysDriveTheMenu(DefaultKeys);
    EXPECT_EQ("  select = NUMPAD5（默认）", LogLines()[LogLines().size() - 3]);
}

// [menu] language chooses the menus' texts from the script's start; a change of it counts
// within a second, as every setting's does, for the menus opened after it.
TEST_F(SettingsTest, TheLanguageChoosesTheMenusTexts)
{
    const auto expectMenus = [this](const std::string& main, const std::string& helicopter) {
        Tap(SimKeyF10);
        SimRunFrame();
        EXPECT_EQ(main, Screen());
        SimRunFor(150);
        PressForOneFrame(SimKeyNumpad5);
        EXPECT_EQ(helicopter, Screen());
        SimRunFor(200);
        for (int menu = 0; menu < 2; ++menu) {
            PressForOneFrame(SimKeyNumpad0);
            SimRunFor(200);
        }
        EXPECT_EQ("", Screen());
    };
    const struct Case {
        const char* name;
        std::string file;
        std::string language; // as the log gives it
        std::string main, helicopter;
    } cases[] = {
        {"no language line", "[keys]\nselect = NUMPAD5\n", "菜单语言：zh（默认）", MainMenu, HelicopterMenuOnLine0},
        {"zh", "[menu]\nlanguage = zh\n", "菜单语言：zh（autoheli.ini 第 2 行）", MainMenu, HelicopterMenuOnLine0},
        {"en", "[menu]\nlanguage = en\n", "menu language: en (autoheli.ini line 2)", MainMenuEn,
         HelicopterMenuEnOnLine0},
        {"en in full-width letters, as a Chinese input method types them", "［ｍｅｎｕ］\nｌａｎｇｕａｇｅ　＝　ＥＮ\n",
         "menu language: en (autoheli.ini line 2)", MainMenuEn, HelicopterMenuEnOnLine0},
        {"misspelt", "[menu]\nlanguage = english\n", "菜单语言：zh（默认）", MainMenu, HelicopterMenuOnLine0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Install(c.file);
        SimRunFrame();
        const Strings log = LogLines();
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), c.language)) << "no line " << c.language;
        expectMenus(c.main, c.helicopter);
    }

    Restart();
    Install("[menu]\nlanguage = zh\n");
    expectMenus(MainMenu, HelicopterMenuOnLine0);
    WriteFile("autoheli.ini", "[menu]\nlanguage = en\n");
    SimRunFor(1000 + FrameMs);
    expectMenus(MainMenuEn, HelicopterMenuEnOnLine0);
    EXPECT_EQ("menu language: en (autoheli.ini line 2)", LogLines().back());
}

// While the script holds (the character dead, the player being arrested) nothing answers: the
// log says so once when a hold starts and once when it ends, with the time.
TEST_F(SettingsTest, TheLogSaysWhenTheMenuWaitsAndWhenItAnswersAgain)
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
TEST_F(SettingsTest, TheLogNamesTheScreenTheMenuDrawsOn)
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
