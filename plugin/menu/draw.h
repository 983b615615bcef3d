// One menu line: a text on a filled rectangle, laid out in pixels of a 720-line screen, scaled
// to the reported screen's height and drawn in the host's screen fractions, for the current
// frame only.
#pragma once

#include <cstdint>

constexpr uint32_t LabelMinBytes = 18; // helicopter-menu labels are padded to this many bytes
constexpr uint32_t LabelCapacity = 32; // bytes with the terminating zero; a longer label does not compile

struct Label {
    char bytes[LabelCapacity];
};

// The text followed by spaces up to 18 bytes in all; a text of 18 bytes or more comes back
// unchanged. Evaluated as the plugin compiles: a menu's labels are constants, so no frame
// measures or copies them, and the host receives the very bytes padding on every draw gives.
consteval Label PadLabel(const char* text)
{
    Label    label{};
    uint32_t length = 0;
    for (; text[length] != '\0'; ++length)
        label.bytes[length] = text[length];
    for (; length < LabelMinBytes; ++length)
        label.bytes[length] = ' ';
    return label;
}

void DrawMenuLine(const char* text, float lineWidth, float lineHeight, float lineTop, float lineLeft, float textLeft,
                  bool active, bool title); // text is borrowed for the call
void DrawRectFromCorner(float left, float top, float width, float height, uint32_t red, uint32_t green, uint32_t blue,
                        uint32_t alpha); // the host's rectangle is centre-based
