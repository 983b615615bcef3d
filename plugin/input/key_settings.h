// autoheli.ini: the player's choice of menu keys, in its [keys] section, and of the language,
// in its [menu] section. Pure: the file's bytes in, the settings in force and the messages for
// the log out, the same on every platform; only reading the file belongs to a platform.
//
//   ; a comment line (or # ...); blank lines and case do not matter
//   [keys]
//   menu   = F10                  ; the menu switch, which also goes back
//   up     = NUMPAD8
//   down   = NUMPAD2
//   select = NUMPAD5
//   back   = NUMPAD0, BACKSPACE   ; one or two keys, separated by a comma or spaces
//   [menu]
//   language = en                 ; zh (the default) or en
//
// Lines end in LF, CR LF or CR alone. Each line is read with what a Chinese input method
// types for ASCII made ASCII (NarrowLine); its length is counted as the file holds it.
// A setting that cannot be used stays on its default, and every line that is not used is told
// of with its number. The keys in force are always distinct.
#pragma once

#include <cstdint>

#include "input/ini_text.h"
#include "input/keyboard.h"
#include "log/language.h"
#include "log/text.h"

constexpr uint32_t KeySettingsMaxBytes = 16384; // read of the file at most; the rest is ignored
// A longer setting line is refused; a comment line may be as long as it likes. Bytes, of which a
// Chinese character takes three: a 72-column line of them has room to spare.
constexpr uint32_t KeySettingLineMaxBytes = 200;

enum MenuKeyRole : uint32_t {
    MenuKeyRoleMenu,
    MenuKeyRoleUp,
    MenuKeyRoleDown,
    MenuKeyRoleSelect,
    MenuKeyRoleBack,
    MenuKeyRoleCount
};

struct KeySettings {
    MenuKeys keys;                   // in force: the file's where it gave them, else the defaults
    uint32_t line[MenuKeyRoleCount]; // the line each role's keys come from; 0 for its default
    Language language;               // of the menu and the log: [menu]'s language, else zh
    uint32_t languageLine;           // where it comes from; 0 for the default
};

// One message for the log, in the language the file chose: about the file's line `line` (the
// first is 1), or with 0 about the whole file.
typedef void (*KeySettingsReport)(void* context, uint32_t line, const Text& message);

// The settings in the first `size` bytes of the file; `cutShort` says that the file goes on
// after them. The messages come in the order of the lines; report may be null.
void ReadKeySettings(const char* bytes, uint32_t size, bool cutShort, KeySettings* settings, KeySettingsReport report,
                     void* context);

const char*     MenuKeyRoleName(MenuKeyRole role);                    // as the file names it: "menu", "up" ...
uint32_t        MenuKeyCount(const MenuKeys& keys, MenuKeyRole role); // 1, or 2 for two back keys
const uint32_t* KeysOfRole(const MenuKeys& keys, MenuKeyRole role);   // its one key, or back's two
void AppendKeys(Text* text, const MenuKeys& keys, MenuKeyRole role, Language language); // "NUMPAD0, BACKSPACE"
