// The terminal side of play: the terminal itself (raw mode, its size, reading what it sends,
// showing a screen), turning what it sends into keys and commands, and a frame of the plugin
// into a screenful of text in ANSI colours. The last two are plain functions of their inputs,
// so that they can be checked without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/system/system.h" // the terminal itself: raw mode, its size, reading it
#include "sim/world/events.h"
#include "simhost/simhost.h"

// [SECTION] The terminal

void ShowScreen(const std::string& text); // a screen ComposeScreen made, over the last

// [SECTION] Input

struct TerminalInput {
    uint32_t key = 0;     // a plugin key (SimKeyF10, ...), or 0
    char     command = 0; // 'm' marker, 'c' clear it, 'd' dead, 'a' arrested, 's' snapshot, 'q' quit, 'i' Ctrl-C, or 0
};

// Decodes the bytes in *pending and removes them; an escape sequence cut off at the end stays
// for the next read. Digits 8/2/5/0 and the arrows and Enter stand in for the keypad, and Tab
// for F10, which some terminals keep for themselves.
std::vector<TerminalInput> DecodeTerminalInput(std::string* pending);

// [SECTION] Screen

struct PlayScreen {
    int                            columns = 80, rows = 24;
    std::vector<std::string>       status; // plain lines above the menu
    const SimWorld*                world = nullptr;
    const std::vector<WorldEvent>* events = nullptr;
    std::string                    held; // why the script holds, or empty
};

// The lines above the menu: the virtual time, the frame and its rate, the screen; where the
// player is, the map marker, and whether dead or arrested. time is the tick count.
std::vector<std::string> StatusLines(const SimWorld& world, const SimEntity& player, uint32_t fps, uint64_t frame,
                                     uint32_t time);

extern const char* const PlayHelp[3]; // the bottom lines: keys, world changes, and when keys count

// The least the screen needs to show the menu, a few events and the help whole.
constexpr int PlayMinColumns = 80, PlayMinRows = 20;

// Exactly screen.rows lines, each ending in "\x1b[K" (clear to the end of the line) and
// separated by "\r\n". On a terminal smaller than the minimum, only a line that says so.
std::string ComposeScreen(const PlayScreen& screen);
