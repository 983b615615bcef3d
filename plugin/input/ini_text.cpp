#include "input/ini_text.h"

static bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

Span Trim(Span span)
{
    while (span.count > 0 && IsSpace(span.bytes[0]))
        ++span.bytes, --span.count;
    while (span.count > 0 && IsSpace(span.bytes[span.count - 1]))
        --span.count;
    return span;
}

Span Before(Span span, uint32_t at)
{
    return {span.bytes, at};
}

Span After(Span span, uint32_t at)
{
    return {span.bytes + at + 1, span.count - at - 1};
}

// Where the first of the characters is in the span, or its length.
uint32_t Find(Span span, const char* characters)
{
    for (uint32_t at = 0; at < span.count; ++at)
        for (const char* c = characters; *c != '\0'; ++c)
            if (span.bytes[at] == *c)
                return at;
    return span.count;
}


// Where the line at the start of span ends: its line feed, its carriage return and line feed,
// or a carriage return alone, as old editors end lines; span.count when it does not end.
uint32_t LineEnd(Span span, uint32_t* endLength)
{
    const uint32_t end = Find(span, "\r\n");
    *endLength = end + 1 < span.count && span.bytes[end] == '\r' && span.bytes[end + 1] == '\n' ? 2 : 1;
    return end;
}

bool NextLine(LineCursor* cursor, Span* line)
{
    if (cursor->rest.bytes == nullptr)
        return false;
    uint32_t       endLength = 1;
    const uint32_t end = LineEnd(cursor->rest, &endLength);
    *line = Before(cursor->rest, end);
    cursor->rest = end < cursor->rest.count ? After(cursor->rest, end + endLength - 1) : Span{nullptr, 0};
    ++cursor->number;
    return true;
}


// UTF-16 by its byte-order mark, or by NULs in every other byte of its start, as ASCII text
// saved as UTF-16 has them. A stray NUL elsewhere is a control character of its line.
bool LooksLikeUtf16(const char* bytes, uint32_t size)
{
    const auto byte = [bytes](uint32_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return true;
    const uint32_t start = size < 64 ? size & ~1u : 64;
    bool           oddNul = start > 0, evenNul = start > 0;
    for (uint32_t at = 0; at < start; at += 2)
        evenNul = evenNul && byte(at) == 0, oddNul = oddNul && byte(at + 1) == 0;
    return oddNul || evenNul;
}

uint32_t NarrowFullWidthForms(char* bytes, uint32_t size)
{
    if (LooksLikeUtf16(bytes, size))
        return size;
    const auto byte = [bytes](uint32_t at) { return static_cast<unsigned char>(bytes[at]); };
    uint32_t   to = 0;
    for (uint32_t at = 0; at < size;) {
        // U+FF01 to U+FF5E: EF BC 81 to EF BC BF, and EF BD 80 to EF BD 9E.
        const bool fullWidth = at + 2 < size && byte(at) == 0xEF &&
                               ((byte(at + 1) == 0xBC && byte(at + 2) >= 0x81 && byte(at + 2) <= 0xBF) ||
                                (byte(at + 1) == 0xBD && byte(at + 2) >= 0x80 && byte(at + 2) <= 0x9E));
        // U+3000, the ideographic space, which the same input methods type for a space.
        const bool wideSpace = at + 2 < size && byte(at) == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80;
        if (fullWidth) {
            const uint32_t code = 0xF000u | (byte(at + 1) & 0x3Fu) << 6 | (byte(at + 2) & 0x3Fu);
            bytes[to++] = static_cast<char>(code - 0xFEE0u);
            at += 3;
        } else if (wideSpace) {
            bytes[to++] = ' ';
            at += 3;
        } else {
            bytes[to++] = bytes[at++];
        }
    }
    return to;
}

// The whole lines to read: after a UTF-8 byte-order mark, and in a file cut short up to its
// last line feed, since the start of a line that goes on unread says nothing sure. *cutLine is
// that line's number, or 0.
Span LinesToRead(const char* bytes, uint32_t size, bool cutShort, uint32_t* cutLine)
{
    Span file = {bytes, size};
    if (size >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF')
        file = {bytes + 3, size - 3};
    *cutLine = 0;
    if (!cutShort)
        return file;
    uint32_t lineEnds = 0, end = 0;
    for (Span rest = file; rest.count > 0;) {
        uint32_t       endLength = 1;
        const uint32_t at = LineEnd(rest, &endLength);
        if (at == rest.count)
            break;
        ++lineEnds;
        end += at + endLength;
        rest = {rest.bytes + at + endLength, rest.count - at - endLength};
    }
    *cutLine = lineEnds + 1;
    return end == 0 ? Span{nullptr, 0} : Span{file.bytes, end};
}
