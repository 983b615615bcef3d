// Text and PNG on Linux: FreeType draws the glyphs, libpng writes the file (glyphs.h).
#include <cmath>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "sim/basics/utf8.h"
#include "sim/pictures/glyphs.h"

// [SECTION] Font

struct Font {
    FT_Library library = nullptr;
    FT_Face    face = nullptr;
};

Font* OpenFont(const std::string& path, std::string* error)
{
    Font* font = new Font;
    if (FT_Init_FreeType(&font->library) != 0) {
        *error = "cannot start FreeType";
        delete font;
        return nullptr;
    }
    if (FT_New_Face(font->library, path.c_str(), 0, &font->face) != 0) {
        *error = "cannot open the font " + path;
        CloseFont(font);
        return nullptr;
    }
    return font;
}

void CloseFont(Font* font)
{
    if (!font)
        return;
    if (font->face)
        FT_Done_Face(font->face);
    FT_Done_FreeType(font->library);
    delete font;
}

// [SECTION] Text

// Draws text with its pen starting at pen on the baseline, in the face's current size, and
// returns where the pen ends; measures only when picture is null. *inkRight, when asked, is
// where the ink of the last glyph that has any ends: spaces after it take room but show nothing.
static double DrawGlyphs(Picture* picture, FT_Face face, const std::string& text, double pen, double baseline,
                         FT_Pos bold, const uint32_t colour[4], double* inkRight = nullptr)
{
    for (size_t at = 0; at < text.size();) {
        // A broken byte shows as U+FFFD, one byte at a time.
        const Utf8Character character = DecodeUtf8(text, at);
        const uint32_t      code = character.length ? character.code : 0xFFFD;
        at += character.length ? character.length : 1;
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&slot->outline, bold);
        if (inkRight && slot->metrics.width > 0)
            *inkRight = pen + static_cast<double>(slot->metrics.horiBearingX + slot->metrics.width + bold) / 64.0;
        if (picture && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int        left = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
        const int        top = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
        for (unsigned row = 0; picture && row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const unsigned coverage = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
                if (coverage)
                    BlendPixel(picture, left + static_cast<int>(column), top + static_cast<int>(row), colour, coverage);
            }
        pen += (slot->advance.x + bold) / 64.0;
    }
    return pen;
}

// Sets the face to the text's size on a screen pictureHeight pixels high; its baseline and
// its emboldening. False where the text is too small to draw.
static bool SizeText(const SimText& text, float lineHeightPerScale, int pictureHeight, FT_Face face, double* baseline,
                     FT_Pos* bold)
{
    const double lineHeight = text.scale * lineHeightPerScale * pictureHeight; // pixels
    if (!(lineHeight > 0.5) || face->ascender - face->descender <= 0)
        return false;
    // One line of the font, ascent to descent, is as tall as the line the host reports.
    const double em = lineHeight * face->units_per_EM / (face->ascender - face->descender);
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
        return false;
    *baseline = text.y * pictureHeight + em * face->ascender / face->units_per_EM;
    // Font 1 is the caption font: the same face, heavier.
    *bold = text.font == 1 ? static_cast<FT_Pos>(em * 64 / 20) : 0;
    return true;
}

void DrawText(Picture* picture, const SimText& text, float lineHeightPerScale, Font* font)
{
    double baseline = 0;
    FT_Pos bold = 0;
    if (SizeText(text, lineHeightPerScale, picture->height, font->face, &baseline, &bold))
        DrawGlyphs(picture, font->face, text.text, text.x * picture->width, baseline, bold, text.colour);
}

double TextInkRight(const SimText& text, float lineHeightPerScale, int width, int height, Font* font)
{
    double baseline = 0, inkRight = text.x * width;
    FT_Pos bold = 0;
    if (SizeText(text, lineHeightPerScale, height, font->face, &baseline, &bold))
        DrawGlyphs(nullptr, font->face, text.text, text.x * width, baseline, bold, text.colour, &inkRight);
    return inkRight;
}

double DrawLabel(Picture* picture, Font* font, const std::string& text, double x, double baseline, int pixels,
                 const uint32_t colour[4])
{
    if (FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixels)) != 0)
        return x;
    return DrawGlyphs(picture, font->face, text, x, baseline, 0, colour);
}

// [SECTION] PNG

// libpng reports errors by longjmp: nothing with a destructor may live in this function.
bool WritePngFile(FILE* file, const Picture& picture)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop   info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast over small: libpng's default tries every row filter at zlib's level 6, which took
    // more than half of a demo run; watch waits for the pictures on every save.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, &picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
