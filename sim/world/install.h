// The plugin as a player installs it: a copy of the module or DLL in a folder of its own, with
// the autoheli.ini the user names beside it, where the plugin reads its keys and writes
// autoheli.log. One temporary folder per run, removed when the run ends: runs side by side
// never read each other's settings or write each other's logs, and the folder the plugin was
// built in stays as it was.
#pragma once

#include <cstdint>
#include <string>

struct Installation {
    std::string given;  // the plugin as the user named it, for messages
    std::string ini;    // the ini copied beside it, as the user named it; empty for none
    std::string folder; // the temporary folder, under $TMPDIR or /tmp; empty when none is made
    std::string plugin; // the copy in it, under the file name it was given, which the host loads
};

constexpr const char* IniName = "autoheli.ini";
constexpr const char* LogName = "autoheli.log";

// Makes the folder and copies the plugin and the ini (when named) into it; false with a
// reason, having made nothing that stays. The reason names the file that could not be read:
// "cannot load PLUGIN: ..." or "cannot read the ini INI: ...".
bool InstallPlugin(const std::string& plugin, const std::string& ini, Installation* installation, std::string* error);
// Whether InstallPlugin could read the ini; false with its reason, in the same words.
bool IniCanBeRead(const std::string& ini, std::string* error);

// autoheli.log as the plugin wrote it in the folder; false when it wrote none.
bool ReadInstalledLog(const Installation& installation, std::string* bytes);

// The key in force for the role that one of the menu's default keys plays (F10 the menu,
// Numpad 8 up, Numpad 2 down, Numpad 5 select, Numpad 0 and Backspace back) with the installed
// ini, as the plugin's own reader of autoheli.ini finds it; any other key as it is.
uint32_t KeyInForce(const Installation& installation, uint32_t defaultKey);

// Removes the folder and whatever the plugin wrote into it; call after the plugin is unloaded.
void RemoveInstallation(Installation* installation);
