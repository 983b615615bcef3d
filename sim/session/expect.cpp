// Index:
//   [SECTION] Texts
//   [SECTION] Reading an expectation
//   [SECTION] Writing it back
#include "sim/session/expect.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/basics/utf8.h"
#include "sim/world/driver.h"
#include "sim/world/words.h"

// [SECTION] Texts

std::string QuoteText(const std::string& text)
{
    // The result can be read back by UnquoteText, which undoes each escape made here. A text
    // holding a"b comes out as "a\"b".
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // An escape is four characters, such as \x1F, and the terminating zero makes five, so
            // eight bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            // Bytes from 0x80 up pass through as they are, so UTF-8 letters stay readable in the
            // quoted text.
            quoted += c;
        }
    }
    return quoted + "\"";
}

// True only when the whole word is one finite number. The value is written even when the answer is
// false, so callers must look at the result first.
bool ReadFloatWord(const std::string& word, float* value)
{
    char* end = nullptr;
    // strtof sets errno on a range error but does not reset it on success, so an older ERANGE
    // would otherwise make a good number fail.
    errno = 0;
    *value = std::strtof(word.c_str(), &end);
    // An empty word needs its own test: strtof stops at its terminating zero at once, so the end
    // test alone would pass it. The last test refuses "inf" and "nan", which strtof reads without
    // complaint.
    return !word.empty() && *end == '\0' && errno != ERANGE && std::isfinite(*value);
}

// Gives 0 to 15, or -1 for a character that is no hex digit; UnquoteText relies on the negative
// answer to refuse an escape.
static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The reverse of QuoteText. The text is left alone when the outer quotes are missing, but after a
// bad escape further in it holds the part read so far, so use it only when the result is true.
bool UnquoteText(const std::string& word, std::string* text)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (word.size() < 2 || word.front() != '"' || word.back() != '"')
        return false;
    text->clear();
    // Runs from after the opening quote to before the closing one, which the bound i + 1 leaves
    // out.
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == '"')
            return false; // a second text run on to the first
        if (word[i] != '\\') {
            *text += word[i];
            continue;
        }
        // Here the backslash is the last character before the final quote, so that quote is
        // escaped and nothing closes the text. In "ab\" the size is 5 and the backslash is at 3,
        // and 3 + 2 reaches the size.
        if (i + 2 >= word.size())
            return false;
        const char next = word[++i];
        if (next == '"' || next == '\\') {
            *text += next;
        } else if (next == 'x' && i + 3 < word.size() && HexDigit(word[i + 1]) >= 0 && HexDigit(word[i + 2]) >= 0) {
            *text += static_cast<char>(HexDigit(word[i + 1]) * 16 + HexDigit(word[i + 2]));
            // Steps to the second digit; the loop's own increment moves past it. For \x41 the
            // digits 4 and 1 gave 4 * 16 + 1 = 65, the letter A.
            i += 2;
        } else {
            // Other escapes, and \x without two hex digits before the closing quote, are refused
            // rather than taken literally.
            return false;
        }
    }
    return true;
}

// [SECTION] Reading an expectation

// The words of one expectation, read left to right; the first problem stays.
struct ExpectReader {
    // A reference, not a copy: the words must outlive the reader.
    const std::vector<std::string>& words;
    // Index of the first word not yet read. It only moves forward, and reaching words.size() means
    // nothing is left.
    size_t                          next;
    std::string                     problem;

