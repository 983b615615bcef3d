// Label padding is invisible through the shipped menus (every label there is long enough),
// so it is tested on the function itself.
#include <gtest/gtest.h>

#include <string>

#include "menu/draw.h"

TEST(PadLabel, PadsShortTextsWithSpacesTo18Bytes)
{
    // Labels are padded as the plugin compiles, so each case is a constant too.
    static constexpr Label empty = PadLabel(""), oneCharacter = PadLabel("开"),
                           seventeen = PadLabel("seventeen bytes.."), eighteen = PadLabel("驾驶员没坐稳"),
                           longer = PadLabel("警用飞到标记(绳索)");
    struct Case {
        const Label& label;
        std::string  expected;
    } cases[] = {
        {empty, std::string(18, ' ')},
        {oneCharacter, "开" + std::string(15, ' ')}, // one Chinese character counts 3 bytes
        {seventeen, "seventeen bytes.. "},
        {eighteen, "驾驶员没坐稳"},     // exactly 18: unchanged
        {longer, "警用飞到标记(绳索)"}, // longer: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, std::string(c.label.bytes));
}
