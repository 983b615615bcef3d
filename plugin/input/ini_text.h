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

// Of the bytes read from the start of a file of fileSize bytes, how many the settings take:
// the first `limit`, and the byte after them when it is the line feed that ends their last
// line; *cutShort says whether the file goes on past them.
uint32_t BytesToRead(const char* bytes, uint32_t read, uint64_t fileSize, uint32_t limit, bool* cutShort);

// The line with what a Chinese input method types in place of ASCII made ASCII, as the
// settings read it: full-width forms (U+FF01 to U+FF5E: ，＝；＃ＵＰ［］), the ideographic space
// (U+3000), the lenticular brackets 【】 and the enumeration comma 、. Written to `to`, which
// has room for the line's bytes; the narrowed line's length.
uint32_t NarrowLine(Span line, char* to);
