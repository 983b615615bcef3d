// The autoheli.ini the release ships, read by the plugin's own reader: as shipped every key is
// its default; a player who uncomments one of its blocks gets those keys, with nothing for the
// log to complain of; both blocks at once name each other's lines, which is why both are
// shipped commented.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "input/key_settings.h"

namespace {

struct Shipped {
    std::vector<std::string> lines;
    std::vector<size_t>      blockStarts; // of each run of commented settings
};

bool IsCommentedSetting(const std::string& line)
{
    for (const char* name : {"menu", "up", "down", "select", "back"})
        if (line.rfind(std::string("; ") + name + " ", 0) == 0)
            return true;
    return false;
}

Shipped ReadShipped()
{
    std::ifstream file(AUTOHELI_SOURCE_DIR "/release/autoheli.ini", std::ios::binary);
    Shipped       shipped;
    for (std::string line; std::getline(file, line);) {
        const bool setting = IsCommentedSetting(line);
        if (setting && (shipped.lines.empty() || !IsCommentedSetting(shipped.lines.back())))
            shipped.blockStarts.push_back(shipped.lines.size());
        shipped.lines.push_back(line);
    }
    return shipped;
}

// The file with the given blocks uncommented, as packed (byte-order mark and CRLF) or as kept.
std::string IniText(const Shipped& shipped, const std::vector<size_t>& blocks, bool packed)
{
    std::vector<bool> uncomment(shipped.lines.size(), false);
    for (size_t block : blocks)
        for (size_t at = shipped.blockStarts[block]; at < shipped.lines.size() && IsCommentedSetting(shipped.lines[at]);
             ++at)
            uncomment[at] = true;
    std::string text = packed ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < shipped.lines.size(); ++i)
        text += (uncomment[i] ? shipped.lines[i].substr(2) : shipped.lines[i]) + (packed ? "\r\n" : "\n");
    return text;
}

void Count(void* context, uint32_t, const Text&)
{
    ++*static_cast<int*>(context);
}

} // namespace

TEST(ShippedIni, EachBlockGivesItsKeysAndAsShippedEveryKeyIsItsDefault)
{
    const Shipped shipped = ReadShipped();
    ASSERT_EQ(2u, shipped.blockStarts.size()) << "the defaults, and a layout without a keypad";
    const MenuKeys laptop = {KeyF10, 38, 40, 13, {KeyBackspace, 0}}; // up, down, enter
    const struct {
        const char*         name;
        std::vector<size_t> blocks;
        MenuKeys            keys;
        bool                complaints;
    } cases[] = {
        {"as shipped", {}, DefaultMenuKeys, false},
        {"the defaults uncommented", {0}, DefaultMenuKeys, false},
        {"the laptop's keys uncommented", {1}, laptop, false},
        {"both: each setting on two lines, so each stays on its default", {0, 1}, DefaultMenuKeys, true},
    };
    for (const auto& c : cases)
        for (bool packed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (packed ? ", as packed" : ", as kept"));
            const std::string text = IniText(shipped, c.blocks, packed);
            KeySettings       settings;
            int               complaints = 0;
            ReadKeySettings(text.data(), static_cast<uint32_t>(text.size()), false, &settings, Count, &complaints);
            EXPECT_EQ(c.keys.menu, settings.keys.menu);
            EXPECT_EQ(c.keys.up, settings.keys.up);
            EXPECT_EQ(c.keys.down, settings.keys.down);
            EXPECT_EQ(c.keys.select, settings.keys.select);
            EXPECT_EQ(c.keys.back[0], settings.keys.back[0]);
            EXPECT_EQ(c.keys.back[1], settings.keys.back[1]);
            EXPECT_EQ(c.complaints, complaints > 0) << complaints << " lines named in the log";
        }
}
