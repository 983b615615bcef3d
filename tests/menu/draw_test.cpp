// Menu line drawing: the 21 operations of a line, its three looks and the float arithmetic,
// checked slot for slot at several resolutions; the layout's shape on every screen.
#include <cmath>
#include <cstring>

#include "tests/support/plugin_fixture.h"

using Strings = std::vector<std::string>;

// What sets one kind of menu line apart from another. The scale is expected twice in a line's
// calls, in SetTextScale and in GetTextScaleHeight, so the text and the box measured for it must
// agree. The name only labels a failure.
struct Look {
    const char* name;
    uint32_t    font;
    float       scale;
    uint32_t    text[4];
    uint32_t    rect[4];
};
const Look Ordinary = {"ordinary", 0, 0.35f, {255, 255, 255, 255}, {168, 19, 19, 255}};
const Look Selected = {"selected", 0, 0.40f, {0, 0, 0, 255}, {218, 242, 216, 255}};
const Look Caption = {"caption", 1, 0.50f, {255, 255, 255, 255}, {0, 0, 0, 255}};

// Under ScaledWithHeight these are pixels of a screen 720 lines high. The field height is the
// margin above and below the text, not the box's height, which depends on the text as well;
// textLeft is counted from left.
struct Geometry {
    float width, height, top, left, textLeft; // pixels
};

// How the pixels of the layout become screen shares: as 1.0.0 did, divided by the screen's
// size; or, since, first scaled by the screen's height over 720.
enum Rule { OneZeroZero, ScaledWithHeight };

// What one line must issue, each value computed in 32-bit floats in the order the layout
// is defined: text at ((top + 0.00278) + margin) - 0.005, rectangle from top + 0.00278 down
// n line heights + 2 margins + 0.005, centred for the host.
static Strings ExpectedLine(const std::string& text, const Geometry& g, const Look& look, int screenW, int screenH,
                            int lines, float lineHeight, Rule rule)
{
    const float sw = static_cast<float>(screenW), sh = static_cast<float>(screenH);
    float       W = g.width / sw, T = g.top / sh, X = (g.left + g.textLeft) / sw, H = g.height / sh, L = g.left / sw;
    // The multiplication comes before the division, because the order decides the last bit of a
    // float. At 1920x1080 s is 1.5, and a width of 250 gives 375 / 1920 = 0.1953125, the same
    // share as 250 / 1280.
    if (rule == ScaledWithHeight) {
        const float s = sh / 720.0f;
        W = (g.width * s) / sw, T = (g.top * s) / sh, X = ((g.left + g.textLeft) * s) / sw;
        H = (g.height * s) / sh, L = (g.left * s) / sw;
    }
    const float Y = ((T + 0.00278f) + H) - 0.005f;
    // The box grows with the number of text lines the host counted. With none, only the margins
    // and the constant remain: a margin of 9 on 720 lines gives 18 / 720 + 0.005 = 0.03.
    const float R = (static_cast<float>(lines) * lineHeight) + H * 2.0f + 0.005f;
    const float top = T + 0.00278f;
    auto        colour = [](const uint32_t c[4]) {
        return std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
               std::to_string(c[3]);
    };
    // These six calls are expected twice, once before the text is displayed and once before its
    // lines are counted. That makes up the 21: one for the resolution, six and three to display,
    // six and three to count, one for the height and one for the rectangle.
    const Strings settings = {
        "SetTextFont(" + std::to_string(look.font) + ")",
        "SetTextScale(0, " + Float(look.scale) + ")",
        "SetTextColour(" + colour(look.text) + ")",
        "SetTextCentre(0)",
        "SetTextDropShadow(0, 0, 0, 0, 0)",
        "SetTextEdge(0, 0, 0, 0, 0)",
    };
    Strings calls = {"GetScreenResolution(&" + std::to_string(screenW) + ", &" + std::to_string(screenH) + ")"};
    calls.insert(calls.end(), settings.begin(), settings.end());
    calls.insert(calls.end(), {"BeginTextDisplay(\"STRING\")", "AddTextString(\"" + text + "\")",
                               "EndTextDisplay(" + Float(X) + ", " + Float(Y) + ")"});
    calls.insert(calls.end(), settings.begin(), settings.end());
    // The rectangle comes last, since its height needs the line count and the text height asked
    // for just before it. DrawScreenRect takes a centre, so half the width and half the height are
    // added to the left and top edges.
    calls.insert(calls.end(), {"BeginTextLineCount(\"STRING\")", "AddTextString(\"" + text + "\")",
                               "EndTextLineCount(" + Float(X) + ", " + Float(Y) + ")",
                               "GetTextScaleHeight(" + Float(look.scale) + ", 0)",
                               "DrawScreenRect(" + Float(L + W * 0.5f) + ", " + Float(top + R * 0.5f) + ", " +
                                   Float(W) + ", " + Float(R) + ", " + colour(look.rect) + ")"});
    return calls;
}

