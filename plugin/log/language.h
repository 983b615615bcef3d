// The language of the menu and the log, as autoheli.ini's [menu] section chooses it.
#pragma once

#include <cstdint>

enum Language : uint32_t {
    LanguageZh, // the default: the menu as it has always been
    LanguageEn,
    LanguageCount
};

// In force from the settings read at script start, or read again when the menu opens.
extern Language PlayerLanguage;

constexpr const char* LanguageNames[LanguageCount] = {"zh", "en"}; // as autoheli.ini names them
