// The plugin installed as a player installs it: copies in a folder of their own, gone
// afterwards, and the keys in force that the terminal's keys stand for.
#include <memory>
#include <sys/stat.h>

#include "sim/system/system.h"
#include "sim/world/install.h"
#include "tests/sim/sim_test_support.h"

// Files to install, and the temporary folder the installations are made in.
class InstallTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test while that test is current, so FreshFolder may be
    // called here and gives each test its own pair of folders.
    std::string                         files = FreshFolder("files"), temporary = FreshFolder("tmp");
    std::unique_ptr<TemporaryFolderFor> scope;

    void SetUp() override
    {
        MakeOneFolder(files.c_str());
        // Made here and destroyed with the fixture, so the installations of one test go under
        // temporary and the variable is put back before the next test. It also makes the folder,
        // which FreshFolder does not.
        scope = std::make_unique<TemporaryFolderFor>(temporary);
    }
};

TEST_F(InstallTest, TheCopiesLieInAFolderOfTheirOwnThatGoesAfterwards)
{
    WriteFile(files + "/keys.ini", "[keys]\r\nselect = ENTER\r\n");
    Installation installed;
    std::string  error;
    ASSERT_TRUE(InstallPlugin(PluginPath(), files + "/keys.ini", &installed, &error)) << error;
    EXPECT_EQ(PluginPath(), installed.given);
    EXPECT_EQ(files + "/keys.ini", installed.ini);
    // Found at 0 means that the path starts this way. The rest of the name is left open.
    EXPECT_EQ(0u, installed.folder.find(temporary + "/autoheli-sim-")) << installed.folder;
    const std::string name = FileNameOf(PluginPath());
    EXPECT_EQ(installed.folder + "/" + name, installed.plugin) << "the file keeps its name";
    // EXPECT_TRUE on a comparison, so that a failure does not print the two binaries.
    EXPECT_TRUE(ReadFile(PluginPath()) == ReadFile(installed.plugin)) << "the plugin, byte for byte";
    EXPECT_EQ("[keys]\r\nselect = ENTER\r\n", ReadFile(installed.folder + "/autoheli.ini"));

    std::string log;
    EXPECT_FALSE(ReadInstalledLog(installed, &log)) << "no log before the plugin writes one";
    // Stands in for the plugin's own writing. The byte order mark and the \r\n must come back
    // untouched, as the log is returned as raw bytes.
    WriteFile(installed.folder + "/autoheli.log", "\xEF\xBB\xBFwritten\r\n");
    ASSERT_TRUE(ReadInstalledLog(installed, &log));
    EXPECT_EQ("\xEF\xBB\xBFwritten\r\n", log);

    RemoveInstallation(&installed);
    EXPECT_EQ(std::vector<std::string>(), FolderEntries(temporary)) << "the folder and all in it are gone";
    // Removing also clears the recorded folder, so the structure no longer points at something
    // that is gone.
    EXPECT_EQ("", installed.folder);
    RemoveInstallation(&installed); // twice does no harm
}

TEST_F(InstallTest, WhatCannotBeCopiedIsNamedAndLeavesNothing)
{
    WriteFile(files + "/keys.ini", "[keys]\n");
    // The first three rows fail on the plugin and the last two on the ini, when the plugin itself
    // is good. Each message names the path at fault and the reason.
    const struct {
        std::string plugin, ini, error;
    } cases[] = {
        {files + "/none.so", "", "cannot load " + files + "/none.so: No such file or directory"},
        {files, "", "cannot load " + files + ": it is a folder"},
        {NullDevice(), "", "cannot load " + std::string(NullDevice()) + ": it is not a regular file"},
        {PluginPath(), files + "/none.ini", "cannot read the ini " + files + "/none.ini: No such file or directory"},
        {PluginPath(), files, "cannot read the ini " + files + ": it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin + " " + c.ini);
        Installation installed;
        std::string  error;
        EXPECT_FALSE(InstallPlugin(c.plugin, c.ini, &installed, &error));
        EXPECT_EQ(c.error, error);
        // Holds for the ini rows too: a failed installation must leave no folder behind, even
        // though its plugin could have been copied.
        EXPECT_EQ(std::vector<std::string>(), FolderEntries(temporary));
    }
}

// play's keys stand for the menu's roles by their default keys; the plugin gets the key in
// force for each, as its own reader of the ini finds it.
TEST_F(InstallTest, TheDefaultKeysStandForTheKeysInForce)
{
    constexpr uint32_t F9 = 120, Up = 38, Down = 40, Enter = 13, End = 35, Delete = 46, A = 65;
    // Each row gives an ini and the key expected for each default key, by position. With BACKSPACE
    // as the only back key, both default back keys lead to it; with "END DELETE", Numpad 0 leads
    // to End and Backspace to Delete. In the clash, up takes Enter and select stays on Numpad 5.
    // The UTF-16 text has its length given because it contains zero bytes.
    const struct {
        const char* name;
        std::string ini;     // empty: none
        uint32_t    keys[7]; // for F10, Numpad 8, 2, 5, 0, Backspace, and A, which is no menu key
    } cases[] = {
        {"no ini", "", {SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, SimKeyNumpad0, SimKeyBackspace, A}},
        {"a laptop's",
         "[keys]\nup = UP\ndown = DOWN\nselect = ENTER\nback = BACKSPACE\n",
         {SimKeyF10, Up, Down, Enter, SimKeyBackspace, SimKeyBackspace, A}},
        {"two other back keys and another menu key",
         "[keys]\nmenu = F9\nback = END DELETE\n",
         {F9, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, End, Delete, A}},
        {"a clash, refused as the plugin refuses it",
         "[keys]\nup = ENTER\nselect = ENTER\n",
         {SimKeyF10, Enter, SimKeyNumpad2, SimKeyNumpad5, SimKeyNumpad0, SimKeyBackspace, A}},
        {"UTF-16, refused whole",
         std::string("\xFF\xFE[\0k\0", 6),
         {SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, SimKeyNumpad0, SimKeyBackspace, A}},
    };
    // In the same order as keys above, since the loop pairs them by index. A is no menu key and
    // must come back unchanged in each row.
    const uint32_t defaults[7] = {
        SimKeyF10, SimKeyNumpad8, SimKeyNumpad2, SimKeyNumpad5, SimKeyNumpad0, SimKeyBackspace, A};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty path means installing without an ini, so the defaults stay in force. The other
        // rows write over the same file.
        const std::string ini = c.ini.empty() ? "" : files + "/keys.ini";
        if (!ini.empty())
            WriteFile(ini, c.ini);
        Installation installed;
        std::string  error;
        ASSERT_TRUE(InstallPlugin(PluginPath(), ini, &installed, &error)) << error;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(c.keys[i], KeyInForce(installed, defaults[i])) << "for default key " << defaults[i];
        RemoveInstallation(&installed);
    }
}