class DrawTest : public PluginTest {
protected:
    // The helicopter menu with line 1 selected, so that line 0 is an ordinary line at top 60.
    static Strings HelicopterFrameWithLineOneSelected()
    {
        // The key is down for one frame and released before the frame whose calls are returned, so
        // that frame already shows the moved selection. The selected line is drawn last: it is at
        // index 5 of the frame, although its place on the screen is second among the lines below
        // the caption.
        OpenHelicopterMenu();
        SimRunFor(150);
        Press(SimKeyNumpad2);
        SimRunFrame();
        Release(SimKeyNumpad2);
        return RunFrame();
    }

    static float LineHeightAnswered(const Strings& frame, size_t line)
    {
        // Counts back from the calls recorded so far to where the frame began, so it must be used
        // before another frame runs. Each line asks for the height once, which lets the line's
        // index pick its answer. The float is copied bit for bit, so the expected box is computed
        // from the very value the plugin received.
        const SimCall* call = CallsNamed("GetTextScaleHeight", Mark() - frame.size())[line];
        float          height;
        std::memcpy(&height, call->answer, sizeof height);
        return height;
    }

    static Strings Line(const Strings& frame, size_t line)
    {
        return Strings(frame.begin() + static_cast<long>(21 * line), frame.begin() + static_cast<long>(21 * line + 21));
    }
};

// Spells out one whole line by hand, so that a mistake in ExpectedLine cannot hide one in the
// plugin's drawing.
TEST_F(DrawTest, OrdinaryLineAt1280x720)
{
    const Strings frame = HelicopterFrameWithLineOneSelected();
    // Six lines of 21 calls, then four calls that belong to no line. The assertion also guards the
    // slicing that follows, which would run past the end of a shorter frame.
    ASSERT_EQ(6u * 21 + 4, frame.size());
    const float lineHeight = LineHeightAnswered(frame, 1);
    EXPECT_SEQUENCE(
        (Strings{
            "GetScreenResolution(&1280, &720)",
            "SetTextFont(0)",
            "SetTextScale(0, 0.35)",
            "SetTextColour(255, 255, 255, 255)",
            "SetTextCentre(0)",
            "SetTextDropShadow(0, 0, 0, 0, 0)",
            "SetTextEdge(0, 0, 0, 0, 0)",
            "BeginTextDisplay(\"STRING\")",
            "AddTextString(\"警用飞到标记(绳索)\")",
            "EndTextDisplay(" + Float(9.0f / 1280.0f) + ", " +
                Float(60.0f / 720.0f + 0.00278f + 9.0f / 720.0f - 0.005f) + ")",
            "SetTextFont(0)",
            "SetTextScale(0, 0.35)",
            "SetTextColour(255, 255, 255, 255)",
            "SetTextCentre(0)",
            "SetTextDropShadow(0, 0, 0, 0, 0)",
            "SetTextEdge(0, 0, 0, 0, 0)",
            "BeginTextLineCount(\"STRING\")",
            "AddTextString(\"警用飞到标记(绳索)\")",
            "EndTextLineCount(" + Float(9.0f / 1280.0f) + ", " +
                Float(60.0f / 720.0f + 0.00278f + 9.0f / 720.0f - 0.005f) + ")",
            "GetTextScaleHeight(0.35, 0)",
            "DrawScreenRect(" + Float(250.0f / 1280.0f / 2) + ", " +
                Float(60.0f / 720.0f + 0.00278f + (lineHeight + 18.0f / 720.0f + 0.005f) / 2) + ", " +
                Float(250.0f / 1280.0f) + ", " + Float(lineHeight + 18.0f / 720.0f + 0.005f) + ", 168, 19, 19, 255)",
        }),
        Line(frame, 1));
}

