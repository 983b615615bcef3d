// Index:
//   [SECTION] Keys
//   [SECTION] Printable text
//   [SECTION] Words and numbers
//   [SECTION] Steps
//   [SECTION] Files
#include "sim/session.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "sim/utf8.h"
#include "simhost/simhost.h"

// [SECTION] Keys

// clang-format off
struct KeyNameEntry {
    const char* name;
    uint32_t    code;
};
// Read in both directions, by KeyName and KeyCodeOf. Names must be upper case, because KeyCodeOf
// raises its input before comparing, and no code may be 0, which means unknown there. The error
// text in LineParser::Key lists the names by hand, so a new key belongs there too.
static const KeyNameEntry SessionKeys[] = {
    {"F10",       SimKeyF10},
    {"NUM8",      SimKeyNumpad8},
    {"NUM2",      SimKeyNumpad2},
    {"NUM5",      SimKeyNumpad5},
    {"NUM0",      SimKeyNumpad0},
    {"BACKSPACE", SimKeyBackspace},
};
// clang-format on

// Resolutions beyond this are typing mistakes, not sessions.
constexpr uint32_t MaxScreenSide = 16384;
// A wait or hold of more than an hour is a typing mistake too.
constexpr uint32_t MaxDurationMs = 3600000;
// Bounds the count, not the time: at 60 fps this many frames last 60000 seconds, well over an
// hour.
constexpr uint32_t MaxDurationFrames = 3600000;

// Null for a code outside the table, so callers check the code first or pass one that KeyCodeOf
// returned.
const char* KeyName(uint32_t key)
{
    for (const KeyNameEntry& entry : SessionKeys)
        if (entry.code == key)
            return entry.name;
    return nullptr;
}

// Case is ignored for ASCII letters only, whatever the locale: "num8" finds NUM8. Returns 0 when
// no key has the name.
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

// [SECTION] Printable text

static std::string Quote(const std::string& word)
{
    return "\"" + Printable(word) + "\"";
}

// [SECTION] Words and numbers

// One line being parsed: its words, and the first problem found in it.
struct LineParser {
    std::vector<std::string> words;
    // Index of the next unread word. It may equal words.size() but not pass it, because reads are
    // guarded by More().
    size_t                   next = 1; // words[0] is the step
    std::string              problem;

    bool Failed() const { return !problem.empty(); }
    void Fail(const std::string& what)
    {
        // Only the first problem is kept, as later ones tend to follow from it. This lets
        // ParseStep read several values in a row and check once at the end: for a bare "fps", Word
        // reports the missing value, and the complaint Whole then makes about the empty word is
        // dropped.
        if (problem.empty())
            problem = what;
    }
    bool More() const { return next < words.size(); }

