// Index:
//   [SECTION] The terminal
//   [SECTION] Input
//   [SECTION] Text width
//   [SECTION] Screen
#include "sim/outputs/terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "sim/basics/utf8.h"
#include "sim/world/words.h"

// [SECTION] The terminal

void ShowScreen(const std::string& text)
{
    std::fputs(("\x1b[H" + text + "\x1b[J").c_str(), stdout);
    std::fflush(stdout);
}

// [SECTION] Input

const char* const PlayHelp[3] = {
    "Keys: F10 or Tab menu | 8/Up 2/Down | 5/Enter select | 0/Bksp back | q quit",
    "World: m marker 800 ahead, c clear | d dead, a arrested (toggle) | s snapshot",
    "The menu reads keys only when a draw phase ends: quicker presses can go unread.",
};

// clang-format off
struct Sequence {
    const char* bytes;
    uint32_t    key;
};
static const Sequence EscapeSequences[] = {
    {"\x1b[21~", SimKeyF10},
    {"\x1b[A",   SimKeyNumpad8}, {"\x1bOA", SimKeyNumpad8},  // arrows, normal and application mode
    {"\x1b[B",   SimKeyNumpad2}, {"\x1bOB", SimKeyNumpad2},
    {"\x1bOx",   SimKeyNumpad8}, {"\x1bOr", SimKeyNumpad2},  // the keypad in application mode
    {"\x1bOu",   SimKeyNumpad5}, {"\x1bOp", SimKeyNumpad0},
    {"\x1bOM",   SimKeyNumpad5},                             // its Enter
};
// clang-format on

static TerminalInput Key(uint32_t key)
{
    return {key, 0};
}

static TerminalInput Command(char command)
{
    return {0, command};
}

// Length of the escape sequence at the start of text; 0 if it is cut off.
static size_t EscapeLength(const std::string& text)
{
    if (text.size() < 2)
        return 0;
    if (text[1] == 'O')
        return text.size() >= 3 ? 3 : 0;
    if (text[1] != '[')
        return 2; // an Alt-combination: escape and one byte
    for (size_t i = 2; i < text.size(); ++i)
        if (text[i] >= 0x40 && text[i] <= 0x7E)
            return i + 1;
    return 0;
}

std::vector<TerminalInput> DecodeTerminalInput(std::string* pending)
{
    std::vector<TerminalInput> inputs;
    std::string&               text = *pending;
    size_t                     at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\x1b') {
            const size_t length = EscapeLength(text.substr(at));
            if (length == 0)
                break;
            const std::string sequence = text.substr(at, length);
            for (const Sequence& known : EscapeSequences)
                if (sequence == known.bytes)
                    inputs.push_back(Key(known.key));
            at += length;
            continue;
        }
        ++at;
        switch (c) {
        case '8': inputs.push_back(Key(SimKeyNumpad8)); break;
        case '2': inputs.push_back(Key(SimKeyNumpad2)); break;
        case '5':
        case '\r':
        case '\n': inputs.push_back(Key(SimKeyNumpad5)); break;
        case '0': inputs.push_back(Key(SimKeyNumpad0)); break;
        case '\x7f':
        case '\b': inputs.push_back(Key(SimKeyBackspace)); break;
        case 'm':
        case 'c':
        case 'd':
        case 'a':
        case 's':
        case 'q': inputs.push_back(Command(c)); break;
        case '\t': inputs.push_back(Key(SimKeyF10)); break;
        case '\x03': inputs.push_back(Command('i')); break; // Ctrl-C: the terminal is raw, so no signal comes
        default: break;
        }
    }
    text.erase(0, at);
    return inputs;
}

// [SECTION] Text width

// The longest start of text that fits in width columns.
static std::string FitWidth(const std::string& text, int width, int* used)
{
    std::string fitted;
    int         columns = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t      length = std::max<size_t>(DecodeUtf8(text, at).length, 1);
        const std::string character = text.substr(at, length);
        const int         w = DisplayWidth(character);
        if (columns + w > width)
            break;
        fitted += character;
        columns += w;
        at += length;
    }
    *used = columns;
    return fitted;
}

// [SECTION] Screen

std::vector<std::string> StatusLines(const SimWorld& world, const SimEntity& player, uint32_t fps, uint64_t frame,
                                     uint32_t time)
{
    const SimBlip* marker = MapMarker(world);
    return {
        "\x1b[1mautoheli-sim play\x1b[0m  " + Seconds(time, 1) + ", frame " + std::to_string(frame) + " at " +
            std::to_string(fps) + " fps, screen " + std::to_string(world.screenWidth) + "x" +
            std::to_string(world.screenHeight),
        "player " + Position(player.position) + " " + Aboard(player) + " | marker " +
            (marker ? Position(marker->position) : "none") + " | dead " + (world.dead ? "yes" : "no") + " | arrested " +
            (world.arrested ? "yes" : "no"),
    };
}

// More than a screen's width: texts are cut to the terminal after they are made printable.
constexpr size_t MaxShownCharacters = 1000;

// A pixel column of the game's screen is this many terminal columns' worth: a 250-pixel menu
// line becomes 31 columns, wide enough for the longest label.
constexpr double PixelsPerColumn = 8.0;

static std::string Colour(const uint32_t rgb[4], bool background)
{
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38, std::min(rgb[0], 255u),
                  std::min(rgb[1], 255u), std::min(rgb[2], 255u));
    return text;
}

