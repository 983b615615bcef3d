/*
 * Decodes UTF-8 strictly, and builds column counts and printable text on that decoder.
 * DisplayWidth and Printable step through a string by the decoded length, or by one byte where it
 * is 0, so broken input still moves them forward. SplitLines looks only for line feed bytes and
 * decodes nothing.
 */
#include "sim/basics/utf8.h"

#include <algorithm>
#include <cstdio>

#include "sim/system/system.h"

Utf8Character DecodeUtf8(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return {};
    // Keeps the lead byte's payload bits: for E2 82 AC the mask is 0x0F, which leaves 2, and the
    // loop makes 0x82, then 0x20AC.
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (byte & 0x3Fu);
    }
    // The least code point each length may carry: anything below is an overlong form, which
    // decoders elsewhere may read differently.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

int DisplayWidth(const std::string& utf8)
{
    int width = 0;
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Character character = DecodeUtf8(utf8, at);
        width += character.length ? CharacterColumns(character.code) : 1;
        at += character.length ? character.length : 1;
    }
    return width;
}

std::string Printable(const std::string& text, size_t maxCharacters)
{
    std::string shown;
    size_t      characters = 0;
    for (size_t at = 0; at < text.size(); ++characters) {
        // Tested while text remains, so a text of exactly maxCharacters gets no ellipsis.
        if (characters == maxCharacters)
            return shown + "…";
        const Utf8Character character = DecodeUtf8(text, at);
        // C1 controls (U+0080 to U+009F) too: some terminals obey them as they do escape sequences.
        if (character.length == 0 || character.code < 0x20 || (character.code >= 0x7F && character.code <= 0x9F)) {
            // One byte is escaped per pass: U+0085, bytes C2 85, becomes \xC2, then 85 is a stray
            // byte and becomes \x85, so it counts as two characters.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
            shown += escaped;
            ++at;
        } else {
            shown.append(text, at, character.length);
            at += character.length;
        }
    }
    return shown;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        // With no line feed left, min turns npos into the size, and the next start lies past the
        // end. A text ending in a line feed gains no empty last line.
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}