    // On a missing word the result is empty and the position stays put; what names the value in
    // the message.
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
        // strtof sets errno on a range error but does not clear it, so an old ERANGE would reject
        // a good number.
        errno = 0;
        const float value = std::strtof(word.c_str(), &end);
        // *end catches trailing text such as "12abc", ERANGE catches values like 1e99, and the
        // finite check refuses "inf" and "nan", which strtof accepts.
        if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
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
        // Ten digits are enough for the largest uint32_t, 4294967295. Longer words are refused by
        // length alone, leading zeros included. After this check the value is at most max, so the
        // cast below loses nothing.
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
        // Also the result for a bad or missing word, so it means off only while Failed() is false.
        return false;
    }

    uint32_t Key()
    {
        const std::string word = Word("key");
        const uint32_t    code = KeyCodeOf(word);
        if (code == 0 && !Failed())
            Fail("unknown key " + Quote(word) + " (keys: F10, NUM8, NUM2, NUM5, NUM0, BACKSPACE)");
        return code;
    }

    // Seconds with up to three decimals, as whole milliseconds; no floating point on the way.
    uint32_t Seconds(const std::string& amount, const std::string& shown)
    {
        // Without a point, substr takes the whole amount and the fraction is empty. Digits are
        // needed on both sides of a point, so ".5" and "1." are refused, and so is "1.2.3", whose
        // fraction "2.3" holds another point.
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
        // An hour is 3600 seconds, so four digits suffice, and the length check keeps the
        // multiplication small.
        if (whole.size() > 4 || std::strtoul(whole.c_str(), nullptr, 10) * 1000 > MaxDurationMs) {
            Fail("a duration must be at most an hour, not " + Printable(shown));
            return 0;
        }
        // The fraction is padded to three digits and so reads as milliseconds: "1.5" gives 1 *
        // 1000 + 500 = 1500, and "1.05" gives 1 * 1000 + 50 = 1050.
        const uint32_t ms = static_cast<uint32_t>(std::strtoul(whole.c_str(), nullptr, 10) * 1000 +
                                                  std::strtoul((fraction + "000").substr(0, 3).c_str(), nullptr, 10));
        // The check above sees whole seconds only: "3600.001" passes it and is stopped here at
        // 3600001.
        if (ms > MaxDurationMs)
            Fail("a duration must be at most an hour, not " + Printable(shown));
        return ms;
    }

    // "200ms", "200 ms", "1.5s", "2 s", "12 frames", "1 frame": milliseconds, or frames.
    uint32_t Duration(bool* inFrames)
    {
        const std::string word = Word("duration (e.g. 200ms, 1.5s or 12 frames)");
        if (Failed())
            return 0;
        // A leading sign is taken into the amount so that "-5s" is reported as negative rather
        // than as a bad number. Points are taken too; Seconds or Whole judges them later.
        size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
        while (digits < word.size() && ((word[digits] >= '0' && word[digits] <= '9') || word[digits] == '.'))
            ++digits;
        std::string       amount = word.substr(0, digits);
        std::string       unit = word.substr(digits);
        const bool        attached = !unit.empty() && digits > 0; // "200ms": the unit is part of the word
        // The duration as typed, for error messages. It must be built before the unit is consumed
        // below, because that moves next.
        const std::string shown = attached || !More() ? word : word + " " + words[next];
        if (!attached && More())
            unit = words[next++];
        *inFrames = unit == "frames" || unit == "frame";
        const bool known = unit == "ms" || unit == "s" || *inFrames;
        // The order of these checks picks the message. "abc" and "200xyz" are bad numbers, "-200"
        // is negative, "200" at the end of the line lacks a unit, and "200 xyz" has an unknown
        // one.
        if (amount.find_first_of("0123456789") == std::string::npos || (attached && !known)) {
            Fail("bad number " + Quote(word) + " for the duration");
            return 0;
        }
        if (amount[0] == '-') {
            Fail("a duration cannot be negative: " + Printable(shown));
            return 0;
        }
        if (unit.empty()) {
            Fail("missing unit after " + Printable(amount) + " (ms, s or frames)");
            return 0;
        }
        if (!known) {
            Fail("unknown unit " + Quote(unit) + " (ms, s or frames)");
            return 0;
        }
        // Seconds and Whole accept digits without a sign, so the plus has to go first.
        if (amount[0] == '+')
            amount.erase(0, 1);
        if (unit == "s")
            return Seconds(amount, shown);
        // Whole takes no fraction, so "1.5 frames" and "1.5ms" fail while "1.5s" is fine.
        if (*inFrames)
            return Whole(amount, "a wait in frames", 0, MaxDurationFrames);
        return Whole(amount, "a wait in ms", 0, MaxDurationMs);
    }

    void End()
    {
        // A word left over fails the step, so "press F10 now" is an error instead of being half
        // obeyed.
        if (More())
            Fail("unexpected " + Quote(words[next]) + " after the step");
    }
};

static std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    // A # starts a comment even inside a word: "fps 60#fast" reads as "fps 60". Without one, find
    // gives npos and the whole line is kept.
    std::istringstream       in(line.substr(0, line.find('#')));
    std::string              word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// [SECTION] Steps

