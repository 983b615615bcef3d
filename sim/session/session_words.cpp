// The words of a session line (session_words.h).
//
// Index:
//   [SECTION] Keys
//   [SECTION] Words and numbers
#include "sim/session/session_words.h"

#include <cstdlib>

#include "input/key_names.h"
#include "sim/basics/utf8.h"
#include "sim/expect/expect.h"
#include "simhost/simhost.h"

// [SECTION] Keys

// The names sessions gave the menu's keys before autoheli.ini named keys, kept for writing:
// recordings name them so, and other keys as the plugin's own table names them.
// clang-format off
struct KeyNameEntry {
    const char* name;
    uint32_t    code;
};
// Only KeyName reads this table; KeyCodeOf asks the plugin's own parser instead. A name added here
// must be one KeyCodeOfName knows, or a written line would not parse back.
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
    // Built from bytes and length, so no terminator is relied on. A space in the text marks a key
    // without a name, as a session word outside quotes cannot hold one: a nameless 5 would become
    // "05", and 186 stays "186".
    const std::string text(name.bytes, name.length);
    // A key without a name is written as its number, in the two digits or more that tell a
    // number from a digit key.
    if (text.find(' ') != std::string::npos)
        return (key < 10 ? "0" : "") + std::to_string(key);
    return text;
}

uint32_t KeyCodeOf(const std::string& name)
{
    // The range is checked while the code is still signed, so a negative result becomes 0 and not
    // a huge key number. 0 is free to mean unknown because LowestKey is 1.
    const int32_t code = KeyCodeOfName(name.data(), static_cast<uint32_t>(name.size()));
    return code >= static_cast<int32_t>(LowestKey) && code <= static_cast<int32_t>(HighestKey)
               ? static_cast<uint32_t>(code)
               : 0;
}

// [SECTION] Words and numbers

std::string Quote(const std::string& word)
{
    return "\"" + Printable(word) + "\"";
}

// Words at spaces, up to a # that starts a comment; a double-quoted text, where a space or a #
// is part of the text and \" does not end it, stays within its word, quotes and all.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string              word;
    bool                     quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A # ends the line even in the middle of a word: "wait#x" gives "wait".
        if (!quoted && c == '#')
            break;
        if (!quoted && (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n')) {
            // A run of blanks closes one word and adds no empty ones.
            if (!word.empty())
                words.push_back(word);
            word.clear();
            continue;
        }
        word += c;
        // Inside quotes a backslash takes the next character along unseen, so \" does not flip
        // quoted. Outside quotes it is an ordinary character.
        if (quoted && c == '\\' && i + 1 < line.size())
            word += line[++i];
        else if (c == '"')
            quoted = !quoted;
    }
    // The last word has no blank after it. A quote left open also ends here, as one word reaching
    // to the end of the line.
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::vector<std::string> words;
size_t                   next = 1; // words[0] is the step
std::string              problem;

void LineParser::Fail(const std::string& what)
{
    if (problem.empty())
        problem = what;
}

std::string LineParser::Word(const char* what)
{
    // A missing word comes back as "", so callers look at Failed() before they judge the text.
    if (!More()) {
        Fail(std::string("missing ") + what);
        return "";
    }
    return words[next++];
}

float LineParser::ReadFloat(const char* what)
{
    const std::string word = Word(what);
    float             value = 0;
    // An earlier problem on the line also skips the reading, and the value stays 0.
    if (!Failed() && !ReadFloatWord(word, &value))
        Fail("bad number " + Quote(word) + " for " + what);
    return value;
}

uint32_t LineParser::ReadWhole(const std::string& word, const char* what, uint32_t min, uint32_t max)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
        Fail("bad number " + Quote(word) + " for " + what);
        return 0;
    }
    // strtoull saturates on huge input, and the ten-digit limit, enough for any uint32_t, refuses
    // longer words, leading zeros included. After the check against max the cast loses nothing.
    const unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
    if (word.size() > 10 || value < min || value > max) {
        Fail(std::string(what) + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", not " +
             Printable(word));
        return 0;
    }
    return static_cast<uint32_t>(value);
}

