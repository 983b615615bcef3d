// The player's settings: autoheli.ini beside the plugin file, read once at every script start.
#pragma once

// Reads autoheli.ini, sets the menu keys in force from it (the defaults where it gives none or
// cannot be used) and logs the keys in force, where each came from, and every problem.
void LoadKeySettings();
