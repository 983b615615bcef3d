#include "menu/draw.h"

#include "host/operations.h"
#include "log/log.h"

// How a line looks: its text, its rectangle, its text size and font.
struct LineLook {
    uint32_t text_col[4];
    uint32_t rect_col[4];
    float    scale;
    uint32_t font;
};

// The screen height for which the layout's pixels are given.
constexpr float LayoutScreenHeight = 720.0f;

// Indexed by active + 2 * title.
// clang-format off
static constexpr LineLook Looks[4] = {
    //  text_col              rect_col               scale  font
    {{255, 255, 255, 255}, {168, 19, 19, 255},   0.35f, 0},  // ordinary
    {{0, 0, 0, 255},       {218, 242, 216, 255}, 0.40f, 0},  // active: the selected line
    {{255, 255, 255, 255}, {0, 0, 0, 255},       0.50f, 1},  // title: the caption
    {{0, 0, 0, 255},       {0, 0, 0, 255},       0.50f, 1},  // active and title: both steps, in order; no menu asks for it
};
// clang-format on

// The six text settings hold for one text only, so they are issued before each of them: by
// one copy per look, called for both texts of a line, whose constants are loaded straight into
// the call's register (two copies inlined make the compiler keep them in others and move them
// over, eight instructions a line; measured with make bench).
template <int LookIndex> [[gnu::noinline]] static void IssueTextSettings()
{
    constexpr const LineLook& look = Looks[LookIndex];
    SetTextFont(look.font);
    SetTextScale(0.0f, look.scale);
    SetTextColour(look.text_col[0], look.text_col[1], look.text_col[2], look.text_col[3]);
    SetTextCentre(0);
    SetTextDropShadow(0, 0, 0, 0, 0);
    SetTextEdge(0, 0, 0, 0, 0);
}

// Every step is a 32-bit float operation in the order written: regrouping, widening to double
// or fusing a multiply-add changes the last bits of what the host receives, which is why the
// build also turns floating-point contraction off.
template <int LookIndex>
static void DrawLine(const char* text, float lineWidth, float lineHeight, float lineTop, float lineLeft, float textLeft)
{
    constexpr const LineLook& look = Looks[LookIndex];

    // Asked on every line, never cached: a resolution change shows on the next line drawn. The
    // log notes it at the caption, the first line of every frame: a change shows there in the
    // next frame at the latest, and the other lines save the comparison (measured with make bench).
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    GetScreenResolution(&screen_w, &screen_h);
    if constexpr (look.font == 1)
        NoteScreenResolution(screen_w, screen_h);
    const float width = static_cast<float>(screen_w);
    const float height = static_cast<float>(screen_h);

    // The pixels of the layout are those of a 720-line screen, scaled with the screen's height,
    // as the host scales text: so the menu keeps its shape and its text stays in its boxes on
    // every screen. With 720 lines s is exactly 1 and every quantity is the unscaled one, bit
    // for bit. The sum of left and text offset is formed first, and scaled as one.
    const float s = height / LayoutScreenHeight;
    const float W = (lineWidth * s) / width;
    const float T = (lineTop * s) / height;
    const float X = ((lineLeft + textLeft) * s) / width;
    const float H = (lineHeight * s) / height;
    const float L = (lineLeft * s) / width;
    const float Y = ((T + 0.00278f) + H) - 0.005f;

    IssueTextSettings<LookIndex>();
    BeginTextDisplay("STRING");
    AddTextString(text);
    EndTextDisplay(X, Y);

    IssueTextSettings<LookIndex>();
    BeginTextLineCount("STRING");
    AddTextString(text);
    const int32_t n = EndTextLineCount(X, Y);

    // The line height is always asked of font 0, also for a caption drawn in font 1.
    const float R = (static_cast<float>(n) * GetTextScaleHeight(look.scale, 0)) + H * 2.0f + 0.005f;
    DrawRectFromCorner(L, T + 0.00278f, W, R, look.rect_col[0], look.rect_col[1], look.rect_col[2], look.rect_col[3]);
}

// Each look has a copy of the drawing of its own, in which its colours, scale and font are
// constants of the code: read from the table, they would be held in registers across twenty
// host calls, which cost a tenth of a menu frame (measured with make bench).
void DrawMenuLine(const char* text, float lineWidth, float lineHeight, float lineTop, float lineLeft, float textLeft,
                  bool active, bool title)
{
    switch ((active ? 1 : 0) + (title ? 2 : 0)) {
    case 0: return DrawLine<0>(text, lineWidth, lineHeight, lineTop, lineLeft, textLeft);
    case 1: return DrawLine<1>(text, lineWidth, lineHeight, lineTop, lineLeft, textLeft);
    case 2: return DrawLine<2>(text, lineWidth, lineHeight, lineTop, lineLeft, textLeft);
    default: return DrawLine<3>(text, lineWidth, lineHeight, lineTop, lineLeft, textLeft);
    }
}

void DrawRectFromCorner(float left, float top, float width, float height, uint32_t red, uint32_t green, uint32_t blue,
                        uint32_t alpha)
{
    DrawScreenRect(left + width * 0.5f, top + height * 0.5f, width, height, red, green, blue, alpha);
}
