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


// UTF-16 by its byte-order mark, or by where the NULs of its start are. Text in UTF-8 or in a
// code page has none; UTF-16 has one in each of its ASCII characters (line ends, "=", ";",
// key names), at the odd bytes in little-endian order and at the even ones in big-endian, and
// now and then one at the other place, in a Chinese character such as U+4E00 (一, 00 4E). So:
// every other byte NUL, or the NULs at one place at least two and four times those at the
// other. A stray NUL elsewhere is a control character of its line.
bool LooksLikeUtf16(const char* bytes, uint32_t size)
{
    const auto byte = [bytes](uint32_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return true;
    constexpr uint32_t StartBytes = 512;
    const uint32_t     start = size < StartBytes ? size & ~1u : StartBytes;
    uint32_t           evenNuls = 0, oddNuls = 0;
    for (uint32_t at = 0; at < start; at += 2)
        evenNuls += byte(at) == 0, oddNuls += byte(at + 1) == 0;
    const uint32_t pairs = start / 2;
    const uint32_t more = evenNuls > oddNuls ? evenNuls : oddNuls, fewer = evenNuls > oddNuls ? oddNuls : evenNuls;
    return (pairs > 0 && more == pairs) || (more >= 2 && more >= 4 * fewer);
}

// The ASCII character a Chinese input method's character at the start of bytes stands for, and
// its length in *length; 0 for none.
static char NarrowCharacter(const unsigned char* bytes, uint32_t available, uint32_t* length)
{
    *length = 3;
    if (available < 3)
        return 0;
    // U+FF01 to U+FF5E: EF BC 81 to EF BC BF, and EF BD 80 to EF BD 9E.
    if (bytes[0] == 0xEF && ((bytes[1] == 0xBC && bytes[2] >= 0x81 && bytes[2] <= 0xBF) ||
                             (bytes[1] == 0xBD && bytes[2] >= 0x80 && bytes[2] <= 0x9E))) {
        const uint32_t code = 0xF000u | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
        return static_cast<char>(code - 0xFEE0u);
    }
    if (bytes[0] != 0xE3 || bytes[1] != 0x80)
        return 0;
    switch (bytes[2]) {
    case 0x80: return ' ';  // U+3000, the ideographic space
    case 0x81: return ',';  // U+3001 、, which lists things in Chinese as the comma does in English
    case 0x90: return '[';  // U+3010 【
    case 0x91: return ']';  // U+3011 】
    default: return 0;
    }
}

uint32_t NarrowLine(Span line, char* to)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.bytes);
    uint32_t    count = 0;
    for (uint32_t at = 0; at < line.count;) {
        uint32_t   length = 0;
        const char ascii = NarrowCharacter(bytes + at, line.count - at, &length);
        if (ascii != 0) {
            to[count++] = ascii;
            at += length;
        } else {
            to[count++] = line.bytes[at++];
        }
    }
    return count;
}

uint32_t BytesToRead(const char* bytes, uint32_t read, uint64_t fileSize, uint32_t limit, bool* cutShort)
{
    uint32_t taken = read < limit ? read : limit;
    if (read > limit && bytes[limit] == '\n')
        ++taken;
    *cutShort = fileSize > taken || read > taken;
    return taken;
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
