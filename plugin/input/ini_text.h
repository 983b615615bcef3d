// autoheli.ini as text: its lines, the spans of bytes within them, and the encodings a player's
// editor may have chosen. What the lines mean is the settings' business (key_settings.h).
#pragma once

#include <cstdint>

// Bytes of the file, not ended by a zero.
struct Span {
    const char* bytes;
    uint32_t    count;
};

Span     Trim(Span span);                          // without the spaces, tabs and CRs around it
Span     Before(Span span, uint32_t at);           // the bytes before at
Span     After(Span span, uint32_t at);            // the bytes after at
uint32_t Find(Span span, const char* characters); // where the first of them is, or span.count
uint32_t LineEnd(Span span, uint32_t* endLength);  // where the span's first line ends, and in how many bytes

// The lines of the text, each without its line end, with their numbers from 1.
struct LineCursor {
    Span     rest;
    uint32_t number = 0;
};
bool NextLine(LineCursor* cursor, Span* line); // false after the last

bool LooksLikeUtf16(const char* bytes, uint32_t size); // refused whole, as no text the settings can read
Span LinesToRead(const char* bytes, uint32_t size, bool cutShort, uint32_t* cutLine); // the whole lines

// Full-width forms of ASCII characters (U+FF01 to U+FF5E: ，＝；＃ＵＰ) and the ideographic
// space (U+3000), as a Chinese input method types them, made their ASCII forms in place,
// before the settings are read; the new size. A file in UTF-16 is left as it is, to be refused whole.
uint32_t NarrowFullWidthForms(char* bytes, uint32_t size);
