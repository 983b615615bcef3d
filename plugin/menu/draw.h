// One menu line: a text on a filled rectangle, laid out in pixels of the reported screen
// resolution and drawn in the host's screen fractions, for the current frame only.
#pragma once

#include <cstdint>

constexpr uint32_t LabelMinBytes = 18; // helicopter-menu labels are padded to this many bytes

struct LabelBuffer {
    char bytes[LabelMinBytes + 1];
};

void DrawMenuLine(const char* text, float lineWidth, float lineHeight, float lineTop, float lineLeft, float textLeft,
                  bool active, bool title); // text is borrowed for the call
void DrawRectFromCorner(float left, float top, float width, float height, uint32_t red, uint32_t green, uint32_t blue,
                        uint32_t alpha);                     // the host's rectangle is centre-based
const char* PadLabel(const char* text, LabelBuffer* buffer); // text itself if >= 18 bytes, else a padded copy in buffer
