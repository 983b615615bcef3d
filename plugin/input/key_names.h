// The names a player gives keys in autoheli.ini, and the names the log gives them: one table
// of names and Windows virtual-key codes.
#pragma once

#include <cstdint>

#include "log/language.h"
#include "log/text.h"

constexpr int32_t NoKeyName = -1;

// The code of a key name in any case (F10, numpad5, Num5, Backspace ...), or of a
// virtual-key number of two or more digits, or 0x and hex digits (one digit is the key of
// that digit); NoKeyName for neither. A number outside 1..254 comes back as it is, capped
// at 1000, for the caller to refuse.
int32_t KeyCodeOfName(const char* bytes, uint32_t count);

void AppendKeyName(Text* text, uint32_t code, Language language); // its first name in the table, else its number
