// Index:
//   [SECTION] Keys
//   [SECTION] Words and numbers
//   [SECTION] Steps            one parse and one write function per step, and their table
//   [SECTION] Files
#include "sim/session/session.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <sys/stat.h>

#include "input/key_names.h"
#include "sim/basics/utf8.h"
#include "simhost/simhost.h"

// [SECTION] Keys

// The names sessions gave the menu's keys before autoheli.ini named keys, kept for writing:
// recordings name them so, and other keys as the plugin's own table names them.
// clang-format off
struct KeyNameEntry {
    const char* name;
    uint32_t    code;
};
static const KeyNameEntry SessionKeys[] = {
    {"F10",       SimKeyF10},
    {"NUM8",      SimKeyNumpad8},
    {"NUM2",      SimKeyNumpad2},
    {"NUM5",      SimKeyNumpad5},
    {"NUM0",      SimKeyNumpad0},
    {"BACKSPACE", SimKeyBackspace},
};
// clang-format on

constexpr uint32_t LowestKey = 1, HighestKey = 254; // the codes a key event can carry

// Resolutions beyond this are typing mistakes, not sessions.
constexpr uint32_t MaxScreenSide = 16384;

std::string KeyName(uint32_t key)
{
    if (key < LowestKey || key > HighestKey)
        return "";
    for (const KeyNameEntry& entry : SessionKeys)
        if (entry.code == key)
            return entry.name;
    Text name;
    name.length = 0;
    AppendKeyName(&name, key, LanguageEn);
    const std::string text(name.bytes, name.length);
    // A key without a name is written as its number, in the two digits or more that tell a
    // number from a digit key.
    if (text.find(' ') != std::string::npos)
        return (key < 10 ? "0" : "") + std::to_string(key);
    return text;
}

uint32_t KeyCodeOf(const std::string& name)
{
    const int32_t code = KeyCodeOfName(name.data(), static_cast<uint32_t>(name.size()));
    return code >= static_cast<int32_t>(LowestKey) && code <= static_cast<int32_t>(HighestKey)
               ? static_cast<uint32_t>(code)
               : 0;
}

// [SECTION] Words and numbers

static std::string Quote(const std::string& word)
{
    return "\"" + Printable(word) + "\"";
}

// One line being parsed: its words, and the first problem found in it.
struct LineParser {
    std::vector<std::string> words;
    size_t                   next = 1; // words[0] is the step
    std::string              problem;

    bool Failed() const { return !problem.empty(); }
    void Fail(const std::string& what)
    {
        if (problem.empty())
            problem = what;
    }
    bool More() const { return next < words.size(); }

    std::string Word(const char* what)
    {
        if (!More()) {
            Fail(std::string("missing ") + what);
            return "";
        }
        return words[next++];
    }

    float Float(const char* what)
    {
        const std::string word = Word(what);
        float             value = 0;
        if (!Failed() && !ReadFloatWord(word, &value))
            Fail("bad number " + Quote(word) + " for " + what);
        return value;
    }

    // Digits only: no sign, no fraction, no exponent.
    uint32_t Whole(const std::string& word, const char* what, uint32_t min, uint32_t max)
    {
        if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
            Fail("bad number " + Quote(word) + " for " + what);
            return 0;
        }
        const unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
        if (word.size() > 10 || value < min || value > max) {
            Fail(std::string(what) + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", not " +
                 Printable(word));
            return 0;
        }
        return static_cast<uint32_t>(value);
    }

    bool OnOff(const char* what)
    {
        const std::string word = Word(what);
        if (word == "on")
            return true;
        if (word != "off" && !Failed())
            Fail(std::string(what) + " must be on or off, not " + Quote(word));
        return false;
    }

    uint32_t Key()
    {
        const std::string word = Word("key");
        const uint32_t    code = KeyCodeOf(word);
        if (code == 0 && !Failed())
            Fail("unknown key " + Quote(word) +
                 " (keys as autoheli.ini names them: F10, NUM5, BACKSPACE, UP, ENTER, A, 7 ..., or a key number "
                 "such as 186)");
        return code;
    }

    // Seconds with up to three decimals, as whole milliseconds; no floating point on the way.
    uint32_t Seconds(const std::string& amount, const std::string& shown)
    {
        const size_t      point = amount.find('.');
        const std::string whole = amount.substr(0, point);
        const std::string fraction = point == std::string::npos ? "" : amount.substr(point + 1);
        if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos ||
            fraction.find_first_not_of("0123456789") != std::string::npos ||
            (point != std::string::npos && fraction.empty())) {
            Fail("bad number " + Quote(shown) + " for the duration");
            return 0;
        }
        if (fraction.size() > 3) {
            Fail("a duration is counted in whole milliseconds, not " + Quote(shown));
            return 0;
        }
        if (whole.size() > 4 || std::strtoul(whole.c_str(), nullptr, 10) * 1000 > MaxWaitMs) {
            Fail("a duration must be at most an hour, not " + Printable(shown));
            return 0;
        }
        const uint32_t ms = static_cast<uint32_t>(std::strtoul(whole.c_str(), nullptr, 10) * 1000 +
                                                  std::strtoul((fraction + "000").substr(0, 3).c_str(), nullptr, 10));
        if (ms > MaxWaitMs)
            Fail("a duration must be at most an hour, not " + Printable(shown));
        return ms;
    }

    // "200ms", "200 ms", "1.5s", "2 s", "12 frames", "1 frame": milliseconds, or frames.
    Duration ReadDuration()
    {
        const std::string word = Word("duration (e.g. 200ms, 1.5s or 12 frames)");
        if (Failed())
            return {};
        size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
        while (digits < word.size() && ((word[digits] >= '0' && word[digits] <= '9') || word[digits] == '.'))
            ++digits;
        std::string       amount = word.substr(0, digits);
        std::string       unit = word.substr(digits);
        const bool        attached = !unit.empty() && digits > 0; // "200ms": the unit is part of the word
        const std::string shown = attached || !More() ? word : word + " " + words[next];
        if (!attached && More())
            unit = words[next++];
        const bool inFrames = unit == "frames" || unit == "frame";
        const bool known = unit == "ms" || unit == "s" || inFrames;
        if (amount.find_first_of("0123456789") == std::string::npos || (attached && !known)) {
            Fail("bad number " + Quote(word) + " for the duration");
            return {};
        }
        if (amount[0] == '-') {
            Fail("a duration cannot be negative: " + Printable(shown));
            return {};
        }
        if (unit.empty()) {
            Fail("missing unit after " + Printable(amount) + " (ms, s or frames)");
            return {};
        }
        if (!known) {
            Fail("unknown unit " + Quote(unit) + " (ms, s or frames)");
            return {};
        }
        if (amount[0] == '+')
            amount.erase(0, 1);
        if (unit == "s")
            return {Seconds(amount, shown), false};
        if (inFrames)
            return {Whole(amount, "a wait in frames", 0, MaxWaitFrames), true};
        return {Whole(amount, "a wait in ms", 0, MaxWaitMs), false};
    }

    void End()
    {
        if (More())
            Fail("unexpected " + Quote(words[next]) + " after the step");
    }
};