// With 720 lines the scale is exactly 1: every slot is the one 1.0.0 issued, bit for bit.
TEST_F(DrawTest, ThreeLooksAtSeveralResolutions)
{
    // The screens vary the scale and the shape, and the text line counts of 0 and 2 check the
    // box's height apart from its margins. 1280x720 and 960x720 differ only in width, so an error
    // that mixes up the two divisors shows.
    struct Case {
        int screenW, screenH, lines;
    } cases[] = {{1280, 720, 1}, {960, 720, 1},   {1920, 1080, 1}, {1920, 1080, 2},
                 {1280, 720, 0}, {3840, 2160, 1}, {1024, 768, 1},  {2560, 1080, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + ", " + std::to_string(c.lines) +
                     " text lines");
        Restart();
        SimWorldState().screenWidth = c.screenW;
        SimWorldState().screenHeight = c.screenH;
        SimWorldState().textLineCount = c.lines;
        SimWorldState().textHeightPerScale = 0.0713f;
        const Strings frame = HelicopterFrameWithLineOneSelected();
        ASSERT_EQ(6u * 21 + 4, frame.size());
        // The first number is the place in the order of drawing, not down the screen: the selected
        // line is at index 5 with a top of 92, between the ordinary ones at 60 and 168. Its width,
        // margin and text offset differ from theirs too.
        const struct {
            size_t      line;
            std::string text;
            Geometry    geometry;
            const Look& look;
        } lines[] = {
            {0, "合力选项 Varnok 3318", {250, 15, 18, 0, 5}, Caption},
            {1, "警用飞到标记(绳索)", {250, 9, 60, 0, 9}, Ordinary},
            {3, "驾驶员没坐稳", {250, 9, 168, 0, 9}, Ordinary},
            {5, "蛮牛飞到标记(绳索)", {251, 11, 92, 0, 7}, Selected},
        };
        for (const auto& line : lines) {
            SCOPED_TRACE(line.look.name);
            const float lineHeight = LineHeightAnswered(frame, line.line);
            EXPECT_SEQUENCE(ExpectedLine(line.text, line.geometry, line.look, c.screenW, c.screenH, c.lines, lineHeight,
                                         ScaledWithHeight),
                            Line(frame, line.line));
            // Here s is 720 / 720 = 1, so both rules must give identical strings.
            if (c.screenH == 720)
                EXPECT_SEQUENCE(ExpectedLine(line.text, line.geometry, line.look, c.screenW, c.screenH, c.lines,
                                             lineHeight, OneZeroZero),
                                Line(frame, line.line));
        }
    }
}

TEST_F(DrawTest, ResolutionIsAskedForEveryLine)
{
    const Strings frame = HelicopterFrameWithLineOneSelected();
    for (size_t line = 0; line < 6; ++line)
        EXPECT_EQ("GetScreenResolution(&1280, &720)", frame[21 * line]) << "line " << line;
    // The menu stays open and only the width changes, so a size remembered from an earlier frame
    // would still give about 0.195. The tolerance covers the selected line, which is 251 wide: 251
    // / 640 is 0.0016 more than 250 / 640.
    SimWorldState().screenWidth = 640;
    SimRunFrame();
    for (const SimRect& rect : SimWorldState().rects)
        EXPECT_NEAR(250.0f / 640.0f, rect.width, 0.002f);
}

TEST_F(DrawTest, ResolutionGoesToTheCallersIntegers)
{
    SimRunFrame();
    Tap(SimKeyF10);
    SimRunFrame();
    const std::vector<const SimCall*> calls = CallsNamed("GetScreenResolution");
    ASSERT_FALSE(calls.empty());
    // Two distinct full 64-bit addresses, 4 bytes apart at least, of 32-bit integers.
    const uint64_t width = calls[0]->slots[0], height = calls[0]->slots[1];
    // The slots hold the addresses passed to the host. Four bytes between them keep the two 32-bit
    // answers from overlapping; the larger address comes first in the subtraction because unsigned
    // values would wrap below zero.
    EXPECT_NE(width, height);
    EXPECT_GE(width > height ? width - height : height - width, 4u);
    EXPECT_EQ(0u, width % 4);
    EXPECT_EQ(0u, height % 4);
}

// Where the helicopter menu's frame puts each rectangle and text, as the host received them.
struct Placement {
    const char* name;
    float       value;
    bool        horizontal; // a share of the screen's width; otherwise of its height
};

static std::vector<Placement> HelicopterMenuPlacements()
{
    std::vector<Placement>      placements;
    const std::vector<SimRect>& rects = SimWorldState().rects;
    const std::vector<SimText>& texts = SimWorldState().texts;
    // Pairs the rectangle and the text of a line by their order of drawing. The six entries per
    // line and their order are relied on by the layout tests, which divide an index by 6 to name
    // the line and pick entries by position.
    for (size_t i = 0; i < rects.size() && i < texts.size(); ++i) {
        placements.push_back({"rectangle centre x", rects[i].centreX, true});
        placements.push_back({"rectangle centre y", rects[i].centreY, false});
        placements.push_back({"rectangle width", rects[i].width, true});
        placements.push_back({"rectangle height", rects[i].height, false});
        placements.push_back({"text x", texts[i].x, true});
        placements.push_back({"text y", texts[i].y, false});
    }
    return placements;
}

