// Sessions: each step's reading and writing, in one table, and session files. The words of a
// line and the names of keys are session_words.cpp's.
//
// Index:
//   [SECTION] Steps            one parse and one write function per step, and their table
//   [SECTION] Files
#include "sim/session/session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <sys/stat.h>

#include "sim/basics/utf8.h"
#include "sim/session/session_words.h"
#include "sim/system/system.h"
#include "simhost/simhost.h"

// [SECTION] Steps

// Resolutions beyond this are typing mistakes, not sessions.
constexpr uint32_t MaxScreenSide = 16384;

// What each step reads after its name into its own fields; the first problem stays in p.

static void ParseIni(LineParser& p, Step* step)
{
    step->ini = p.Word("file (the autoheli.ini to put beside the plugin)");
}

// A plain name of a file beside the plugin: no folder, and not the folder itself.
static void ParseRemove(LineParser& p, Step* step)
{
    const std::string name = p.Word("file (the name of a file beside the plugin, such as autoheli.log)");
    if (!p.Failed() && (name.find_first_of("/\\") != std::string::npos || name == "." || name == ".."))
        p.Fail("remove takes the name of a file beside the plugin, not a path: " + Quote(name));
    step->file = name;
}

static void ParseFps(LineParser& p, Step* step)
{
    step->fps = p.ReadWhole(p.Word("frames per second"), "frames per second", MinFps, MaxFps);
}

static void ParseScreen(LineParser& p, Step* step)
{
    const std::string size = p.Word("resolution (WIDTHxHEIGHT)");
    const size_t      x = size.find('x');
    if (p.Failed())
        return;
    if (x == std::string::npos) {
        p.Fail("bad resolution " + Quote(size) + " (WIDTHxHEIGHT, e.g. 1920x1080)");
        return;
    }
    step->width = p.ReadWhole(size.substr(0, x), "the screen width", 1, MaxScreenSide);
    step->height = p.ReadWhole(size.substr(x + 1), "the screen height", 1, MaxScreenSide);
}

static void ParsePlayer(LineParser& p, Step* step)
{
    // A braced list is read left to right, so the words are taken in their order.
    step->position = {p.ReadFloat("the player's x"), p.ReadFloat("the player's y"), p.ReadFloat("the player's z")};
    if (p.More())
        step->heading = p.ReadFloat("the player's heading");
}

static void ParseMarker(LineParser& p, Step* step)
{
    if (p.More() && p.words[p.next] == "off") {
        step->kind = StepKind::MarkerOff;
        ++p.next;
        return;
    }
    step->position.x = p.ReadFloat("the marker's x");
    step->position.y = p.ReadFloat("the marker's y");
    if (p.More())
        step->position.z = p.ReadFloat("the marker's z");
}

static void ParseBlip(LineParser& p, Step* step)
{
    step->position.x = p.ReadFloat("the blip's x");
    step->position.y = p.ReadFloat("the blip's y");
    if (p.More())
        step->position.z = p.ReadFloat("the blip's z");
}

static void ParseOnOff(LineParser& p, Step* step)
{
    step->on = p.OnOff(p.words[0].c_str());
}

static void ParseKey(LineParser& p, Step* step)
{
    step->key = p.Key();
}

static void ParseHold(LineParser& p, Step* step)
{
    step->key = p.Key();
    if (!p.Failed())
        step->duration = p.ReadDuration();
}

// "repeat off", "repeat on" (the defaults) or "repeat 250ms 20": a delay in time, not frames, as
// a keyboard counts it, and repeats a second.
static void ParseRepeat(LineParser& p, Step* step)
{
    if (p.More() && (p.words[p.next] == "off" || p.words[p.next] == "on")) {
        step->on = p.words[p.next++] == "on";
        step->repeatDelayMs = step->on ? DefaultRepeatDelayMs : 0;
        step->repeatRate = step->on ? DefaultRepeatRate : 0;
        return;
    }
    const Duration delay = p.ReadDuration();
    if (!p.Failed() && (delay.inFrames || delay.amount > MaxRepeatDelayMs)) {
        p.Fail("the repeat delay is a time up to 10s, as a keyboard counts it (e.g. repeat 500ms 30)");
        return;
    }
    step->on = true;
    step->repeatDelayMs = delay.amount;
    if (!p.Failed())
        step->repeatRate = p.ReadWhole(p.Word("repeats a second"), "repeats a second", 1, MaxRepeatRate);
}

static void ParseWait(LineParser& p, Step* step)
{
    step->duration = p.ReadDuration();
}