bool LineParser::OnOff(const char* what)
{
    // False means "off" as well as a failure; only Failed() tells them apart.
    const std::string word = Word(what);
    if (word == "on")
        return true;
    if (word != "off" && !Failed())
        Fail(std::string(what) + " must be on or off, not " + Quote(word));
    return false;
}

uint32_t LineParser::Key()
{
    const std::string word = Word("key");
    const uint32_t    code = KeyCodeOf(word);
    if (code == 0 && !Failed())
        Fail("unknown key " + Quote(word) +
             " (keys as autoheli.ini names them: F10, NUM5, BACKSPACE, UP, ENTER, A, 7 ..., or a key number "
             "such as 186)");
    return code;
}

uint32_t LineParser::Seconds(const std::string& amount, const std::string& shown)
{
    // "1.5" splits into "1" and "5"; without a point the whole text is the whole part. Digits are
    // needed on both sides of a point, so ".5" and "1." are refused, as is "1.2.3", whose fraction
    // still holds a point.
    const size_t      point = amount.find('.');
    const std::string whole = amount.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : amount.substr(point + 1);
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos ||
        fraction.find_first_not_of("0123456789") != std::string::npos ||
        (point != std::string::npos && fraction.empty())) {
        Fail("bad number " + Quote(shown) + " for the duration");
        return 0;
    }
    // Counted by length, not value: "1.5000" is refused too.
    if (fraction.size() > 3) {
        Fail("a duration is counted in whole milliseconds, not " + Quote(shown));
        return 0;
    }
    // Four digits at most keep the product within 9,999,000, which fits a 32-bit unsigned long.
    if (whole.size() > 4 || std::strtoul(whole.c_str(), nullptr, 10) * 1000 > MaxWaitMs) {
        Fail("a duration must be at most an hour, not " + Printable(shown));
        return 0;
    }
    // The fraction is padded to three digits before it is read: "5" becomes "500" and "05" becomes
    // "050", so 1.5 gives 1500 and 1.05 gives 1050. An empty fraction counts as 0.
    const uint32_t ms = static_cast<uint32_t>(std::strtoul(whole.c_str(), nullptr, 10) * 1000 +
                                              std::strtoul((fraction + "000").substr(0, 3).c_str(), nullptr, 10));
    // The check above sees only whole seconds: 3600.001 passes it and is caught here as 3600001.
    if (ms > MaxWaitMs)
        Fail("a duration must be at most an hour, not " + Printable(shown));
    return ms;
}

Duration LineParser::ReadDuration()
{
    const std::string word = Word("duration (e.g. 200ms, 1.5s or 12 frames)");
    if (Failed())
        return {};
    // A leading sign is stepped over so that "-5ms" splits into amount and unit, and is then
    // refused as negative, not as a bad number.
    size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
    while (digits < word.size() && ((word[digits] >= '0' && word[digits] <= '9') || word[digits] == '.'))
        ++digits;
    std::string       amount = word.substr(0, digits);
    std::string       unit = word.substr(digits);
    const bool        attached = !unit.empty() && digits > 0; // "200ms": the unit is part of the word
    // Put together before the unit is consumed, while words[next] is still the word after the
    // amount.
    const std::string shown = attached || !More() ? word : word + " " + words[next];
    if (!attached && More())
        unit = words[next++];
    const bool inFrames = unit == "frames" || unit == "frame";
    const bool known = unit == "ms" || unit == "s" || inFrames;
    // "200xs" is refused here as a bad number, while "200 xs", with the unit apart, goes on to the
    // unknown unit message.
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
    // Seconds and ReadWhole accept digits without a sign, so a plus has to go first.
    if (amount[0] == '+')
        amount.erase(0, 1);
    // Only seconds may have decimals: "1.5ms" and "1.5 frames" fail in ReadWhole.
    if (unit == "s")
        return {Seconds(amount, shown), false};
    if (inFrames)
        return {ReadWhole(amount, "a wait in frames", 0, MaxWaitFrames), true};
    return {ReadWhole(amount, "a wait in ms", 0, MaxWaitMs), false};
}

void LineParser::End()
{
    // Meant as the last call for a line, once its readers have moved next past the words they use;
    // an earlier problem still wins.
    if (More())
        Fail("unexpected " + Quote(words[next]) + " after the step");
}
