// Index:
//   [SECTION] Keys
//   [SECTION] Words and numbers
//   [SECTION] Steps
#include "sim/session.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "simhost/simhost.h"

// [SECTION] Keys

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

// Frame rates and resolutions beyond these are typing mistakes, not sessions.
constexpr uint32_t MaxFps = 1000;
constexpr uint32_t MaxScreenSide = 16384;

const char* KeyName(uint32_t key)
{
    for (const KeyNameEntry& entry : SessionKeys)
        if (entry.code == key)
            return entry.name;
    return nullptr;
}

uint32_t KeyCodeOf(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const KeyNameEntry& entry : SessionKeys)
        if (upper == entry.name)
            return entry.code;
    return 0;
}

// [SECTION] Words and numbers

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
        if (Failed())
            return 0;
        char* end = nullptr;
        errno = 0;
        const float value = std::strtof(word.c_str(), &end);
        if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
            Fail("bad number \"" + word + "\" for " + what);
        return value;
    }

    // Digits only: no sign, no fraction, no exponent.
    uint32_t Whole(const std::string& word, const char* what, uint32_t min, uint32_t max)
    {
        if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
            Fail("bad number \"" + word + "\" for " + what);
            return 0;
        }
        const unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
        if (word.size() > 10 || value < min || value > max) {
            Fail(std::string(what) + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", not " +
                 word);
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
            Fail(std::string(what) + " must be on or off, not \"" + word + "\"");
        return false;
    }

    uint32_t Key()
    {
        const std::string word = Word("key");
        const uint32_t    code = KeyCodeOf(word);
        if (code == 0 && !Failed())
            Fail("unknown key \"" + word + "\" (keys: F10, NUM8, NUM2, NUM5, NUM0, BACKSPACE)");
        return code;
    }

    // "200ms", "200 ms", "12 frames", "1 frame"; frames only where allowed.
    uint32_t Duration(bool framesAllowed, bool* inFrames)
    {
        std::string amount = Word("duration");
        if (Failed())
            return 0;
        std::string  unit;
        bool         attached = false; // "200ms": the unit is part of the number's word
        const size_t digits = amount.find_first_not_of("0123456789");
        if (digits != std::string::npos && digits > 0) {
            unit = amount.substr(digits);
            amount.resize(digits);
            attached = true;
        } else if (More()) {
            unit = words[next++];
        }
        *inFrames = unit == "frames" || unit == "frame";
        const char* units = framesAllowed ? " (ms or frames)" : " (ms)";
        const bool  known = unit == "ms" || *inFrames;
        if (unit.empty())
            Fail("missing unit after " + amount + units);
        else if (attached && !known)
            Fail("bad number \"" + amount + unit + "\" for the duration");
        else if (unit != "ms" && !(framesAllowed && *inFrames))
            Fail("unknown unit \"" + unit + "\"" + units);
        if (Failed())
            return 0;
        return Whole(amount, "the duration", 0, 3600000);
    }

    void End()
    {
        if (More())
            Fail("unexpected \"" + words[next] + "\" after the step");
    }
};

static std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream       in(line.substr(0, line.find('#')));
    std::string              word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// [SECTION] Steps

static bool ParseStep(LineParser& p, Step* step)
{
    const std::string& name = p.words[0];
    if (name == "fps") {
        step->kind = StepKind::Fps;
        step->number = p.Whole(p.Word("frames per second"), "frames per second", 1, MaxFps);
    } else if (name == "screen") {
        step->kind = StepKind::Screen;
        const std::string size = p.Word("resolution (WIDTHxHEIGHT)");
        const size_t      x = size.find('x');
        if (p.Failed())
            return false;
        if (x == std::string::npos) {
            p.Fail("bad resolution \"" + size + "\" (WIDTHxHEIGHT, e.g. 1920x1080)");
            return false;
        }
        step->number = p.Whole(size.substr(0, x), "the screen width", 1, MaxScreenSide);
        step->number2 = p.Whole(size.substr(x + 1), "the screen height", 1, MaxScreenSide);
    } else if (name == "player") {
        step->kind = StepKind::Player;
        step->value[0] = p.Float("the player's x");
        step->value[1] = p.Float("the player's y");
        step->value[2] = p.Float("the player's z");
        if (p.More())
            step->value[3] = p.Float("the player's heading");
    } else if (name == "marker") {
        if (p.More() && p.words[p.next] == "off") {
            step->kind = StepKind::MarkerOff;
            ++p.next;
        } else {
            step->kind = StepKind::Marker;
            step->value[0] = p.Float("the marker's x");
            step->value[1] = p.Float("the marker's y");
            if (p.More())
                step->value[2] = p.Float("the marker's z");
        }
    } else if (name == "dead" || name == "arrested") {
        step->kind = name == "dead" ? StepKind::Dead : StepKind::Arrested;
        step->on = p.OnOff(name.c_str());
    } else if (name == "press" || name == "release") {
        step->kind = name == "press" ? StepKind::Press : StepKind::Release;
        step->number = p.Key();
    } else if (name == "hold") {
        step->kind = StepKind::Hold;
        step->number = p.Key();
        bool inFrames = false;
        if (!p.Failed())
            step->number2 = p.Duration(false, &inFrames);
    } else if (name == "wait") {
        step->kind = StepKind::Wait;
        step->number = p.Duration(true, &step->on);
    } else if (name == "snapshot") {
        step->kind = StepKind::Snapshot;
        if (p.More()) {
            step->name = p.Word("name");
            if (step->name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                    std::string::npos ||
                step->name[0] == '.')
                p.Fail("bad snapshot name \"" + step->name + "\" (letters, digits, - _ and . only)");
        }
    } else {
        p.Fail("unknown step \"" + name + "\"");
        return false;
    }
    if (step->kind == StepKind::Press || step->kind == StepKind::Release || step->kind == StepKind::Hold)
        step->name = p.Failed() ? "" : KeyName(step->number);
    p.End();
    return !p.Failed();
}

Session ParseSession(const std::string& path, const std::string& text, std::vector<std::string>* errors)
{
    Session session;
    session.path = path;
    std::istringstream in(text);
    std::string        line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        LineParser p;
        p.words = SplitWords(line);
        if (p.words.empty())
            continue;
        Step step{};
        step.line = number;
        if (ParseStep(p, &step))
            session.steps.push_back(step);
        else
            errors->push_back(path + ":" + std::to_string(number) + ": " + p.problem);
    }
    return session;
}

Session LoadSession(const std::string& path, std::vector<std::string>* errors)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        errors->push_back(path + ": cannot read the session: " + std::strerror(errno));
        return Session{path, {}};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseSession(path, text.str(), errors);
}