// Floats of one sign lie as many representable values apart as their bit patterns.
static int64_t UlpsApart(float a, float b)
{
    // For example, 1.0f is 0x3F800000 and the next larger float 0x3F800001, so they are 1 apart.
    // The subtraction is done in 64 bits, where it cannot overflow.
    int32_t bitsA, bitsB;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    return std::abs(static_cast<int64_t>(bitsA) - bitsB);
}

class LayoutTest : public DrawTest {
protected:
    // Sets the size before the menu is drawn, then reads what the host holds after the last frame;
    // the returned calls are not needed. It opens the menu anew, so the tests call Restart()
    // before each further size.
    static std::vector<Placement> At(int screenW, int screenH)
    {
        SimWorldState().screenWidth = screenW;
        SimWorldState().screenHeight = screenH;
        HelicopterFrameWithLineOneSelected();
        return HelicopterMenuPlacements();
    }
};

TEST_F(LayoutTest, EverySixteenByNineScreenGetsTheSharesOf1280x720)
{
    const std::vector<Placement> reference = At(1280, 720);
    ASSERT_EQ(36u, reference.size());
    const int screens[][2] = {{1920, 1080}, {2560, 1440}, {3840, 2160}, {1600, 900}, {1024, 576}, {640, 360}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen[0]) + "x" + std::to_string(screen[1]));
        Restart();
        const std::vector<Placement> got = At(screen[0], screen[1]);
        ASSERT_EQ(reference.size(), got.size());
        // Exact equality would ask too much: at 1024x576 the scale is 0.8, which a float cannot
        // hold exactly, so products and quotients may round differently from those at 1280x720.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(UlpsApart(reference[i].value, got[i].value), 4)
                << "line " << i / 6 << ", " << got[i].name << ": expected " << Float(reference[i].value) << ", got "
                << Float(got[i].value);
    }
}

// On any screen the menu has the shape it has on 720 lines: every quantity the same share of
// the screen's height, widths too. The host sizes text as a share of the height as well, so
// the text sits in its box exactly as at 1280x720, where it fits.
TEST_F(LayoutTest, EveryScreenKeepsTheMenusShapeAndItsTextInItsBoxes)
{
    const std::vector<Placement> reference = At(1280, 720);
    const int                    screens[][2] = {{854, 480},   {1366, 768},  {1024, 768},  {1600, 1200}, {640, 480},
                                                 {1280, 1024}, {2560, 1080}, {3440, 1440}, {5120, 2160}, {1920, 1080}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen[0]) + "x" + std::to_string(screen[1]));
        Restart();
        const std::vector<Placement> got = At(screen[0], screen[1]);
        ASSERT_EQ(reference.size(), got.size());
        // Shares of the height: horizontal shares times the screen's width over its height.
        const auto heights = [](const Placement& p, int w, int h) {
            // A width of 250 is 250 / 1280 * 1280 / 720 = 0.3472 of the height. At 1024x768 it is
            // scaled to 266.67 pixels, again 0.3472 of 768. Doubles keep the conversion from
            // adding float rounding of its own.
            return p.horizontal ? static_cast<double>(p.value) * w / h : static_cast<double>(p.value);
        };
        for (size_t i = 0; i < got.size(); ++i) {
            const double expected = heights(reference[i], 1280, 720), actual = heights(got[i], screen[0], screen[1]);
            // Allows about four float roundings relative to the value, 1.2e-7 being roughly the
            // spacing of floats at 1. Values below 0.1 are treated as 0.1, because a small result
            // can carry the rounding of larger terms.
            EXPECT_NEAR(expected, actual, 4 * 1.2e-7 * std::max(std::fabs(expected), 0.1))
                << "line " << i / 6 << ", " << got[i].name << " in shares of the screen's height";
        }
        for (size_t line = 0; line < got.size() / 6; ++line) {
            // Entries 0 to 3 are the rectangle's centre x, centre y, width and height; 4 and 5 are
            // the text's x and y. The edges lie half a size either side of the centre.
            const Placement* p = &got[line * 6];
            const float      left = p[0].value - p[2].value / 2, right = p[0].value + p[2].value / 2;
            const float      top = p[1].value - p[3].value / 2, bottom = p[1].value + p[3].value / 2;
            // Only the point where the text starts is checked, and it must lie strictly inside.
            // For an ordinary line at 1280x720 that is x = 9 / 1280 = 0.007 in a box from 0 to
            // 0.195.
            EXPECT_TRUE(p[4].value > left && p[4].value < right) << "line " << line << ": text x outside its box";
            EXPECT_TRUE(p[5].value > top && p[5].value < bottom) << "line " << line << ": text y outside its box";
        }
    }
}
