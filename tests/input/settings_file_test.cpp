// The plugin as installed: autoheli.ini beside it sets the menu keys at script start and again
// within a second of a save, and autoheli.log beside it says what it found. Each row installs
// the plugin under test in a fresh folder, writes the file, loads the plugin, reads the log and
// then drives the menu with the keys that must be in force, and with the defaults those keys
// replaced.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/settings_fixture.h"

namespace {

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

} // namespace
