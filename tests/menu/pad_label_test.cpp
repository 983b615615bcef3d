// Label padding is invisible through the shipped menus (every label there is long enough),
// so it is tested on the function itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "menu/draw.h"

TEST(PadLabel, PadsShortTextsWithSpacesTo18Bytes)
{
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"", std::string(18, ' ')},
        {"开", "开" + std::string(15, ' ')}, // one Chinese character counts 3 bytes
        {"seventeen bytes..", "seventeen bytes.. "},
        {"驾驶员没坐稳", "驾驶员没坐稳"},             // exactly 18: unchanged
        {"警用飞到标记(绳索)", "警用飞到标记(绳索)"}, // longer: unchanged
    };
    for (const Case& c : cases) {
        LabelBuffer buffer;
        std::memset(buffer.bytes, 'x', sizeof buffer.bytes);
        EXPECT_EQ(c.expected, std::string(PadLabel(c.text, &buffer))) << "\"" << c.text << "\"";
    }
}
