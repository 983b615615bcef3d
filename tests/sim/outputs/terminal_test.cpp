// The terminal side of play, without a terminal: keystrokes to keys, a frame to coloured rows.
#include <gtest/gtest.h>

#include "sim/basics/utf8.h"
#include "sim/outputs/terminal.h"

// Feeds raw keystroke bytes to DecodeTerminalInput and hand-built frames to ComposeScreen, and
// checks the keys and text that come back. Decoding works on a buffer the caller owns: it takes
// out what it has dealt with and leaves a cut sequence for the next call, after more bytes are
// appended. The screen tests share a world that SetUp fills with two texts and their rectangles; a
// PlayScreen points at that world or an empty one, and the composed string is searched for text
// and escape sequences.
TEST(TerminalInput, KeystrokesBecomeKeysAndCommands)
{
    // Each row expects either a key or a command, with 0 for the other. Arrows and keypad digits
    // have several byte forms because terminals switch between ESC [ and ESC O sequences. Ctrl-C
    // (0x03) must give 'i', distinct from 'q'.
    struct Case {
        const char* bytes;
        uint32_t    key;
        char        command;
    } cases[] = {
        {"\x1b[21~", SimKeyF10, 0},
        {"\t", SimKeyF10, 0},
        {"8", SimKeyNumpad8, 0},
        {"\x1b[A", SimKeyNumpad8, 0},
        {"\x1bOx", SimKeyNumpad8, 0},
        {"2", SimKeyNumpad2, 0},
        {"\x1bOB", SimKeyNumpad2, 0},
        {"5", SimKeyNumpad5, 0},
        {"\r", SimKeyNumpad5, 0},
        {"\x1bOu", SimKeyNumpad5, 0},
        {"0", SimKeyNumpad0, 0},
        {"\x7f", SimKeyBackspace, 0},
        {"\b", SimKeyBackspace, 0},
        {"m", 0, 'm'},
        {"c", 0, 'c'},
        {"d", 0, 'd'},
        {"a", 0, 'a'},
        {"s", 0, 's'},
        {"q", 0, 'q'},
        {"\x03", 0, 'i'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        std::string                      pending = c.bytes;
        const std::vector<TerminalInput> inputs = DecodeTerminalInput(&pending);
        ASSERT_EQ(1u, inputs.size());
        EXPECT_EQ(c.key, inputs[0].key);
        EXPECT_EQ(c.command, inputs[0].command);
        // Bytes left behind would be decoded again with the next keystroke.
        EXPECT_EQ("", pending);
    }
}

TEST(TerminalInput, OtherBytesAreIgnoredAndCutSequencesWait)
{
    // The F5 sequence has to be dropped as one unit: if only its ESC were skipped, the 5 inside it
    // would come out as SimKeyNumpad5.
    std::string pending = "x\x1b[15~9";
    EXPECT_TRUE(DecodeTerminalInput(&pending).empty()) << "F5, x and 9 mean nothing here";
    EXPECT_EQ("", pending);

    // The first 2 is a complete key and is delivered at once, while the 2 after ESC [ must not be.
    // Adding "1~" completes "\x1b[21~", which gives one F10 and no stray digits.
    pending = "2\x1b[2";
    EXPECT_EQ(1u, DecodeTerminalInput(&pending).size());
    EXPECT_EQ("\x1b[2", pending) << "the start of F10 waits for the rest";
    pending += "1~";
    const std::vector<TerminalInput> inputs = DecodeTerminalInput(&pending);
    ASSERT_EQ(1u, inputs.size());
    EXPECT_EQ(SimKeyF10, inputs[0].key);
}

class TerminalScreenTest : public testing::Test {
protected:
    SimWorld world;
    void     SetUp() override
    {
        // A caption on black and a selected line, as the plugin draws them at 1280x720.
        world.texts = {{"合力选项 Varnok 3318", 5 / 1280.0f, 0.04f, 0.5f, 1, {255, 255, 255, 255}},
                       {"开", 7 / 1280.0f, 0.1f, 0.4f, 0, {0, 0, 0, 255}}};
        // Rectangles are given by centre and size, so 125 and 250 make the caption's box run from
        // pixel 0 to 250. Vertically the boxes cover 0.025 to 0.095 and 0.08 to 0.14; they
        // overlap, but each text's y (0.04 and 0.1) lies in its own box alone.
        world.rects = {{125 / 1280.0f, 0.06f, 250 / 1280.0f, 0.07f, {0, 0, 0, 255}},
                       {125.5f / 1280.0f, 0.11f, 251 / 1280.0f, 0.06f, {218, 242, 216, 255}}};
    }
};

TEST_F(TerminalScreenTest, MenuRowsInTheirColoursAndTheEventPane)
{
    std::vector<WorldEvent> events;
    for (int i = 0; i < 30; ++i)
        events.push_back({EventKind::Session, 0, SimulationStartMs + 1000u * i, "event " + std::to_string(i)});
    PlayScreen screen;
    screen.columns = PlayMinColumns;
    screen.rows = PlayMinRows;
    screen.status = {"status line"};
    screen.world = &world;
    screen.events = &events;
    const std::string text = ComposeScreen(screen);

    std::vector<std::string> rows;
    // The condition is <= so that the piece after the last line break counts as a row too: a
    // trailing "\r\n" would add an empty row and break the count of 20.
    for (size_t at = 0, next; at <= text.size(); at = next + 2) {
        next = text.find("\r\n", at);
        if (next == std::string::npos)
            next = text.size();
        rows.push_back(text.substr(at, next - at));
    }
    ASSERT_EQ(20u, rows.size());
    EXPECT_EQ(0u, rows[0].find("status line"));
    // 48;2 sets the background from the rectangle's colour and 38;2 the foreground from the
    // text's.
    EXPECT_NE(std::string::npos, rows[2].find("\x1b[48;2;0;0;0m\x1b[38;2;255;255;255m\x1b[1m 合力选项 Varnok 3318"))
        << testing::PrintToString(rows[2]);
    EXPECT_NE(std::string::npos, rows[3].find("\x1b[48;2;218;242;216m\x1b[38;2;0;0;0m 开"))
        << testing::PrintToString(rows[3]);
    EXPECT_EQ('>', rows[3][0]) << "the selected line is marked without colour too";
    EXPECT_EQ(' ', rows[2][0]);
    EXPECT_NE(std::string::npos, rows[16].find("29.00 s  event 29")) << "the newest event is last";
    EXPECT_EQ(std::string::npos, text.find("event 0\x1b")) << "the oldest no longer fit";
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(std::string::npos, rows[17 + i].find(PlayHelp[i])) << "the help whole, at the bottom";
        EXPECT_LT(DisplayWidth(PlayHelp[i]), PlayMinColumns) << PlayHelp[i];
    }
}

