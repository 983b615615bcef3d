// The player's settings: autoheli.ini beside the plugin file, read at every script start and
// again within a second of any save while the game runs.
#pragma once

#include <cstdint>

#include "platform.h"

constexpr uint32_t SettingsLookEveryMs = 1000; // how often the file's stamp is asked for

// Reads autoheli.ini and puts in force the menu keys and the language it gives (the defaults
// where it gives none or they cannot be used), before the log starts in that language.
void LoadKeySettings();
// Then logs what the read found: the settings in force, where each came from, every problem.
void LogKeySettings();
// The settings in force alone, which every later file of the log restates.
void LogSettingsInForce();

// Once a second at most, on the script's frame: one query of the file's size and last-write
// time, and, if either differs from when it was read (or the file came or went), the file read
// and logged again as at the start. No other file call, and no host operation. Inline, as every
// frame asks: a count of frames alone, the clock read every eighth frame and the look out of
// line, which keeps a frame as cheap as it was (measured with make bench). A save counts
// within a second and eight frames.
constexpr uint32_t SettingsClockEveryFrames = 8;
extern uint32_t    FramesUntilSettingsClock;
void               LookAtSettingsFileIfDue(); // the clock read, and the look if a second has passed
inline void        WatchSettingsFile()
{
    if (__builtin_expect(--FramesUntilSettingsClock == 0, 0))
        LookAtSettingsFileIfDue();
}
