// autoheli.log beside the plugin file: what the plugin found at script start, then one line
// per action, in words a player understands. A new log at each load of the plugin, the last
// load's kept as autoheli.old.log; kept open for appending; at 64 KB it becomes
// autoheli.old.log and a new one starts. Every file begins as the first does, with the
// version, the plugin's path and the time the plugin started, so that the first lines a player
// sends always say them, and a file deleted while the game runs is made again at the next line.
// Written on the script fiber only; where the folder cannot be written there is no log, and
// the plugin works on as before.
#pragma once

#include "log/messages.h"
#include "log/text.h"

constexpr uint32_t LogMaxBytes = 64 * 1024;

// At script start, after FindPluginFolder: the load's first start keeps the last load's log as
// autoheli.old.log and makes a new one; a restart by the hook library appends a line that says
// so. restate writes the lines every later file of this load begins with after its first ones:
// the settings in force.
void StartLog(void (*restate)());

void WriteLogLine(const Text& line);              // one line, unless there is no log
void BeginActionLine(Text* line, const char* action); // "[12.35 s] action: ", since the script started

// The script holds while the player's character is dead (dead) or being arrested, and goes on.
void LogHold(bool dead);
void LogHoldEnded();

// The screen's size as the menu reads it to draw a line: logged the first time and whenever it
// differs from the last one logged, for a report that needs it. No host operation of its own.
// Inline, as the menu asks on every line it draws: the comparison alone, the logging out of line.
extern int32_t LoggedScreenWidth, LoggedScreenHeight; // 0 before the first
void           LogScreenResolution(int32_t width, int32_t height);
inline void    NoteScreenResolution(int32_t width, int32_t height)
{
    if (__builtin_expect(width != LoggedScreenWidth || height != LoggedScreenHeight, 0))
        LogScreenResolution(width, height);
}
