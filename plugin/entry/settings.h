// The player's settings: autoheli.ini beside the plugin file, read at every script start and
// again when it changed before the menu opens.
#pragma once

// Reads autoheli.ini and puts in force the menu keys and the language it gives (the defaults
// where it gives none or they cannot be used), before the log starts in that language.
void LoadKeySettings();
// Then logs what the read found: the settings in force, where each came from, every problem.
void LogKeySettings();

// When the menu switch opens the main menu: one query of the file's size and last-write time,
// and, if either differs from when it was read (or the file came or went), the file read and
// logged again as at the start. No other file call.
void ReloadKeySettingsIfChanged();