TEST_F(TerminalScreenTest, ATerminalTooSmallSaysSo)
{
    // Each size is one short in a single dimension, 79x20 and 80x19, so each limit is tested
    // alone.
    const int sizes[][2] = {{PlayMinColumns - 1, PlayMinRows}, {PlayMinColumns, PlayMinRows - 1}};
    for (const auto& size : sizes) {
        PlayScreen screen;
        screen.columns = size[0];
        screen.rows = size[1];
        screen.world = &world;
        const std::string text = ComposeScreen(screen);
        EXPECT_EQ(0u, text.find("The terminal is " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                "; play needs at least 80x20."))
            << text;
        EXPECT_EQ(std::string::npos, text.find("合力选项")) << "nothing cut to fit";
        // Wrapped at 70 columns, every word of it there.
        std::string message;
        // On the last line find returns npos, which min turns into the text's size; start then
        // passes the end and the loop stops. Each line is cut before its erase-to-end-of-line
        // sequence, so only visible text is measured.
        for (size_t start = 0; start < text.size();) {
            const size_t      end = std::min(text.find("\r\n", start), text.size());
            const std::string line = text.substr(start, text.find("\x1b[K", start) - start);
            EXPECT_LE(DisplayWidth(line), 70) << line;
            // Lines are joined with nothing between them, so a sentence broken by the wrap is
            // found only if its space was kept.
            message += line;
            start = end + 2;
        }
        EXPECT_NE(std::string::npos, message.find("Enlarge it, or press q to quit.")) << text;
    }
}

TEST_F(TerminalScreenTest, AHoldingScriptAndAnEmptyFrameSaySo)
{
    PlayScreen screen;
    SimWorld   empty;
    screen.world = &empty;
    EXPECT_NE(std::string::npos, ComposeScreen(screen).find("nothing drawn: F10 or Tab opens the menu"));
    screen.held = "the player's character is dead: the script holds";
    EXPECT_NE(std::string::npos, ComposeScreen(screen).find("(the player's character is dead: the script holds)"));
}

// A plugin's text and the events that quote it are shown, never obeyed: an escape byte in a
// menu line would otherwise clear the screen or move the cursor.
TEST_F(TerminalScreenTest, ThePluginsTextsReachTheTerminalEscaped)
{
    // The literal is split because a hex escape takes in every hex digit that follows, so \x9B1
    // would be read as one escape. C2 9B is UTF-8 for U+009B, a one-character form of ESC [ that
    // some terminals obey.
    world.texts[1].text = "\x1b[2J\xC2\x9B"
                          "1m开";
    const std::vector<WorldEvent> events = {
        {EventKind::SelectionMoved, 1, SimulationStartMs, "selected \"\x1b]0;title\x07\" (line 1 of 1)"}};
    PlayScreen screen;
    screen.world = &world;
    screen.events = &events;
    const std::string text = ComposeScreen(screen);
    EXPECT_NE(std::string::npos, text.find(" \\x1B[2J\\xC2\\x9B1m开")) << testing::PrintToString(text);
    EXPECT_NE(std::string::npos, text.find("selected \"\\x1B]0;title\\x07\"")) << testing::PrintToString(text);
    // The screen's own colours use ESC, so the checks look for these particular sequences and not
    // for any ESC byte.
    EXPECT_EQ(std::string::npos, text.find("\x1b[2J")) << testing::PrintToString(text);
    EXPECT_EQ(std::string::npos, text.find("\x1b]0")) << testing::PrintToString(text);
    EXPECT_EQ(std::string::npos, text.find("\xC2\x9B")) << testing::PrintToString(text);
}
