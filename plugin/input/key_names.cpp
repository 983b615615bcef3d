#include "input/key_names.h"

#include "log/messages.h"

struct KeyName {
    const char* name;
    uint8_t     code;
};

// The first name of a code is the one the log prints. CLEAR is what Numpad 5 sends while Num
// Lock is off (the other keypad keys then send the arrows, HOME, END, PAGEUP, PAGEDOWN,
// INSERT and DELETE).
// clang-format off
static constexpr KeyName KeyNames[] = {
    {"BACKSPACE", 8},  {"TAB", 9},        {"CLEAR", 12},     {"ENTER", 13},     {"RETURN", 13},
    {"ESCAPE", 27},    {"ESC", 27},       {"SPACE", 32},     {"PAGEUP", 33},    {"PAGEDOWN", 34},
    {"END", 35},       {"HOME", 36},      {"LEFT", 37},      {"UP", 38},        {"RIGHT", 39},
    {"DOWN", 40},      {"INSERT", 45},    {"DELETE", 46},
    {"0", 48}, {"1", 49}, {"2", 50}, {"3", 51}, {"4", 52}, {"5", 53}, {"6", 54}, {"7", 55}, {"8", 56}, {"9", 57},
    {"A", 65}, {"B", 66}, {"C", 67}, {"D", 68}, {"E", 69}, {"F", 70}, {"G", 71}, {"H", 72}, {"I", 73},
    {"J", 74}, {"K", 75}, {"L", 76}, {"M", 77}, {"N", 78}, {"O", 79}, {"P", 80}, {"Q", 81}, {"R", 82},
    {"S", 83}, {"T", 84}, {"U", 85}, {"V", 86}, {"W", 87}, {"X", 88}, {"Y", 89}, {"Z", 90},
    {"NUMPAD0", 96},   {"NUMPAD1", 97},   {"NUMPAD2", 98},   {"NUMPAD3", 99},   {"NUMPAD4", 100},
    {"NUMPAD5", 101},  {"NUMPAD6", 102},  {"NUMPAD7", 103},  {"NUMPAD8", 104},  {"NUMPAD9", 105},
    {"NUM0", 96},      {"NUM1", 97},      {"NUM2", 98},      {"NUM3", 99},      {"NUM4", 100},
    {"NUM5", 101},     {"NUM6", 102},     {"NUM7", 103},     {"NUM8", 104},     {"NUM9", 105},
    {"MULTIPLY", 106}, {"ADD", 107},      {"SUBTRACT", 109}, {"DECIMAL", 110},  {"DIVIDE", 111},
    {"F1", 112},  {"F2", 113},  {"F3", 114},  {"F4", 115},  {"F5", 116},  {"F6", 117},
    {"F7", 118},  {"F8", 119},  {"F9", 120},  {"F10", 121}, {"F11", 122}, {"F12", 123},
    {"F13", 124}, {"F14", 125}, {"F15", 126}, {"F16", 127}, {"F17", 128}, {"F18", 129},
    {"F19", 130}, {"F20", 131}, {"F21", 132}, {"F22", 133}, {"F23", 134}, {"F24", 135},
};
// clang-format on

// The value of a run of digits in the base, capped so that no number overflows; NoKeyName
// when a character is no digit of the base.
static int32_t NumberValue(const char* bytes, uint32_t count, int32_t base)
{
    constexpr int32_t Cap = 1000;
    int32_t           value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        int32_t    digit = base;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= base)
            return NoKeyName;
        value = value * base + digit;
        if (value > Cap)
            value = Cap;
    }
    return value;
}

int32_t KeyCodeOfName(const char* bytes, uint32_t count)
{
    for (const KeyName& key : KeyNames)
        if (SameLetters(bytes, count, key.name))
            return key.code;
    if (count > 2 && bytes[0] == '0' && (bytes[1] == 'x' || bytes[1] == 'X'))
        return NumberValue(bytes + 2, count - 2, 16);
    if (count > 1)
        return NumberValue(bytes, count, 10);
    return NoKeyName;
}

void AppendKeyName(Text* text, uint32_t code, Language language)
{
    for (const KeyName& key : KeyNames)
        if (key.code == code) {
            AppendText(text, key.name);
            return;
        }
    AppendMessage(text, language, MessageKeyNumber, {PieceNumber(code)});
}
