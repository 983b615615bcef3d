// Text and PNG on Windows: stb_truetype draws the glyphs, stb_image_write writes the file
// (glyphs.h), both built in from their headers. Sized and placed as FreeType's are on Linux;
// the caption font's heavier strokes are the glyph drawn again a little to the right.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#include <stb_truetype.h>

#include "sim/basics/utf8.h"
#include "sim/pictures/glyphs.h"

// [SECTION] Font

struct Font {
    std::string    bytes;
    stbtt_fontinfo face{};
    int            ascent = 0, descent = 0, unitsPerEm = 0;
};

Font* OpenFont(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    Font*         font = new Font;
    font->bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const auto* data = reinterpret_cast<const unsigned char*>(font->bytes.data());
    const int   offset = font->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(data, 0); // a collection's first
    if (offset < 0 || !stbtt_InitFont(&font->face, data, offset)) {
        *error = "cannot open the font " + path;
        delete font;
        return nullptr;
    }
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font->face, &font->ascent, &font->descent, &lineGap);
    font->unitsPerEm = static_cast<int>(std::lround(1.0 / stbtt_ScaleForMappingEmToPixels(&font->face, 1.0f)));
    return font;
}

void CloseFont(Font* font)
{
    delete font;
}

// [SECTION] Text

struct Size {
    float  scale = 0; // pixels a font unit
    double baseline = 0;
    double bold = 0; // pixels
};

// Draws text with its pen starting at pen on the baseline, and returns where the pen ends;
// measures only when picture is null. *inkRight, when asked, is where the ink of the last glyph
// that has any ends.
static double DrawGlyphs(Picture* picture, Font* font, const std::string& text, double pen, const Size& size,
                         const uint32_t colour[4], double* inkRight = nullptr)
{
    for (size_t at = 0; at < text.size();) {
        const Utf8Character character = DecodeUtf8(text, at);
        const int           code = static_cast<int>(character.length ? character.code : 0xFFFD);
        at += character.length ? character.length : 1;
        const int glyph = stbtt_FindGlyphIndex(&font->face, code);
        int       advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&font->face, glyph, &advance, &bearing);
        const float shift = static_cast<float>(pen - std::floor(pen));
        stbtt_GetGlyphBitmapBoxSubpixel(&font->face, glyph, size.scale, size.scale, shift, 0, &x0, &y0, &x1, &y1);
        if (inkRight && x1 > x0)
            *inkRight = std::floor(pen) + x1 + size.bold;
        const int width = x1 - x0, height = y1 - y0;
        if (picture && width > 0 && height > 0) {
            std::string coverage(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
            auto*       cells = reinterpret_cast<unsigned char*>(coverage.data());
            stbtt_MakeGlyphBitmapSubpixel(&font->face, cells, width, height, width, size.scale, size.scale, shift, 0,
                                          glyph);
            const int left = static_cast<int>(std::floor(pen)) + x0,
                      top = static_cast<int>(std::lround(size.baseline)) + y0;
            for (int strike = 0; strike <= static_cast<int>(std::lround(size.bold)); ++strike)
                for (int row = 0; row < height; ++row)
                    for (int column = 0; column < width; ++column)
                        if (const unsigned cell = cells[row * width + column])
                            BlendPixel(picture, left + column + strike, top + row, colour, cell);
        }
        pen += advance * size.scale + size.bold;
    }
    return pen;
}

// The text's size on a screen pictureHeight pixels high: one line of the font, ascent to
// descent, as tall as the line the host reports. False where the text is too small to draw.
static bool SizeText(const SimText& text, float lineHeightPerScale, int pictureHeight, const Font& font, Size* size)
{
    const double lineHeight = text.scale * lineHeightPerScale * pictureHeight;
    if (!(lineHeight > 0.5) || font.ascent - font.descent <= 0)
        return false;
    size->scale = static_cast<float>(lineHeight / (font.ascent - font.descent));
    size->baseline = text.y * pictureHeight + size->scale * font.ascent;
    // Font 1 is the caption font: the same face, heavier.
    size->bold = text.font == 1 ? size->scale * font.unitsPerEm / 20.0 : 0;
    return true;
}

void DrawText(Picture* picture, const SimText& text, float lineHeightPerScale, Font* font)
{
    Size size;
    if (SizeText(text, lineHeightPerScale, picture->height, *font, &size))
        DrawGlyphs(picture, font, text.text, text.x * picture->width, size, text.colour);
}

double TextInkRight(const SimText& text, float lineHeightPerScale, int width, int height, Font* font)
{
    double inkRight = text.x * width;
    Size   size;
    if (SizeText(text, lineHeightPerScale, height, *font, &size))
        DrawGlyphs(nullptr, font, text.text, text.x * width, size, text.colour, &inkRight);
    return inkRight;
}

double DrawLabel(Picture* picture, Font* font, const std::string& text, double x, double baseline, int pixels,
                 const uint32_t colour[4])
{
    Size size;
    size.scale = stbtt_ScaleForMappingEmToPixels(&font->face, static_cast<float>(pixels));
    size.baseline = baseline;
    return DrawGlyphs(picture, font, text, x, size, colour);
}

// [SECTION] PNG

static void Append(void* file, void* bytes, int count)
{
    std::fwrite(bytes, 1, static_cast<size_t>(count), static_cast<FILE*>(file)); // ferror says how it went
}

bool WritePngFile(FILE* file, const Picture& picture)
{
    stbi_write_png_compression_level = 1; // fast over small, as on Linux
    return stbi_write_png_to_func(Append, file, picture.width, picture.height, 3, picture.rgb.data(),
                                  picture.width * 3) != 0 &&
           !std::ferror(file);
}