// The rectangle a text sits on: the last one issued that holds the text's start.
static const SimRect* RectUnder(const SimWorld& world, const SimText& text)
{
    const float x = text.x + 0.001f, y = text.y + text.scale * world.textHeightPerScale * 0.5f;
    for (size_t i = world.rects.size(); i-- > 0;) {
        const SimRect& rect = world.rects[i];
        if (std::fabs(x - rect.centreX) <= rect.width * 0.5f && std::fabs(y - rect.centreY) <= rect.height * 0.5f)
            return &rect;
    }
    return nullptr;
}

static std::vector<std::string> MenuRows(const SimWorld& world, int columns)
{
    std::vector<const SimText*> texts;
    for (const SimText& text : world.texts)
        texts.push_back(&text);
    std::stable_sort(texts.begin(), texts.end(), [](const SimText* a, const SimText* b) { return a->y < b->y; });
    std::vector<std::string> rows;
    for (const SimText* text : texts) {
        const SimRect* rect = RectUnder(world, *text);
        const uint32_t none[4] = {0, 0, 0, 0};
        const double   pixels = rect ? rect->width * world.screenWidth : 0.0;
        const double   indent = rect ? (text->x - (rect->centreX - rect->width * 0.5f)) * world.screenWidth : 0.0;
        const int      lead = std::max(1, static_cast<int>(std::lround(indent / PixelsPerColumn)));
        int            used = 0;
        // The plugin's text, shown and never obeyed: an escape byte in it is no command to the terminal.
        const std::string label = FitWidth(Printable(text->text, MaxShownCharacters), columns - lead - 2, &used);
        const int         width = std::max(static_cast<int>(std::lround(pixels / PixelsPerColumn)), lead + used + 1);
        // The selected line is marked in the margin too, for terminals without colour.
        std::string row = (IsSelectedLook(*text) ? ">" : " ") + Colour(rect ? rect->colour : none, true) +
                          Colour(text->colour, false);
        if (text->font == 1)
            row += "\x1b[1m";
        row += std::string(static_cast<size_t>(lead), ' ') + label +
               std::string(static_cast<size_t>(std::max(0, std::min(width, columns - 2) - lead - used)), ' ');
        rows.push_back(row + "\x1b[0m");
    }
    return rows;
}

// Breaks text into lines of at most width columns, at spaces where it can.
static std::vector<std::string> Wrap(const std::string& text, int width, const std::string& indent)
{
    std::vector<std::string> lines;
    std::string              rest = text;
    bool                     first = true;
    while (!rest.empty()) {
        const int   room = std::max(8, width - (first ? 0 : static_cast<int>(indent.size())));
        int         used = 0;
        std::string line = FitWidth(rest, room, &used);
        if (line.size() < rest.size()) {
            const size_t space = line.find_last_of(' ');
            if (space != std::string::npos && space > line.size() / 2)
                line.resize(space + 1);
        }
        rest.erase(0, line.size());
        lines.push_back((first ? "" : indent) + line);
        first = false;
    }
    return lines;
}

// The width of the too-small terminal's message: short lines, as one reads them.
constexpr int TooSmallColumns = 70;

static std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i] + "\x1b[K";
    return text;
}

std::string ComposeScreen(const PlayScreen& screen)
{
    std::vector<std::string> lines;
    if (screen.columns < PlayMinColumns || screen.rows < PlayMinRows) {
        // Wrapped, to be read whole in any terminal that is still too small.
        lines = Wrap("The terminal is " + std::to_string(screen.columns) + "x" + std::to_string(screen.rows) +
                         "; play needs at least " + std::to_string(PlayMinColumns) + "x" + std::to_string(PlayMinRows) +
                         ". Enlarge it, or press q to quit.",
                     std::min(std::max(screen.columns - 1, 1), TooSmallColumns), "");
        lines.resize(static_cast<size_t>(std::max(screen.rows, 1)));
        return JoinLines(lines);
    }
    for (const std::string& status : screen.status) {
        int used = 0;
        lines.push_back(FitWidth(status, screen.columns - 1, &used));
    }
    lines.push_back("");
    std::vector<std::string> menu = screen.world ? MenuRows(*screen.world, screen.columns) : std::vector<std::string>();
    if (!screen.held.empty())
        lines.push_back(" \x1b[2m(" + screen.held + ")\x1b[0m");
    else if (menu.empty())
        lines.push_back(" \x1b[2m(nothing drawn: F10 or Tab opens the menu)\x1b[0m");
    lines.insert(lines.end(), menu.begin(), menu.end());
    lines.push_back("");
    lines.push_back("\x1b[1mWorld events\x1b[0m");

    const int                helpLines = static_cast<int>(std::size(PlayHelp));
    const int                room = screen.rows - static_cast<int>(lines.size()) - helpLines;
    std::vector<std::string> pane;
    if (screen.events)
        for (const WorldEvent& event : *screen.events)
            for (const std::string& line : Wrap(Seconds(event.time) + "  " + Printable(event.text, MaxShownCharacters),
                                                screen.columns - 1, "          "))
                pane.push_back(line);
    if (room > 0 && static_cast<int>(pane.size()) > room)
        pane.erase(pane.begin(), pane.end() - room);
    if (room > 0)
        lines.insert(lines.end(), pane.begin(), pane.end());
    lines.resize(static_cast<size_t>(screen.rows - helpLines));
    for (const char* help : PlayHelp)
        lines.push_back(std::string("\x1b[7m") + help + "\x1b[0m");
    return JoinLines(lines);
}