static bool ParseStep(LineParser& p, Step* step)
{
    // The caller passes at least one word. Each branch fills the fields its kind uses; the others
    // keep what Step{} gave them, as do an omitted heading or marker z.
    const std::string& name = p.words[0];
    if (name == "fps") {
        step->kind = StepKind::Fps;
        step->number = p.Whole(p.Word("frames per second"), "frames per second", MinFps, MaxFps);
    } else if (name == "screen") {
        step->kind = StepKind::Screen;
        const std::string size = p.Word("resolution (WIDTHxHEIGHT)");
        const size_t      x = size.find('x');
        if (p.Failed())
            return false;
        if (x == std::string::npos) {
            p.Fail("bad resolution " + Quote(size) + " (WIDTHxHEIGHT, e.g. 1920x1080)");
            return false;
        }
        // Split at the first x: "1920x1080" gives 1920 and 1080, while in "1920x1080x2" the height
        // "1080x2" fails the digit check.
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
        // Looks at the word without consuming it, since otherwise it is the marker's x. When it is
        // "off" it must be stepped over, or End would report it as unexpected.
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
        // For hold and wait, on tells whether the duration counts frames (true) or milliseconds
        // (false). A hold keeps its key in number and its duration in number2; a wait has its
        // duration in number.
        if (!p.Failed())
            step->number2 = p.Duration(&step->on);
    } else if (name == "wait") {
        step->kind = StepKind::Wait;
        step->number = p.Duration(&step->on);
    } else if (name == "snapshot") {
        step->kind = StepKind::Snapshot;
        if (p.More()) {
            step->name = p.Word("name");
            // The name becomes part of a picture's file name, so a slash is not allowed, nor a dot
            // in front. More() above ensures that there is a first character to look at.
            if (step->name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                    std::string::npos ||
                step->name[0] == '.')
                p.Fail("bad snapshot name " + Quote(step->name) + " (letters, digits, - _ and . only)");
            else if (step->name.size() > MaxSnapshotName)
                p.Fail("a snapshot name must be at most " + std::to_string(MaxSnapshotName) + " characters, not " +
                       std::to_string(step->name.size()));
        }
    } else {
        p.Fail("unknown step " + Quote(name) +
               " (steps: fps, screen, player, marker, dead, arrested, press, release, hold, wait, snapshot)");
        return false;
    }
    // Stores the table's spelling, so "press num8" is named NUM8. After a failure the code may be
    // 0, for which KeyName returns null, and a string cannot be assigned from that.
    if (step->kind == StepKind::Press || step->kind == StepKind::Release || step->kind == StepKind::Hold)
        step->name = p.Failed() ? "" : KeyName(step->number);
    p.End();
    return !p.Failed();
}

// Problems are appended to errors, which is not cleared. Bad lines are left out of the session
// while good ones stay, so the caller must look at errors before using the result.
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
    // Blank and comment lines count as well, so the number matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        LineParser p;
        p.words = SplitWords(line);
        if (p.words.empty())
            continue;
        Step step{};
        step.line = number;
        if (ParseStep(p, &step)) {
            // The step as text with single spaces and no comment: "wait   200 ms # rest" becomes
            // "wait 200 ms".
            step.text = p.words[0];
            for (size_t i = 1; i < p.words.size(); ++i)
                step.text += " " + p.words[i];
            session.steps.push_back(step);
        } else if (++bad <= MaxSessionErrors) {
            errors->push_back(where + ":" + std::to_string(number) + ": " + p.problem);
        }
    }
    // With MaxSessionErrors + 3 bad lines, the first MaxSessionErrors are listed and this line
    // reports 3 more.
    if (bad > MaxSessionErrors)
        errors->push_back(where + ": " + std::to_string(bad - MaxSessionErrors) + " more bad lines not shown");
    // Said only when no line was bad; otherwise the errors above already explain why there are no
    // steps.
    if (bad == 0 && session.steps.empty())
        errors->push_back(where + ": no steps: the session is empty");
    return session;
}

// [SECTION] Files

Session LoadSession(const std::string& path, std::vector<std::string>* errors)
{
    const std::string where = Printable(path, 200);
    struct stat       info;
    // Asked before opening, as the kind of file decides whether reading it makes sense. Every
    // failure here returns a session with the path and no steps, plus one error.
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
    // An empty file leaves text empty, and ParseSession then reports that there are no steps.
    text << file.rdbuf();
    return ParseSession(path, text.str(), errors);
}
