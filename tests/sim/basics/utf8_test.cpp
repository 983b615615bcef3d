// UTF-8 as the simulator reads it everywhere: in messages, on the terminal and in pictures.
#include <gtest/gtest.h>

#include "sim/basics/utf8.h"

TEST(Utf8, WellFormedCharactersDecodeAndBrokenOnesAreRefused)
{
    struct Case {
        const char* bytes;
        uint32_t    code;
        size_t      length; // 0: refused
    } cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},             // é
        {"\xE5\xBC\x80", 0x5F00, 3},       // 开
        {"\xF0\x9F\x9A\x81", 0x1F681, 4},  // a helicopter
        {"\xC2\x80", 0x80, 2},             // the least two-byte form
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4}, // the last code point
        {"\x80", 0, 0},                    // a continuation byte alone
        {"\xC0\x80", 0, 0},                // an overlong NUL
        {"\xE0\x80\xAF", 0, 0},            // an overlong slash
        {"\xED\xA0\x80", 0, 0},            // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},        // past U+10FFFF
        {"\xE5\xBC", 0, 0},                // cut off by the end
        {"\xE5\x41\x80", 0, 0},            // cut off by another character
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const Utf8Character character = DecodeUtf8(c.bytes, 0);
        EXPECT_EQ(c.length, character.length);
        if (c.length) {
            EXPECT_EQ(c.code, character.code);
        }
    }
    EXPECT_EQ(0x5F00u, DecodeUtf8("x开", 1).code) << "at any place in the text";
}

TEST(Utf8, DisplayWidthCountsTerminalColumns)
{
    struct Case {
        const char* text;
        int         columns;
    } cases[] = {
        {"", 0},
        {"开", 2},
        {"合力选项 Varnok 3318", 20},
        {"驾驶员没坐稳      ", 18}, // the menu pads to 18 bytes: 6 wide + 6 spaces
        {"（全角）", 8},            // full-width brackets
        {"…", 1},
        {"e\xCC\x81", 1},        // e and a combining acute accent
        {"\x1b", 1},             // a control byte
        {"\xE5\xBC", 2},         // broken: a column a byte
        {"\xE5\xBC\x80\x80", 3}, // a whole 开 and a stray byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.columns, DisplayWidth(c.text));
    }
}

TEST(Utf8, PrintableEscapesWhatATerminalWouldObey)
{
    struct Case {
        std::string text;
        size_t      most;
        std::string shown;
    } cases[] = {
        {"合力选项 Varnok", 40, "合力选项 Varnok"},
        {"\x1b[2J\x07", 40, "\\x1B[2J\\x07"},
        {"a\x7F", 40, "a\\x7F"},
        {"\xC2\x9B"
         "1m",
         40, "\\xC2\\x9B1m"},           // a C1 control, well formed
        {"\xC0\xBB", 40, "\\xC0\\xBB"}, // an overlong ';'
        {"\xE5\xBC", 40, "\\xE5\\xBC"},
        {"开开开", 2, "开开…"},
        {"\x1b\x1b\x1b", 2, "\\x1B\\x1B…"}, // an escaped byte counts as one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.shown, Printable(c.text, c.most));
    }
}
