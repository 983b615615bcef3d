// Sessions: a plain-text script of what happens around the plugin, one step a line.
//
//   # a comment, to the end of the line
//   fps 60                  frames per second of the virtual clock (default 60)
//   screen 1920x1080        the resolution the host reports
//   player X Y Z [HEADING]  put the player's character there on foot, facing HEADING degrees
//   marker X Y [Z]          set or move the map marker
//   marker off              clear it
//   dead on|off             the player's character is dead, or alive again
//   arrested on|off         the player is being arrested, or free
//   press KEY               a key goes down; KEY is F10, NUM8, NUM2, NUM5, NUM0 or BACKSPACE
//   release KEY             and up
//   hold KEY 100ms          press, wait, release; the time as for wait
//   wait 200ms | wait 1.5s | wait 12 frames
//   snapshot [NAME]         a picture of the last frame drawn, and a view of the world
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StepKind { Fps, Screen, Player, Marker, MarkerOff, Dead, Arrested, Press, Release, Hold, Wait, Snapshot };

struct Step {
    StepKind    kind;
    int         line = 0;      // in the session file, for messages
    float       value[4] = {}; // player: x, y, z, heading; marker: x, y, z
    uint32_t    number = 0;    // fps, screen width, key code; a wait's frames or ms
    uint32_t    number2 = 0;   // screen height; a hold's frames or ms
    bool        on = false;    // dead, arrested; wait and hold: counted in frames rather than ms
    std::string name;          // snapshot name; key name
    std::string text;          // the line as written, without its comment
};

struct Session {
    std::string       path; // as given, for messages
    std::vector<Step> steps;
};

// One range of frame rates for sessions and live play.
constexpr uint32_t MinFps = 1, MaxFps = 1000;
constexpr size_t   MaxSnapshotName = 100; // bytes; with its number and suffix well inside a file name's 255
constexpr size_t   MaxSessionErrors = 20; // more would scroll the first, which matter most, out of sight

// Parses the whole text; every problem found becomes one "path:line: what is wrong" message,
// up to MaxSessionErrors and then one that counts the rest. A session without steps is an
// error too. The session is usable only when errors stays empty.
Session ParseSession(const std::string& path, const std::string& text, std::vector<std::string>* errors);
// Reads and parses a regular file; one that cannot be read is one "path: ..." message.
Session LoadSession(const std::string& path, std::vector<std::string>* errors);

const char* KeyName(uint32_t key);              // "F10", "NUM5", ...; null for a key sessions do not know
uint32_t    KeyCodeOf(const std::string& name); // 0 for an unknown name; any case
