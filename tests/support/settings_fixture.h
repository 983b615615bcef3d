// The plugin installed as a player installs it, with an autoheli.ini the test writes beside it,
// and the menu driven with the keys that must be in force: what the settings tests and the log
// tests share.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/plugin_fixture.h"

using Strings = std::vector<std::string>;

namespace settings_fixture {

inline constexpr uint32_t KeyF7 = 118, KeyF8 = 119, KeyF9 = 120, KeyF10 = 121, KeyUp = 38, KeyDown = 40, KeyEnter = 13,
                          KeyEnd = 35, KeyInsert = 45, KeyE = 69, KeyW = 87, KeyS = 83, KeyQ = 81, KeySpace = 32;

struct Keys {
    uint32_t menu, up, down, select, back[2];
};
inline const Keys DefaultKeys = {
    SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, {SimKeyNumpad0, SimKeyBackspace}};

inline const std::string MainMenu = "[自动直升机Mod] >开<";
inline const std::string HelicopterMenuOnLine0 =
    "[合力选项 Varnok 3318] 蛮牛飞到标记(绳索) 用绳索下直升机 驾驶员没坐稳 运兵飞到标记(跳伞) >警用飞到标记(绳索)<";
inline const std::string HelicopterMenuOnLine1 =
    "[合力选项 Varnok 3318] 警用飞到标记(绳索) 用绳索下直升机 驾驶员没坐稳 运兵飞到标记(跳伞) >蛮牛飞到标记(绳索)<";
// With language = en.
inline const std::string MainMenuEn = "[Auto Helicopter Mod] >Open<";
inline const std::string HelicopterMenuEnOnLine0 =
    "[Options Varnok 3318] Manniu to marker (rope) Rappel down        "
    "Fling the helicopter Troops to marker (chute) >Police to marker (rope)<";
inline const std::string HelicopterMenuEnOnLine1 =
    "[Options Varnok 3318] Police to marker (rope) Rappel down        "
    "Fling the helicopter Troops to marker (chute) >Manniu to marker (rope)<";

// The log's lines for the settings in force, each "name = keys (where from)", then the language,
// under the heading and with the language's label of the log's language.
inline Strings SettingLines(const char* heading, const char* languageLabel, const char* menu, const char* up,
                            const char* down, const char* select, const char* back, const char* language)
{
    return {heading,
            std::string("  menu = ") + menu,
            std::string("  up = ") + up,
            std::string("  down = ") + down,
            std::string("  select = ") + select,
            std::string("  back = ") + back,
            std::string(languageLabel) + language};
}

inline Strings KeyLines(const char* menu, const char* up, const char* down, const char* select, const char* back,
                        const char* language = "zh (default)")
{
    return SettingLines("keys in force (the menu key also goes back):", "menu language: ", menu, up, down, select, back,
                        language);
}

// The same in Chinese, the default language.
inline Strings ZhKeyLines(const char* menu, const char* up, const char* down, const char* select, const char* back,
                          const char* language = "zh（默认）")
{
    return SettingLines("当前生效的按键（菜单键在菜单里也用作返回）：", "菜单语言：", menu, up, down, select, back,
                        language);
}
inline const Strings ZhDefaultKeyLines =
    ZhKeyLines("F10（默认）", "NUMPAD8（默认）", "NUMPAD2（默认）", "NUMPAD5（默认）", "NUMPAD0, BACKSPACE（默认）");

// Chosen after a file's own lines, the log in English.
inline const std::string InEnglish = "[menu]\nlanguage = en\n";

inline const Strings DefaultKeyLines = KeyLines("F10 (default)", "NUMPAD8 (default)", "NUMPAD2 (default)",
                                                "NUMPAD5 (default)", "NUMPAD0, BACKSPACE (default)");
// The settings in force from "[keys]\nselect = ENTER\n" + InEnglish, as the log lists them.
inline const std::string SelectOnEnter = "[keys]\nselect = ENTER\n" + InEnglish;
inline const Strings     SelectOnEnterLines =
    KeyLines("F10 (default)", "NUMPAD8 (default)", "NUMPAD2 (default)", "ENTER (autoheli.ini line 2)",
             "NUMPAD0, BACKSPACE (default)", "en (autoheli.ini line 4)");

inline Strings Concatenated(std::initializer_list<Strings> parts)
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

} // namespace settings_fixture

using namespace settings_fixture;
