// Pictures read back pixel by pixel: the caption's and the selected line's rectangles in
// their colours at their places, text inside them, at two resolutions.
#include <algorithm>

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

        // The layout in pixels: tops 0.00278 of the screen below the line's top, heights of
        // one text line (scale x the host's line height) plus two margins plus 0.005.
        const double nudge = 0.00278 * height, pad = 0.005 * height;
        const double captionTop = 18 + nudge;
        const double firstLineTop = 60 + nudge; // line 1, drawn over the caption's lower part
        const double selectedTop = 56 + 36 * 2 + nudge;
        const double selectedBottom = selectedTop + 0.40 * perScale * height + 22 + pad;

        const int ct = static_cast<int>(captionTop) + 2, cb = static_cast<int>(firstLineTop) - 2;
        EXPECT_TRUE(IsColour(pixels, 245, ct, CaptionRect));
        EXPECT_TRUE(IsColour(pixels, 245, cb, CaptionRect));
        EXPECT_FALSE(IsColour(pixels, 253, ct, CaptionRect)) << "the caption is 250 pixels wide";
        EXPECT_FALSE(IsColour(pixels, 245, static_cast<int>(captionTop) - 2, CaptionRect)) << "above the caption";

        const int st = static_cast<int>(selectedTop) + 2, sb = static_cast<int>(selectedBottom) - 2;
        EXPECT_TRUE(IsColour(pixels, 249, st, SelectedRect));
        EXPECT_TRUE(IsColour(pixels, 249, sb, SelectedRect));
        EXPECT_FALSE(IsColour(pixels, 253, st, SelectedRect)) << "the selected line is 251 pixels wide";
        EXPECT_TRUE(IsColour(pixels, 249, static_cast<int>(selectedTop) - 2, OrdinaryRect)) << "the line above it";
        EXPECT_TRUE(IsColour(pixels, 249, static_cast<int>(selectedBottom) + 2, OrdinaryRect))
            << "the line below it, drawn before it and so under it";

        // Text: white caption lettering, black lettering on the selected line, inside them.
        const Found white = FindPixels(pixels, 0, 250, 0, static_cast<int>(firstLineTop),
                                       [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
        EXPECT_GT(white.count, 150) << "caption text";
        EXPECT_GE(white.top, static_cast<int>(captionTop));
        const Found black =
            FindPixels(pixels, 0, 251, static_cast<int>(selectedTop) - 20, static_cast<int>(selectedBottom) + 20,
                       [](const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; });
        EXPECT_GT(black.count, 150) << "selected line's text";
        EXPECT_GE(black.top, static_cast<int>(selectedTop));
        EXPECT_LE(black.bottom, static_cast<int>(selectedBottom));
    }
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