static void ParseSnapshot(LineParser& p, Step* step)
{
    if (!p.More())
        return;
    const std::string name = p.Word("name");
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
            std::string::npos ||
        name[0] == '.')
        p.Fail("bad snapshot name " + Quote(name) + " (letters, digits, - _ and . only)");
    else if (name.size() > MaxSnapshotName)
        p.Fail("a snapshot name must be at most " + std::to_string(MaxSnapshotName) + " characters, not " +
               std::to_string(name.size()));
    step->snapshot = name;
}

static void ParseExpect(LineParser& p, Step* step)
{
    std::string problem;
    if (!ParseExpectation(p.words, p.next, &step->expectation, &problem))
        p.Fail(problem);
    p.next = p.words.size();
}

// And how each writes them back, after its name.

static std::string WriteFloats(std::initializer_list<float> values)
{
    std::string text;
    for (const float value : values)
        text += (text.empty() ? "" : " ") + SimFormatFloat(value);
    return text;
}

static std::string WriteDuration(Duration duration)
{
    if (!duration.inFrames)
        return std::to_string(duration.amount) + "ms";
    return std::to_string(duration.amount) + (duration.amount == 1 ? " frame" : " frames");
}

// clang-format off
static std::string WriteIni(const Step& s)      { return s.ini; }
static std::string WriteRemove(const Step& s)   { return s.file; }
static std::string WriteFps(const Step& s)      { return std::to_string(s.fps); }
static std::string WriteScreen(const Step& s)   { return std::to_string(s.width) + "x" + std::to_string(s.height); }
static std::string WritePlayer(const Step& s)   { return WriteFloats({s.position.x, s.position.y, s.position.z, s.heading}); }
static std::string WriteBlip(const Step& s)     { return WriteFloats({s.position.x, s.position.y, s.position.z}); }
static std::string WriteMarker(const Step& s)   { return s.kind == StepKind::MarkerOff ? "off" : WriteFloats({s.position.x, s.position.y, s.position.z}); }
static std::string WriteOnOff(const Step& s)    { return s.on ? "on" : "off"; }
static std::string WriteKey(const Step& s)      { return KeyName(s.key); }
static std::string WriteHold(const Step& s)     { return KeyName(s.key) + " " + WriteDuration(s.duration); }
static std::string WriteWait(const Step& s)     { return WriteDuration(s.duration); }
static std::string WriteRepeat(const Step& s)   { return s.on ? std::to_string(s.repeatDelayMs) + "ms " + std::to_string(s.repeatRate) : "off"; }
static std::string WriteSnapshot(const Step& s) { return s.snapshot; }
static std::string WriteExpect(const Step& s)   { return ExpectationLine(s.expectation); }

// Every step a session may hold: its name (the line's first word), the kind it makes, and
// how the rest of its line is read and written. The parser may choose another kind, as
// "marker off" does.
struct StepSyntax {
    const char* name;
    StepKind    kind;
    void        (*parse)(LineParser& p, Step* step);
    std::string (*write)(const Step& step);
};
static const StepSyntax StepSyntaxes[] = {
    {"ini",      StepKind::Ini,      ParseIni,      WriteIni},
    {"remove",   StepKind::Remove,   ParseRemove,   WriteRemove},
    {"fps",      StepKind::Fps,      ParseFps,      WriteFps},
    {"screen",   StepKind::Screen,   ParseScreen,   WriteScreen},
    {"player",   StepKind::Player,   ParsePlayer,   WritePlayer},
    {"marker",   StepKind::Marker,   ParseMarker,   WriteMarker},
    {"blip",     StepKind::Blip,     ParseBlip,     WriteBlip},
    {"dead",     StepKind::Dead,     ParseOnOff,    WriteOnOff},
    {"arrested", StepKind::Arrested, ParseOnOff,    WriteOnOff},
    {"press",    StepKind::Press,    ParseKey,      WriteKey},
    {"release",  StepKind::Release,  ParseKey,      WriteKey},
    {"repeat",   StepKind::Repeat,   ParseRepeat,   WriteRepeat},
    {"hold",     StepKind::Hold,     ParseHold,     WriteHold},
    {"wait",     StepKind::Wait,     ParseWait,     WriteWait},
    {"snapshot", StepKind::Snapshot, ParseSnapshot, WriteSnapshot},
    {"expect",   StepKind::Expect,   ParseExpect,   WriteExpect},
};
// clang-format on

