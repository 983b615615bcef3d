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
constexpr const char* OldLogName = "autoheli.old.log"; // the last load's log, or the log before a full one

// Makes the folder and copies the plugin and the ini (when named) into it; false with a
// reason, having made nothing that stays. The reason names the file that could not be read:
// "cannot load PLUGIN: ..." or "cannot read the ini INI: ...".
bool InstallPlugin(const std::string& plugin, const std::string& ini, Installation* installation, std::string* error);
// Whether InstallPlugin could read the ini; false with its reason, in the same words.
bool IniCanBeRead(const std::string& ini, std::string* error);

// A player's save of autoheli.ini while the game runs: the ini's bytes written over the one in
// the folder. Its stamp always changes, as the plugin looks for: should the file system's
// clock not have moved on since the last write (two within one of its ticks), the write time is
// set a second past the last. False with a reason in IniCanBeRead's words, or "cannot save".
bool SaveIni(const std::string& folder, const std::string& ini, std::string* error);
// Deletes the named file in the folder, as a player may; false when there is none.
bool RemoveBeside(const std::string& folder, const std::string& name);

// A file the plugin wrote in the folder; false when it wrote none.
bool ReadInstalledFile(const Installation& installation, const char* name, std::string* bytes);
bool ReadInstalledLog(const Installation& installation, std::string* bytes); // autoheli.log

// The key in force for the role that one of the menu's default keys plays (F10 the menu,
// Numpad 8 up, Numpad 2 down, Numpad 5 select, Numpad 0 and Backspace back) with the installed
// ini, as the plugin's own reader of autoheli.ini finds it; any other key as it is.
uint32_t KeyInForce(const Installation& installation, uint32_t defaultKey);

// Removes the folder and whatever the plugin wrote into it; call after the plugin is unloaded.
void RemoveInstallation(Installation* installation);
