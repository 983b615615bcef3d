// What each system's libraries draw for the pictures (render.h): the text, by FreeType and
// libpng on Linux (glyphs_freetype.cpp), by stb_truetype and stb_image_write on Windows
// (glyphs_stb.cpp), whose glyphs are near FreeType's but not the same pixels. OpenFont,
// CloseFont, TextInkRight and DrawLabel (render.h) are theirs too.
#pragma once

#include <cstdio>

#include "sim/pictures/render.h"

// The text in its colour, at its size on this picture's screen; nothing where it is too small.
void DrawText(Picture* picture, const SimText& text, float lineHeightPerScale, Font* font);
// The picture as a PNG into the open file; false when it cannot be written.
bool WritePngFile(FILE* file, const Picture& picture);
