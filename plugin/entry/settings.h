// The player's settings: autoheli.ini beside the plugin file, read at every script start and
// again when it changed before the menu opens.
#pragma once

// Reads autoheli.ini, sets the menu keys in force from it (the defaults where it gives none or
// cannot be used) and logs the keys in force, where each came from, and every problem.
void LoadKeySettings();

// When the menu switch opens the main menu: one query of the file's size and last-write time,
// and, if either differs from when it was read (or the file came or went), the file read and
// logged again as at the start. No other file call.
void ReloadKeySettingsIfChanged();