    bool Failed() const { return !problem.empty(); }
    bool More() const { return next < words.size(); }
    // Later problems are dropped because they usually follow from the first. This lets the readers
    // below call one method after another without testing for failure each time.
    void Fail(const std::string& what)
    {
        if (problem.empty())
            problem = what;
    }
    // Past the end this gives an empty string instead of reading out of range, so callers may
    // compare it or look at its first character without asking More first.
    const std::string& Peek() const
    {
        static const std::string none;
        return More() ? words[next] : none;
    }
    // For optional words: moves on only when the next word is exactly this one, and a mismatch is
    // no problem in itself.
    bool Take(const char* word)
    {
        if (Peek() != word)
            return false;
        ++next;
        return true;
    }
    // Takes the next word whatever it is. At the end it records the problem and returns an empty
    // string, so a caller that acts on the word checks Failed too.
    std::string Word(const std::string& what)
    {
        if (!More()) {
            Fail("missing " + what);
            return "";
        }
        return words[next++];
    }
    // For words that must be there. It does nothing after an earlier failure, and otherwise tells
    // a line that ended too soon from one with a different word in that place.
    void Expect(const char* word, const std::string& after)
    {
        if (Failed())
            return;
        if (!More())
            Fail("missing \"" + std::string(word) + "\" after " + after);
        else if (!Take(word))
            Fail("expected \"" + std::string(word) + "\" after " + after + ", not \"" + Printable(Peek()) + "\"");
    }

    // Always returns some number so that callers can store it directly; it means something only
    // while the reader has not failed.
    float Float(const std::string& what)
    {
        const std::string word = Word(what);
        float             value = 0;
        if (!Failed() && !ReadFloatWord(word, &value))
            Fail("bad number \"" + Printable(word) + "\" for " + what);
        return value;
    }

    // Reads a decimal integer with an optional minus and checks it against both limits, which are
    // themselves allowed. A plus sign, a fraction or an exponent is refused.
    int64_t Whole(const std::string& what, int64_t min, int64_t max)
    {
        const std::string word = Word(what);
        if (Failed())
            return 0;
        const bool        negative = word[0] == '-';
        const std::string digits = word.substr(negative ? 1 : 0);
        // Ten digits are enough for INT32_MAX, 2147483647, and few enough that strtoll cannot
        // overflow its 64 bits. The limit counts leading zeros too.
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
            Fail("bad number \"" + Printable(word) + "\" for " + what);
            return 0;
        }
        const int64_t value = (negative ? -1 : 1) * std::strtoll(digits.c_str(), nullptr, 10);
        if (value < min || value > max)
            Fail(what + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", not " +
                 Printable(word));
        return value;
    }

    // One quoted text, or else the rest of the words as they stand, single-spaced.
    std::string Text(const std::string& what)
    {
        if (!More()) {
            Fail("missing " + what);
            return "";
        }
        std::string text;
        // A quoted text has to be a single word here, and words may follow it; those are left for
        // the caller or for End.
        if (Peek()[0] == '"') {
            if (!UnquoteText(Peek(), &text))
                Fail("bad text " + Printable(Peek()) + " for " + what +
                     " (a text ends with its closing \"; inside it \\\", \\\\ and \\xNN)");
            ++next;
            return text;
        }
        // An unquoted text takes every remaining word, so it can only come last in an expectation.
        while (More())
            text += (text.empty() ? "" : " ") + words[next++];
        return text;
    }

    // Runs after the subject's reader, so words that no reader took become a problem instead of
    // being silently ignored.
    void End()
    {
        if (More() && !Failed())
            Fail("unexpected \"" + Printable(Peek()) + "\" after the expectation");
    }
};

constexpr int64_t MaxCount = 1000000; // more lines, vehicles or calls than a plugin makes

// Both spellings are accepted from the author, but ArgumentPattern stores either as "_", the one
// form the matching has to know.
static bool Any(const std::string& pattern)
{
    return pattern == "_" || pattern == "*";
}

// An argument as the plain style shows it, from what a session author types, read by its
// kind's row; "_" for any.
static std::string ArgumentPattern(const std::string& given, SimKind kind, std::string* problem)
{
    if (Any(given))
        return "_";
    // The kind's row gets the word as typed and, if it is a well-formed quoted text, its content
    // too. Which of the two it uses is up to that row.
    SimTypedArgument typed;
    typed.word = given;
    typed.quoted = UnquoteText(given, &typed.text);
    const SimKindInfo& info = SimKindOf(kind);
    std::string        plain;
    // The pattern is kept in the plain style because Matches later compares it, as text, with a
    // call's argument formatted in that same style.
    if (info.readTyped(typed, &plain))
        return plain;
    *problem =
        info.refusal ? info.refusal + Printable(given) : "bad argument " + Printable(given) + " for a " + info.words;
    return "";
}

