// Pictures of the screen: what the plugin drew in one frame, at the reported resolution.
//
// Rectangles are drawn first and texts over them, each list in the order it was issued, as
// the game composes its frame (the plugin issues a line's text before its rectangle). A
// text's pixel size follows the line height the host reports for its scale, so that text
// sits inside its rectangle as it would in the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/simhost.h"

constexpr const char* DefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* FontFileName = "wqy-microhei.ttc";
// The font beside the program, as autoheli-sim.exe carries it, else the system's (DefaultFontPath).
std::string DefaultFont();

struct Picture {
    int                  width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel
};

struct Font; // a FreeType face, opened once

Font* OpenFont(const std::string& path, std::string* error); // null with a reason
void  CloseFont(Font* font);

// The frame the world holds (its texts and rectangles) on a plain backdrop.
Picture RenderFrame(const SimWorld& world, Font* font);
bool    WritePng(const std::string& path, const Picture& picture, std::string* error);

// Where the ink of the text ends, in pixels from the left of a screen of that size, as
// RenderFrame draws it: the test that a label stays inside its box.
double TextInkRight(const SimText& text, float lineHeightPerScale, int width, int height, Font* font);

// For other pictures: a pixel blended over what is there (coverage 0 to 255, outside ignored),
// and a line of text in the font at a height in pixels, its pen starting at x on the baseline;
// gives where the pen ends, and with a null picture only measures.
void   BlendPixel(Picture* picture, int x, int y, const uint32_t colour[4], unsigned coverage);
double DrawLabel(Picture* picture, Font* font, const std::string& text, double x, double baseline, int pixels,
                 const uint32_t colour[4]);
