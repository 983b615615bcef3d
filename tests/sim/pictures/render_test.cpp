// Pictures read back pixel by pixel: the caption's and the selected line's rectangles in
// their colours at their places, text inside them, at two resolutions.
#include <algorithm>
#include <sys/stat.h>

#include "sim/pictures/worldview.h"
#include "sim/system/system.h"
#include "tests/sim/sim_test_support.h"

struct Colour {
    int r, g, b;
};
const Colour CaptionRect = {0, 0, 0};
const Colour SelectedRect = {218, 242, 216};
const Colour OrdinaryRect = {168, 19, 19};

static testing::AssertionResult IsColour(const Pixels& pixels, int x, int y, Colour want)
{
    const uint8_t* p = pixels.At(x, y);
    if (p[0] == want.r && p[1] == want.g && p[2] == want.b)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << want.r << "," << want.g << ","
                                       << want.b << ", got " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

// The bounding rows of the pixels in [x0, x1) x [y0, y1) that pass the test; count 0 if none.
struct Found {
    int count = 0, top = 1 << 30, bottom = -1;
};
template <typename Test> static Found FindPixels(const Pixels& pixels, int x0, int x1, int y0, int y1, Test test)
{
    Found found;
    for (int y = std::max(y0, 0); y < std::min(y1, pixels.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, pixels.width); ++x)
            if (test(pixels.At(x, y))) {
                ++found.count;
                found.top = std::min(found.top, y);
                found.bottom = std::max(found.bottom, y);
            }
    return found;
}

TEST(Render, MenuRectanglesAndTextAtTwoResolutions)
{
    const float perScale = SimWorld().textHeightPerScale;
    for (const int height : {720, 1080}) {
        const int width = height * 16 / 9;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string folder = FreshFolder(std::to_string(height));
        // The helicopter menu with its third line selected.
        const RunResult result = RunText("screen " + std::to_string(width) + "x" + std::to_string(height) +
                                             "\npress F10\nwait 50ms\nrelease F10\nwait 250ms\n"
                                             "hold NUM5 100ms\nwait 250ms\n"
                                             "hold NUM2 100ms\nwait 250ms\nhold NUM2 100ms\nwait 250ms\n"
                                             "snapshot menu\n",
                                         folder);
        ASSERT_EQ(1u, result.pictures.size());
        Pixels pixels;
        ASSERT_TRUE(ReadPng(result.pictures[0], &pixels));
        ASSERT_EQ(width, pixels.width);
        ASSERT_EQ(height, pixels.height);

        // The layout in pixels of a 720-line screen, scaled with the height: tops 0.00278 of the
        // screen below the line's top, heights of one text line (scale x the host's line
        // height) plus two margins plus 0.005.
        const double s = height / 720.0;
        const double nudge = 0.00278 * height, pad = 0.005 * height;
        const double captionTop = 18 * s + nudge;
        const double firstLineTop = 60 * s + nudge; // line 1, drawn over the caption's lower part
        const double selectedTop = (56 + 36 * 2) * s + nudge;
        const double selectedBottom = selectedTop + 0.40 * perScale * height + 22 * s + pad;
        const int    captionRight = static_cast<int>(250 * s), selectedRight = static_cast<int>(251 * s);

        const int ct = static_cast<int>(captionTop) + 2, cb = static_cast<int>(firstLineTop) - 2;
        EXPECT_TRUE(IsColour(pixels, captionRight - 5, ct, CaptionRect));
        EXPECT_TRUE(IsColour(pixels, captionRight - 5, cb, CaptionRect));
        EXPECT_FALSE(IsColour(pixels, selectedRight + 2, ct, CaptionRect)) << "the caption is 250 pixels wide";
        EXPECT_FALSE(IsColour(pixels, captionRight - 5, static_cast<int>(captionTop) - 2, CaptionRect))
            << "above the caption";

        const int st = static_cast<int>(selectedTop) + 2, sb = static_cast<int>(selectedBottom) - 2;
        EXPECT_TRUE(IsColour(pixels, selectedRight - 2, st, SelectedRect));
        EXPECT_TRUE(IsColour(pixels, selectedRight - 2, sb, SelectedRect));
        EXPECT_FALSE(IsColour(pixels, selectedRight + 2, st, SelectedRect)) << "the selected line is 251 pixels wide";
        EXPECT_TRUE(IsColour(pixels, selectedRight - 2, static_cast<int>(selectedTop) - 2, OrdinaryRect))
            << "the line above it";
        EXPECT_TRUE(IsColour(pixels, selectedRight - 2, static_cast<int>(selectedBottom) + 2, OrdinaryRect))
            << "the line below it, drawn before it and so under it";

        // Text: white caption lettering, black lettering on the selected line, inside them.
        const Found white = FindPixels(pixels, 0, captionRight, 0, static_cast<int>(firstLineTop),
                                       [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
        EXPECT_GT(white.count, 150) << "caption text";
        EXPECT_GE(white.top, static_cast<int>(captionTop));
        const Found black = FindPixels(pixels, 0, selectedRight, static_cast<int>(selectedTop) - 20,
                                       static_cast<int>(selectedBottom) + 20,
                                       [](const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; });
        EXPECT_GT(black.count, 150) << "selected line's text";
        EXPECT_GE(black.top, static_cast<int>(selectedTop));
        EXPECT_LE(black.bottom, static_cast<int>(selectedBottom));
    }
}

// Every label of both menus, in either language and with any line selected, ends inside its
// box on every screen the simulator is tried at, as the font draws it.
TEST(Render, EveryLabelInEitherLanguageEndsInsideItsBox)
{
    std::string error;
    Font*       font = OpenFont(DefaultFontPath, &error);
    ASSERT_NE(nullptr, font) << error;
    const std::string folder = FreshFolder("labels");
    MakeOneFolder(folder.c_str());
    WriteFile(folder + "/en.ini", "[menu]\nlanguage = en\n");
    const int screens[][2] = {{1280, 720}, {1920, 1080}, {3840, 2160}, {1024, 768}, {2560, 1080}};
    for (const std::string& ini : {std::string(), "ini " + folder + "/en.ini\n"})
        for (const auto& screen : screens)
            for (int selected = -1; selected < 5; ++selected) { // -1: the main menu
                const int width = screen[0], height = screen[1];
                SCOPED_TRACE((ini.empty() ? "zh " : "en ") + std::to_string(width) + "x" + std::to_string(height) +
                             ", line " + std::to_string(selected));
                std::string session = ini + "screen " + std::to_string(width) + "x" + std::to_string(height) +
                                      "\npress F10\nwait 50ms\nrelease F10\nwait 250ms\n";
                if (selected >= 0)
                    session += "hold NUM5 100ms\nwait 250ms\n";
                for (int down = 0; down < selected; ++down)
                    session += "hold NUM2 100ms\nwait 250ms\n";
                RunText(session, folder + "/out");
                const SimWorld& world = SimWorldState();
                ASSERT_EQ(selected < 0 ? 2u : 6u, world.texts.size());
                ASSERT_EQ(world.texts.size(), world.rects.size());
                for (size_t i = 0; i < world.texts.size(); ++i) {
                    const SimText& text = world.texts[i];
                    const double   boxRight = (world.rects[i].centreX + world.rects[i].width / 2) * width;
                    const double   inkRight = TextInkRight(text, world.textHeightPerScale, width, height, font);
                    EXPECT_GT(inkRight, text.x * width) << text.text << ": no ink";
                    EXPECT_LT(inkRight, boxRight) << text.text << " ends outside its box";
                }
            }
    CloseFont(font);
}

TEST(Render, NothingDrawnIsJustTheBackdrop)
{
    const RunResult result = RunText("screen 640x360\nwait 3 frames\nsnapshot empty\n", FreshFolder("empty"));
    ASSERT_EQ(1u, result.pictures.size());
    Pixels pixels;
    ASSERT_TRUE(ReadPng(result.pictures[0], &pixels));
    EXPECT_EQ(640, pixels.width);
    const Found menu = FindPixels(pixels, 0, 640, 0, 360, [](const uint8_t* p) {
        return (p[0] == 0 && p[1] == 0 && p[2] == 0) || p[0] == 168 || p[0] == 218;
    });
    EXPECT_EQ(0, menu.count);
}

// [SECTION] The world beside the screen

struct Cluster {
    int    count = 0;
    double x = 0, y = 0; // centroid
    int    left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The map's pixels of exactly one colour (blended edges left out), those for which keep holds.
template <typename Keep> static Cluster MapPixels(const Pixels& pixels, const uint32_t colour[4], Keep keep)
{
    Cluster c;
    for (int y = WorldMapTop; y < WorldMapTop + WorldMapSize; ++y)
        for (int x = WorldMapLeft; x < WorldMapLeft + WorldMapSize; ++x) {
            const uint8_t* p = pixels.At(x, y);
            if (p[0] != colour[0] || p[1] != colour[1] || p[2] != colour[2] || !keep(x, y))
                continue;
            ++c.count;
            c.x += x;
            c.y += y;
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.top = std::min(c.top, y);
            c.bottom = std::max(c.bottom, y);
        }
    if (c.count) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

static Cluster MapPixels(const Pixels& pixels, const uint32_t colour[4])
{
    return MapPixels(pixels, colour, [](int, int) { return true; });
}

// The player faces west (heading 90). A police helicopter is sent to the marker 1000 units
// north, the player moves on into a 蛮牛 helicopter 5 units further west, and that one is
// flung 9000 units ahead: the map shows each where it is, in one scale.
TEST(WorldView, EverythingTheActionsDidIsOnTheMapInItsPlace)
{
    const RunResult result = RunText("player 0 0 0 90\nmarker 0 1000 0\npress F10\nrelease F10\nwait 250ms\n"
                                     "hold NUM5 100ms\nwait 250ms\n" // 开
                                     "hold NUM5 100ms\nwait 250ms\n" // the police helicopter
                                     "hold NUM2 100ms\nwait 250ms\nhold NUM5 100ms\nwait 250ms\n" // the 蛮牛
                                     "hold NUM2 100ms\nwait 250ms\nhold NUM2 100ms\nwait 250ms\n"
                                     "hold NUM5 100ms\nwait 250ms\n" // flung
                                     "snapshot after\n",
                                     FreshFolder("world"));
    ASSERT_EQ(1u, result.worldViews.size());
    EXPECT_EQ(result.pictures[0].substr(0, result.pictures[0].size() - 4) + "-world.png", result.worldViews[0]);
    Pixels pixels;
    ASSERT_TRUE(ReadPng(result.worldViews[0], &pixels));
    ASSERT_EQ(WorldViewWidth, pixels.width);
    ASSERT_EQ(WorldViewHeight, pixels.height);

    const Cluster marker = MapPixels(pixels, WorldMarkerColour);
    const Cluster player = MapPixels(pixels, WorldPlayerColour);
    const Cluster all = MapPixels(pixels, WorldHelicopterColour);
    ASSERT_GT(marker.count, 20);
    ASSERT_GT(player.count, 20);
    ASSERT_GT(all.count, 100);
    const double  middle = (all.left + all.right) / 2.0;
    const Cluster police = MapPixels(pixels, WorldHelicopterColour, [&](int x, int) { return x > middle; });
    const Cluster flung = MapPixels(pixels, WorldHelicopterColour, [&](int x, int) { return x < middle; });
    ASSERT_GT(police.count, 50);
    ASSERT_GT(flung.count, 20) << "the flung helicopter shows around the player inside it";

    // North is up, west is left, and one scale for both.
    EXPECT_NEAR(police.x, marker.x, 2);
    EXPECT_LT(marker.y, police.y - 20);
    EXPECT_NEAR(player.y, police.y, 2);
    EXPECT_NEAR(flung.y, police.y, 2);
    EXPECT_LT(flung.x, police.x - 300);
    EXPECT_NEAR((police.x - flung.x) / 9005, (police.y - marker.y) / 1000, 0.1 * (police.y - marker.y) / 1000);
    // The player's heading points west, out of the helicopter the player sits in.
    EXPECT_LT(player.left, flung.left - 10);
    EXPECT_LE(player.right, flung.right);

    // The flight order: an arrow from the police helicopter up to the marker.
    const Cluster order = MapPixels(pixels, WorldOrderColour);
    ASSERT_GT(order.count, 20);
    EXPECT_NEAR(order.x, police.x, 3);
    EXPECT_NEAR(order.top, marker.y, 4);
    EXPECT_GE(order.bottom, police.top - 2);
    // The fling: a dashed line from where the 蛮牛 was, beside the police helicopter, west to
    // where it went.
    const Cluster fling = MapPixels(pixels, WorldFlingColour);
    ASSERT_GT(fling.count, 50);
    EXPECT_NEAR(fling.y, police.y, 2);
    EXPECT_LT(fling.left, flung.x + 16) << "from one dash of where it went";
    EXPECT_GT(fling.right, police.left - 5);
    EXPECT_LT(fling.count, 3 * (fling.right - fling.left)) << "dashed, three pixels wide";
}
