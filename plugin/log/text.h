// One line of text built in a fixed buffer, for the log and its messages: no allocation and no
// C runtime (the Microsoft-ABI DLL has none), so numbers are formatted here too. A line that
// would outgrow the buffer is cut at its end, never inside a UTF-8 character.
#pragma once

#include <cstdint>

constexpr uint32_t TextCapacity = 1024; // bytes of one line, without its line end

struct Text {
    char     bytes[TextCapacity];
    uint32_t length;
};

void AppendText(Text* text, const char* zeroTerminated);
void AppendBytes(Text* text, const char* bytes, uint32_t count);
void AppendNumber(Text* text, int64_t number);
void AppendDecimal(Text* text, float value);                      // one decimal, rounded: "-5705.5", "81.0"
void AppendSeconds(Text* text, uint32_t ms);                      // "12.35", hundredths cut off
// "...", at most 32 bytes of it, between the marks given
void AppendQuoted(Text* text, const char* bytes, uint32_t count, const char* open, const char* close);

bool WholeUtf8Text(const char* bytes, uint32_t count); // every byte part of a well-formed UTF-8 character

bool SameLetters(const char* bytes, uint32_t count, const char* name); // ASCII letters in any case
