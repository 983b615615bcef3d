// What both systems' pictures share; the text and the PNG's bytes are drawn by the libraries
// each has (glyphs.h).
//
// Index:
//   [SECTION] Pixels
//   [SECTION] Frame
//   [SECTION] PNG
#include "sim/pictures/render.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/pictures/glyphs.h"
#include "sim/system/system.h"

std::string DefaultFont()
{
    const std::string beside = SimBesideProgram(FontFileName);
    return beside.empty() ? DefaultFontPath : beside;
}

// [SECTION] Pixels

void BlendPixel(Picture* picture, int x, int y, const uint32_t colour[4], unsigned coverage)
{
    if (x < 0 || y < 0 || x >= picture->width || y >= picture->height)
        return;
    const unsigned alpha = (colour[3] > 255 ? 255 : colour[3]) * coverage / 255;
    uint8_t*       pixel =
        &picture->rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture->width) + static_cast<size_t>(x)) * 3];
    for (int c = 0; c < 3; ++c) {
        const unsigned target = colour[c] > 255 ? 255 : colour[c];
        pixel[c] = static_cast<uint8_t>((target * alpha + pixel[c] * (255 - alpha) + 127) / 255);
    }
}

// The pixels whose centres lie inside [from, to).
static void PixelSpan(double from, double to, int limit, int* first, int* end)
{
    *first = static_cast<int>(std::ceil(from - 0.5));
    *end = static_cast<int>(std::ceil(to - 0.5));
    *first = *first < 0 ? 0 : *first;
    *end = *end > limit ? limit : *end;
}

static void FillRect(Picture* picture, const SimRect& rect)
{
    const double w = picture->width, h = picture->height;
    int          x0, x1, y0, y1;
    PixelSpan((rect.centreX - rect.width * 0.5) * w, (rect.centreX + rect.width * 0.5) * w, picture->width, &x0, &x1);
    PixelSpan((rect.centreY - rect.height * 0.5) * h, (rect.centreY + rect.height * 0.5) * h, picture->height, &y0,
              &y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            BlendPixel(picture, x, y, rect.colour, 255);
}

// A dusk sky where the game picture would be: plain enough that the menu is what one sees.
static void FillBackdrop(Picture* picture)
{
    for (int y = 0; y < picture->height; ++y) {
        const double  t = picture->height > 1 ? static_cast<double>(y) / (picture->height - 1) : 0.0;
        const uint8_t rgb[3] = {static_cast<uint8_t>(58 - 34 * t), static_cast<uint8_t>(78 - 48 * t),
                                static_cast<uint8_t>(108 - 70 * t)};
        for (int x = 0; x < picture->width; ++x)
            for (int c = 0; c < 3; ++c)
                picture
                    ->rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture->width) + static_cast<size_t>(x)) * 3 +
                          static_cast<size_t>(c)] = rgb[c];
    }
}

// [SECTION] Frame

Picture RenderFrame(const SimWorld& world, Font* font)
{
    Picture picture;
    picture.width = world.screenWidth > 0 ? world.screenWidth : 1;
    picture.height = world.screenHeight > 0 ? world.screenHeight : 1;
    picture.rgb.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3, 0);
    FillBackdrop(&picture);
    for (const SimRect& rect : world.rects)
        FillRect(&picture, rect);
    if (font)
        for (const SimText& text : world.texts)
            DrawText(&picture, text, world.textHeightPerScale, font);
    return picture;
}

// [SECTION] PNG

// Written under a temporary name and renamed over the picture, so that an image viewer that
// shows it, and reloads it when it changes, never reads half a file.
bool WritePng(const std::string& path, const Picture& picture, std::string* error)
{
    const std::string part = path + ".part";
    FILE*             file = std::fopen(part.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    errno = 0;
    const bool written = WritePngFile(file, picture);
    if (std::fclose(file) != 0 || !written || !RenameOver(part, path)) {
        *error = "cannot write " + path + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        std::remove(part.c_str());
        return false;
    }
    return true;
}
