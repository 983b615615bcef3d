// UTF-8 text, read in one way everywhere: the one decoder, the columns a terminal gives text,
// and text from outside made safe to print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The well-formed character at text[at]: its code point and its length in bytes. Length 0
// when the byte there starts none: a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF, or a character cut off by the end of the text. Whoever reads on
// takes such a byte alone.
struct Utf8Character {
    uint32_t code = 0;
    size_t   length = 0;
};
Utf8Character DecodeUtf8(const std::string& text, size_t at);

// Terminal columns, as the C library's wcwidth counts them in a UTF-8 locale: CJK characters
// take two, combining marks none; a control character, one wcwidth does not know, or a byte of
// broken UTF-8 takes one, as most terminals show something there.
int DisplayWidth(const std::string& utf8);

// Text from outside (a session line, a path, a plugin's text) made safe to print: control
// bytes and broken UTF-8 as \xNN, and at most maxCharacters characters, then "…".
std::string Printable(const std::string& text, size_t maxCharacters = 40);

// The text's lines, each without its line feed; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);