// Words at spaces, up to a # that starts a comment; a double-quoted text, where a space or a #
// is part of the text and \" does not end it, stays within its word, quotes and all.
static std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string              word;
    bool                     quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!quoted && c == '#')
            break;
        if (!quoted && (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n')) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            continue;
        }
        word += c;
        if (quoted && c == '\\' && i + 1 < line.size())
            word += line[++i];
        else if (c == '"')
            quoted = !quoted;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// [SECTION] Steps

// What each step reads after its name into its own fields; the first problem stays in p.

static void ParseIni(LineParser& p, Step* step)
{
    step->ini = p.Word("file (the autoheli.ini to put beside the plugin)");
}

static void ParseFps(LineParser& p, Step* step)
{
    step->fps = p.Whole(p.Word("frames per second"), "frames per second", MinFps, MaxFps);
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
    step->width = p.Whole(size.substr(0, x), "the screen width", 1, MaxScreenSide);
    step->height = p.Whole(size.substr(x + 1), "the screen height", 1, MaxScreenSide);
}

static void ParsePlayer(LineParser& p, Step* step)
{
    // A braced list is read left to right, so the words are taken in their order.
    step->position = {p.Float("the player's x"), p.Float("the player's y"), p.Float("the player's z")};
    if (p.More())
        step->heading = p.Float("the player's heading");
}

static void ParseMarker(LineParser& p, Step* step)
{
    if (p.More() && p.words[p.next] == "off") {
        step->kind = StepKind::MarkerOff;
        ++p.next;
        return;
    }
    step->position.x = p.Float("the marker's x");
    step->position.y = p.Float("the marker's y");
    if (p.More())
        step->position.z = p.Float("the marker's z");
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
static std::string WriteFps(const Step& s)      { return std::to_string(s.fps); }
static std::string WriteScreen(const Step& s)   { return std::to_string(s.width) + "x" + std::to_string(s.height); }
static std::string WritePlayer(const Step& s)   { return WriteFloats({s.position.x, s.position.y, s.position.z, s.heading}); }
static std::string WriteMarker(const Step& s)   { return s.kind == StepKind::MarkerOff ? "off" : WriteFloats({s.position.x, s.position.y, s.position.z}); }
static std::string WriteOnOff(const Step& s)    { return s.on ? "on" : "off"; }
static std::string WriteKey(const Step& s)      { return KeyName(s.key); }
static std::string WriteHold(const Step& s)     { return KeyName(s.key) + " " + WriteDuration(s.duration); }
static std::string WriteWait(const Step& s)     { return WriteDuration(s.duration); }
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
    {"fps",      StepKind::Fps,      ParseFps,      WriteFps},
    {"screen",   StepKind::Screen,   ParseScreen,   WriteScreen},
    {"player",   StepKind::Player,   ParsePlayer,   WritePlayer},
    {"marker",   StepKind::Marker,   ParseMarker,   WriteMarker},
    {"dead",     StepKind::Dead,     ParseOnOff,    WriteOnOff},
    {"arrested", StepKind::Arrested, ParseOnOff,    WriteOnOff},
    {"press",    StepKind::Press,    ParseKey,      WriteKey},
    {"release",  StepKind::Release,  ParseKey,      WriteKey},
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

// The plugin reads autoheli.ini once, as its script starts in the first frame: an ini step
// after a frame has run would change nothing, and a second one would hide the first.
static bool IniInPlace(const Session& session, const Step& step, LineParser& p)
{
    if (step.kind != StepKind::Ini)
        return true;
    for (const Step& earlier : session.steps) {
        if (earlier.kind == StepKind::Ini)
            p.Fail("one ini a session: line " + std::to_string(earlier.line) + " names one already");
        else if (earlier.kind == StepKind::Wait || earlier.kind == StepKind::Hold)
            p.Fail("the plugin reads autoheli.ini as its script starts, in the first frame: an ini step comes "
                   "before the first wait or hold (line " +
                   std::to_string(earlier.line) + ")");
    }
    return !p.Failed();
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

std::string SessionIni(const Session& session)
{
    for (const Step& step : session.steps)
        if (step.kind == StepKind::Ini) {
            const size_t slash = session.path.find_last_of('/');
            if (step.ini[0] == '/' || slash == std::string::npos)
                return step.ini;
            return session.path.substr(0, slash + 1) + step.ini;
        }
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