static bool ParseStep(LineParser& p, Step* step)
{
    for (const StepSyntax& syntax : StepSyntaxes)
        if (p.words[0] == syntax.name) {
            step->kind = syntax.kind;
            syntax.parse(p, step);
            p.End();
            return !p.Failed();
        }
    std::string names;
    for (const StepSyntax& syntax : StepSyntaxes)
        names += (names.empty() ? "" : ", ") + std::string(syntax.name);
    p.Fail("unknown step " + Quote(p.words[0]) + " (steps: " + names + ")");
    return false;
}

// The plugin reads autoheli.ini as its script starts, in the first frame: the session installs
// one at most, before that frame. An ini step after it is a save while the game runs.
static bool IniInPlace(const Session& session, const Step& step, LineParser& p)
{
    if (step.kind != StepKind::Ini || AfterTheFirstFrame(session, step))
        return true;
    for (const Step& earlier : session.steps)
        if (earlier.kind == StepKind::Ini)
            p.Fail("one ini a session before its first wait or hold: line " + std::to_string(earlier.line) +
                   " names one already (an ini step after a wait is a save while the game runs)");
    return !p.Failed();
}

bool AfterTheFirstFrame(const Session& session, const Step& step)
{
    for (const Step& earlier : session.steps) {
        if (&earlier == &step)
            return false;
        if (earlier.kind == StepKind::Wait || earlier.kind == StepKind::Hold)
            return true;
    }
    // A step not yet in the session, as the parser has it: after all that is.
    return std::any_of(session.steps.begin(), session.steps.end(), [](const Step& earlier) {
        return earlier.kind == StepKind::Wait || earlier.kind == StepKind::Hold;
    });
}

const char* KeyEventWord(KeyEventKind kind)
{
    return kind == KeyEventKind::Press ? "press" : kind == KeyEventKind::Repeat ? "repeat" : "release";
}

std::string StepLine(const Step& step)
{
    const StepKind kind = step.kind == StepKind::MarkerOff ? StepKind::Marker : step.kind;
    for (const StepSyntax& syntax : StepSyntaxes)
        if (syntax.kind == kind) {
            const std::string words = syntax.write(step);
            return words.empty() ? syntax.name : syntax.name + (" " + words);
        }
    return "";
}

Session ParseSession(const std::string& path, const std::string& text, std::vector<std::string>* errors)
{
    Session session;
    session.path = path;
    const std::string where = Printable(path, 200);
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    const std::string  bom = "\xEF\xBB\xBF";
    std::istringstream in(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
    std::string        line;
    size_t             bad = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        LineParser p;
        p.words = SplitWords(line);
        if (p.words.empty())
            continue;
        Step step{};
        step.line = number;
        if (ParseStep(p, &step) && IniInPlace(session, step, p)) {
            step.text = p.words[0];
            for (size_t i = 1; i < p.words.size(); ++i)
                step.text += " " + p.words[i];
            session.steps.push_back(step);
        } else if (++bad <= MaxSessionErrors) {
            errors->push_back(where + ":" + std::to_string(number) + ": " + p.problem);
        }
    }
    if (bad > MaxSessionErrors)
        errors->push_back(where + ": " + std::to_string(bad - MaxSessionErrors) + " more bad lines not shown");
    if (bad == 0 && session.steps.empty())
        errors->push_back(where + ": no steps: the session is empty");
    return session;
}

// [SECTION] Files

std::string IniStepPath(const Session& session, const Step& step)
{
    const size_t slash = session.path.find_last_of(PathSeparators());
    if (step.ini[0] == '/' || slash == std::string::npos)
        return step.ini;
    return session.path.substr(0, slash + 1) + step.ini;
}

std::string SessionIni(const Session& session)
{
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Ini && !AfterTheFirstFrame(session, step))
            return IniStepPath(session, step);
    return "";
}

Session LoadSession(const std::string& path, std::vector<std::string>* errors)
{
    const std::string where = Printable(path, 200);
    struct stat       info;
    if (stat(path.c_str(), &info) != 0) {
        errors->push_back(where + ": cannot read the session: " + std::strerror(errno));
        return Session{path, {}};
    }
    // A folder or a device would otherwise read as an empty session, or never end.
    if (!S_ISREG(info.st_mode)) {
        errors->push_back(where + (S_ISDIR(info.st_mode) ? ": is a folder, not a session file"
                                                         : ": is not a regular file, not a session file"));
        return Session{path, {}};
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        errors->push_back(where + ": cannot read the session: " + std::strerror(errno));
        return Session{path, {}};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseSession(path, text.str(), errors);
}