// Arguments split at the commas outside quotes.
static std::vector<std::string> SplitArguments(const std::string& inside)
{
    // Starts with one empty part, so even empty brackets give one; ReadCall counts blank brackets
    // as no arguments for that reason.
    std::vector<std::string> parts(1);
    bool                     quoted = false;
    for (size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        // An escaped character is copied together with its backslash, so \" does not end the
        // quoted stretch and UnquoteText can still undo the escape afterwards.
        if (quoted && c == '\\' && i + 1 < inside.size()) {
            parts.back() += c;
            parts.back() += inside[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        // Spaces outside quotes are dropped, those inside are kept. From _, "a, b" ,10 come the
        // three parts _ and "a, b" and 10.
        if (c == ',' && !quoted)
            parts.emplace_back();
        else if (quoted || c != ' ')
            parts.back() += c;
    }
    return parts;
}

static void ReadCall(ExpectReader& r, CallPattern* call)
{
    // The call may have been cut into words at its spaces: "Name(_," "10)".
    std::string text = r.Word("a host operation (a name, or a name with its arguments in brackets)");
    // Joins words with single spaces until one ends in a closing bracket or the words run out. A
    // name without an opening bracket stays one word, so a count after it is left for ReadCalled.
    if (text.find('(') != std::string::npos)
        while (text.back() != ')' && r.More())
            text += " " + r.Word("");
    if (r.Failed())
        return;
    // Without a bracket this is npos, and the substr below then takes the whole word as the name.
    const size_t      open = text.find('(');
    const std::string name = text.substr(0, open);
    call->operation = SimFindOperation(name.c_str());
    if (!call->operation) {
        r.Fail("unknown host operation \"" + Printable(name) + "\"");
        return;
    }
    // A bare name leaves withArguments false, which matches calls of the operation whatever their
    // arguments.
    if (open == std::string::npos)
        return;
    if (text.back() != ')') {
        r.Fail("missing \")\" after the arguments of " + name);
        return;
    }
    call->withArguments = true;
    // The 2 takes off both brackets: in Name(_, 10) the size is 11 and the bracket is at 4, so 5
    // characters remain, "_, 10".
    const std::string              inside = text.substr(open + 1, text.size() - open - 2);
    const std::vector<std::string> given = SplitArguments(inside);
    // The operation describes its arguments with one character each, so the string's length is
    // their number.
    const size_t                   count = std::strlen(call->operation->arguments);
    if ((inside.find_first_not_of(' ') == std::string::npos ? 0 : given.size()) != count) {
        r.Fail(name + " takes " + Counted(count, "argument", "arguments") + ", not " +
               std::to_string(inside.find_first_not_of(' ') == std::string::npos ? 0 : given.size()));
        return;
    }
    // Arguments are stored in the operation's order, one pattern for each. The first bad one stops
    // the reading and is named by its place, counted from 1.
    for (size_t i = 0; i < count; ++i) {
        std::string problem;
        call->arguments.push_back(ArgumentPattern(given[i], SimArgumentKind(call->operation, i), &problem));
        if (!problem.empty()) {
            r.Fail("argument " + std::to_string(i + 1) + " of " + name + ": " + problem);
            return;
        }
    }
}

static void ReadPosition(ExpectReader& r, Expectation* e, const std::string& whose)
{
    e->position.x = r.Float(whose + "x");
    e->position.y = r.Float(whose + "y");
    e->position.z = r.Float(whose + "z");
}

// Reads "to marker at height 50" or "to 100 200 at height 50". The second gives the position 100,
// 200, 50: the height goes into z in both forms.
static void ReadFlight(ExpectReader& r, Expectation* e)
{
    e->what = ExpectWhat::FlyingTo;
    r.Expect("to", "flying");
    if (r.Take("marker")) {
        // x and y are not filled in: the marker's place is looked up when the expectation is
        // checked, not when it is read.
        e->toMarker = true;
    } else if (!r.Failed()) {
        e->position.x = r.Float("the flight's x");
        e->position.y = r.Float("the flight's y");
    }
    r.Expect("at", "the flight's destination");
    r.Expect("height", "at");
    e->position.z = r.Float("the flight's height");
}

// What follows "player", "character H" or "vehicle H".
static void ReadPlace(ExpectReader& r, Expectation* e)
{
    // A player and a character share one set of words; a vehicle has "crew" instead of the words
    // about feet, seats, ropes and weapons. "at", "model" and "flying" serve both.
    const bool        vehicle = e->subject == ExpectSubject::Vehicle;
    const std::string word = r.Word(vehicle ? "what to expect of the vehicle (at, model, crew or flying)"
                                            : "what to expect of the character (at, on, in, rappelling, flying, "
                                              "carrying or model)");
    if (r.Failed())
        return;
    if (word == "at") {
        e->what = ExpectWhat::At;
        ReadPosition(r, e, "the position's ");
    } else if (word == "model") {
        e->what = ExpectWhat::Model;
        e->text = r.Text("a model name");
    } else if (word == "flying") {
        ReadFlight(r, e);
    } else if (vehicle && word == "crew") {
        e->what = ExpectWhat::CrewOf;
        e->number = r.Whole("a crew count", 0, MaxCount);
    } else if (!vehicle && word == "on") {
        e->what = ExpectWhat::OnFoot;
        r.Expect("foot", "on");
    } else if (!vehicle && word == "in") {
        e->what = ExpectWhat::InVehicle;
        r.Expect("vehicle", "in");
        // Handles start at 1, because 0 in a character's vehicle field means on foot.
        e->number = r.Whole("a vehicle's handle", 1, INT32_MAX);
        if (r.Take("seat")) {
            // A flag of its own is needed since -1 is a seat that can be asked for, so no value of
            // seat could say that none was given.
            e->hasSeat = true;
            e->seat = static_cast<int32_t>(r.Whole("a seat", -1, 16));
        }
    } else if (!vehicle && word == "rappelling") {
        e->what = ExpectWhat::Rappelling;
    } else if (!vehicle && word == "carrying") {
        e->what = ExpectWhat::Carrying;
        e->text = r.Text("a weapon's name");
    } else {
        r.Fail("cannot expect \"" + Printable(word) + "\" of " +
               (vehicle ? "a vehicle (at, model, crew, flying)"
                        : "a character (at, on foot, in vehicle, "
                          "rappelling, flying, carrying, model)"));
    }
}

// What follows "no".
static void ReadNo(ExpectReader& r, Expectation* e)
{
    const std::string word = r.Word("menu, marker or host errors after \"no\"");
    if (word == "menu")
        e->what = ExpectWhat::NoMenu;
    else if (word == "marker")
        e->what = ExpectWhat::NoMarker;
    else if (word == "host") {
        e->what = ExpectWhat::NoHostErrors;
        // ReadNo takes "host" alone first, so "no host" without "errors" gets a message about the
        // missing word.
        r.Expect("errors", "no host");
    } else if (!r.Failed())
        r.Fail("expected menu, marker or host errors after \"no\", not \"" + Printable(word) + "\"");
}

// What follows "script".
static void ReadScript(ExpectReader& r, Expectation* e)
{
    const std::string state = r.Word("holds or runs after \"script\"");
    if (state == "runs") {
        e->what = ExpectWhat::ScriptRuns;
    } else if (state == "holds") {
        e->what = ExpectWhat::ScriptHolds;
        // The reason is optional. Without one, hold keeps the value it came with, and Hold::None
        // is checked as "held for whatever reason".
        if (r.Take("dead"))
            e->hold = Hold::Dead;
        else if (r.Take("arrested"))
            e->hold = Hold::Arrested;
    } else if (!r.Failed()) {
        r.Fail("expected holds or runs after \"script\", not \"" + Printable(state) + "\"");
    }
}

// What follows "marker".
static void ReadMarker(ExpectReader& r, Expectation* e)
{
    e->what = ExpectWhat::Marker;
    e->position.x = r.Float("the marker's x");
    e->position.y = r.Float("the marker's y");
    // A third number is optional, and its presence is decided by whether words are left. "marker
    // 100 200" checks x and y only, whatever the marker's height.
    e->hasZ = r.More();
    if (e->hasZ)
        e->position.z = r.Float("the marker's z");
}

// What follows "called" or "not called".
static void ReadCalled(ExpectReader& r, bool called, Expectation* e)
{
    e->what = called ? ExpectWhat::Called : ExpectWhat::NotCalled;
    ReadCall(r, &e->call);
    // With no count, times is left as it was; a negative value stands for "at least once". "not
    // called" takes no count, so extra words there are reported by End.
    if (e->what == ExpectWhat::Called && r.More() && !r.Failed()) {
        e->times = r.Take("once") ? 1 : r.Whole("how many times", 0, MaxCount);
        // "times" may be left out only when the count is 1: "once" and "1" stand alone, while "3"
        // needs "3 times". "0 times" is accepted and means no such call.
        if (e->times != 1 || r.Peek() == "times" || r.Peek() == "time")
            if (!r.Take("times") && !r.Take("time"))
                r.Fail("expected \"times\" after the count");
    }
}

// Chooses the kind of expectation from its first word, which is already taken, and leaves the rest
// to the reader for that kind.
static void ReadSubject(ExpectReader& r, const std::string& word, Expectation* e)
{
    if (word == "menu") {
        e->what = ExpectWhat::Menu;
        e->text = r.Text("the menu's caption");
    } else if (word == "no") {
        ReadNo(r, e);
    } else if (word == "selected") {
        // The word line decides here, so an unquoted text that begins with it is read as a line
        // number. Quoted, as in selected "line up", it is a text.
        if (r.Take("line")) {
            e->what = ExpectWhat::SelectedLine;
            e->number = r.Whole("a line number", 1, MaxCount);
        } else {
            e->what = ExpectWhat::Selected;
            e->text = r.Text("the selected line's text");
        }
    } else if (word == "line") {
        e->what = ExpectWhat::Line;
        e->number = r.Whole("a line number", 1, MaxCount);
        e->text = r.Text("the line's text");
    } else if (word == "lines" || word == "vehicles" || word == "crew") {
        e->what = word == "lines" ? ExpectWhat::Lines : word == "vehicles" ? ExpectWhat::Vehicles : ExpectWhat::Crew;
        e->number = r.Whole("a count", 0, MaxCount);
    } else if (word == "script") {
        ReadScript(r, e);
    } else if (word == "marker") {
        ReadMarker(r, e);
    } else if (word == "player" || word == "character" || word == "vehicle") {
        e->subject = word == "player"      ? ExpectSubject::Player
                     : word == "character" ? ExpectSubject::Character
                                           : ExpectSubject::Vehicle;
        // The player needs no handle in the text; it is looked up in the world at each check.
        if (e->subject != ExpectSubject::Player)
            e->handle = static_cast<int32_t>(r.Whole("a handle", 1, INT32_MAX));
        if (!r.Failed())
            ReadPlace(r, e);
    } else if (word == "called" || (word == "not" && r.Take("called"))) {
        // Both forms arrive with "called" already taken, so the first word alone tells them apart.
        ReadCalled(r, word == "called", e);
    } else if (word == "not") {
        r.Fail("expected \"called\" after \"not\"");
    } else {
        r.Fail("cannot expect \"" + Printable(word) +
               "\" (menu, no, selected, line, lines, script, vehicles, crew, marker, player, character, vehicle, "
               "called, not called)");
    }
}

// Reads from words[first] to the end. The problem is emptied on success. The expectation is filled
// in place and fields not mentioned keep their values, so pass a fresh one and ignore it when the
// result is false.
bool ParseExpectation(const std::vector<std::string>& words, size_t first, Expectation* expectation,
                      std::string* problem)
{
    ExpectReader      r{words, first, ""};
    const std::string word = r.Word("what to expect (menu, selected, line, player, vehicle, called, ...)");
    if (!r.Failed())
        ReadSubject(r, word, expectation);
    r.End();
    *problem = r.problem;
    return !r.Failed();
}

// [SECTION] Writing it back

static std::string Floats(std::initializer_list<float> values)
{
    std::string text;
    for (const float value : values)
        text += (text.empty() ? "" : " ") + SimFormatFloat(value);
    return text;
}

// The arguments were put in plain style when they were read, so they are joined as they are. A
// bare name stays bare, which keeps "whatever arguments" apart from empty brackets.
std::string CallText(const CallPattern& call)
{
    std::string text = call.operation ? call.operation->name : "";
    if (!call.withArguments)
        return text;
    text += "(";
    for (size_t i = 0; i < call.arguments.size(); ++i)
        text += (i ? ", " : "") + call.arguments[i];
    return text + ")";
}

static std::string FlightText(const Expectation& e)
{
    return "flying to " + (e.toMarker ? std::string("marker") : Floats({e.position.x, e.position.y})) + " at height " +
           SimFormatFloat(e.position.z);
}

// Ends with a space so that the caller can put its own words straight after. Expectations without
// a subject get an empty string.
static std::string SubjectText(const Expectation& e)
{
    switch (e.subject) {
    case ExpectSubject::Player: return "player ";
    case ExpectSubject::Character: return "character " + std::to_string(e.handle) + " ";
    case ExpectSubject::Vehicle: return "vehicle " + std::to_string(e.handle) + " ";
    default: return "";
    }
}

// Gives one fixed spelling for each expectation, however it was typed: selected Land here becomes
// selected "Land here". A new kind needs a case here as well as in the readers.
std::string ExpectationLine(const Expectation& e)
{
    const std::string n = std::to_string(e.number);
    switch (e.what) {
    case ExpectWhat::Menu: return "menu " + QuoteText(e.text);
    case ExpectWhat::NoMenu: return "no menu";
    case ExpectWhat::Selected: return "selected " + QuoteText(e.text);
    case ExpectWhat::SelectedLine: return "selected line " + n;
    case ExpectWhat::Line: return "line " + n + " " + QuoteText(e.text);
    case ExpectWhat::Lines: return "lines " + n;
    case ExpectWhat::ScriptHolds:
        return std::string("script holds") + (e.hold == Hold::Dead       ? " dead"
                                              : e.hold == Hold::Arrested ? " arrested"
                                                                         : "");
    case ExpectWhat::ScriptRuns: return "script runs";
    case ExpectWhat::Vehicles: return "vehicles " + n;
    case ExpectWhat::Crew: return "crew " + n;
    case ExpectWhat::Marker:
        return "marker " +
               (e.hasZ ? Floats({e.position.x, e.position.y, e.position.z}) : Floats({e.position.x, e.position.y}));
    case ExpectWhat::NoMarker: return "no marker";
    case ExpectWhat::At: return SubjectText(e) + "at " + Floats({e.position.x, e.position.y, e.position.z});
    case ExpectWhat::Model: return SubjectText(e) + "model " + QuoteText(e.text);
    case ExpectWhat::OnFoot: return SubjectText(e) + "on foot";
    case ExpectWhat::InVehicle:
        return SubjectText(e) + "in vehicle " + n + (e.hasSeat ? " seat " + std::to_string(e.seat) : "");
    case ExpectWhat::Rappelling: return SubjectText(e) + "rappelling";
    case ExpectWhat::FlyingTo: return SubjectText(e) + FlightText(e);
    case ExpectWhat::Carrying: return SubjectText(e) + "carrying " + QuoteText(e.text);
    case ExpectWhat::CrewOf: return SubjectText(e) + "crew " + n;
    case ExpectWhat::Called:
        // Keeps the three cases of times apart: negative writes nothing, 1 writes "once", and
        // others, 0 included, write the number with "times".
        return "called " + CallText(e.call) +
               (e.times < 0    ? ""
                : e.times == 1 ? " once"
                               : " " + std::to_string(e.times) + " times");
    case ExpectWhat::NotCalled: return "not called " + CallText(e.call);
    case ExpectWhat::NoHostErrors: return "no host errors";
    }
    // Reached only by a value without a case. With no default in the switch, a compiler can warn
    // when a new kind is not handled.
    return "";
}
