#include "log/text.h"

#include <cstring>

// The longest piece of a player's own text that a message quotes; longer ones end in "...".
constexpr uint32_t QuoteMaxBytes = 32;

// The length of the UTF-8 character that starts with `lead`, or 0 for a byte that starts none.
static uint32_t Utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

void AppendBytes(Text* text, const char* bytes, uint32_t count)
{
    uint32_t room = TextCapacity - text->length;
    if (count > room) {
        // Cut before the character that does not fit whole.
        count = 0;
        for (uint32_t at = 0; at < room;) {
            const uint32_t length = Utf8Length(static_cast<unsigned char>(bytes[at]));
            if (length == 0 || at + length > room)
                break;
            at += length;
            count = at;
        }
    }
    std::memcpy(text->bytes + text->length, bytes, count);
    text->length += count;
}

void AppendText(Text* text, const char* zeroTerminated)
{
    AppendBytes(text, zeroTerminated, static_cast<uint32_t>(std::strlen(zeroTerminated)));
}

void AppendNumber(Text* text, int64_t number)
{
    char     digits[24];
    uint32_t count = 0;
    // Negated digit by digit, so that the most negative number needs no positive twin.
    const bool negative = number < 0;
    do {
        const int64_t digit = number % 10;
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + (negative ? -digit : digit));
        number /= 10;
    } while (number != 0);
    if (negative)
        digits[sizeof digits - 1 - count++] = '-';
    AppendBytes(text, digits + sizeof digits - count, count);
}

void AppendDecimal(Text* text, float value)
{
    if (value != value) {
        AppendText(text, "nan");
        return;
    }
    const double magnitude = value < 0 ? -static_cast<double>(value) : static_cast<double>(value);
    if (magnitude > 1e15) {
        // Beyond any world the host has; still told, roughly, instead of overflowing.
        AppendText(text, value < 0 ? "-" : "");
        AppendText(text, magnitude > 3.5e38 ? "inf" : "more than 1e15");
        return;
    }
    const int64_t tenths = static_cast<int64_t>(magnitude * 10.0 + 0.5);
    if (value < 0 && tenths != 0)
        AppendText(text, "-");
    AppendNumber(text, tenths / 10);
    AppendText(text, ".");
    AppendNumber(text, tenths % 10);
}

void AppendSeconds(Text* text, uint32_t ms)
{
    const uint32_t hundredths = ms / 10;
    AppendNumber(text, hundredths / 100);
    AppendText(text, hundredths % 100 < 10 ? ".0" : ".");
    AppendNumber(text, hundredths % 100);
}

// The length of the well-formed UTF-8 character at the start of bytes, or 0: no overlong form,
// no surrogate, nothing above U+10FFFF, as the lead byte's second byte must say.
static uint32_t WholeUtf8(const unsigned char* bytes, uint32_t available)
{
    const uint32_t length = Utf8Length(bytes[0]);
    if (length == 0 || length > available)
        return 0;
    for (uint32_t i = 1; i < length; ++i)
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    const unsigned char lead = bytes[0], second = length > 1 ? bytes[1] : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// Only whole UTF-8 characters and printable ASCII are copied, a bad byte as "?": the quote
// comes from a file the player wrote, maybe in another encoding, and the log must stay valid
// UTF-8.
void AppendQuoted(Text* text, const char* bytes, uint32_t count, const char* open, const char* close)
{
    AppendText(text, open);
    uint32_t at = 0;
    while (at < count && at < QuoteMaxBytes) {
        const auto*    character = reinterpret_cast<const unsigned char*>(bytes + at);
        const uint32_t length = WholeUtf8(character, count - at);
        if (length == 0 || (length == 1 && (character[0] < 0x20 || character[0] == 0x7F))) {
            AppendText(text, "?");
            ++at;
            continue;
        }
        AppendBytes(text, bytes + at, length);
        at += length;
    }
    if (at < count)
        AppendText(text, "...");
    AppendText(text, close);
}

bool WholeUtf8Text(const char* bytes, uint32_t count)
{
    for (uint32_t at = 0; at < count;) {
        const uint32_t length = WholeUtf8(reinterpret_cast<const unsigned char*>(bytes + at), count - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

bool SameLetters(const char* bytes, uint32_t count, const char* name)
{
    uint32_t i = 0;
    for (; i < count && name[i] != '\0'; ++i) {
        char c = bytes[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        char n = name[i];
        if (n >= 'a' && n <= 'z')
            n = static_cast<char>(n - 'a' + 'A');
        if (c != n)
            return false;
    }
    return i == count && name[i] == '\0';
}
