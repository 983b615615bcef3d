// Index:
//   [SECTION] Texts
//   [SECTION] Reading an expectation
//   [SECTION] Writing it back
//   [SECTION] Looking at the world
#include "sim/expect.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/driver.h"
#include "sim/session.h"
#include "sim/utf8.h"
#include "sim/words.h"

// [SECTION] Texts

std::string QuoteText(const std::string& text)
{
    // Escapes quotes, backslashes and control bytes and leaves the rest as it is, so UTF-8 text
    // stays readable. A tab becomes \x09. UnquoteText reads each of these forms back.
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control bytes below; the unsigned value prevents that.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// -1 for anything that is not a hex digit; UnquoteText tests for it before it combines two digits.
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

// The reverse of QuoteText. False when the outer quotes are missing, a bare quote stands inside,
// or an escape is none of the three known ones. *text may then hold the part read so far.
bool UnquoteText(const std::string& word, std::string* text)
{
    // The length is tested too, because a single quote character is both the first and the last of
    // its word.
    if (word.size() < 2 || word.front() != '"' || word.back() != '"')
        return false;
    text->clear();
    // Stops short of the closing quote.
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == '"')
            return false; // a second text run on to the first
        if (word[i] != '\\') {
            *text += word[i];
            continue;
        }
        // A backslash right before the last quote escapes that quote, which leaves the text
        // without an end: "a\" is refused here.
        if (i + 2 >= word.size())
            return false;
        const char next = word[++i];
        // i now stands on the character after the backslash. For \x, both digits must lie before
        // the closing quote, hence i + 3 within the word; \x41 gives 4 * 16 + 1 = 65.
        if (next == '"' || next == '\\') {
            *text += next;
        } else if (next == 'x' && i + 3 < word.size() && HexDigit(word[i + 1]) >= 0 && HexDigit(word[i + 2]) >= 0) {
            *text += static_cast<char>(HexDigit(word[i + 1]) * 16 + HexDigit(word[i + 2]));
            // Leaves i on the second digit; the loop's own step moves past it.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// [SECTION] Reading an expectation

// The words of one expectation, read left to right; the first problem stays.
struct ExpectReader {
    // Borrowed: the reader must not outlive the caller's words.
    const std::vector<std::string>& words;
    // Index of the first word not yet read.
    size_t                          next;
    // Empty as long as nothing has failed; this is the only failure flag there is.
    std::string                     problem;

    bool Failed() const { return !problem.empty(); }
    bool More() const { return next < words.size(); }
    // Keeping only the first problem lets callers read on after a failure without a test at each
    // step: the errors that follow from it do not cover its cause.
    void Fail(const std::string& what)
    {
        if (problem.empty())
            problem = what;
    }
    // Past the end it gives an empty text instead of failing, so Take and the comparisons with
    // Peek simply do not match there.
    const std::string& Peek() const
    {
        static const std::string none;
        return More() ? words[next] : none;
    }
    bool Take(const char* word)
    {
        // Moves on only when the word matches, so optional words can be tried one after another.
        if (Peek() != word)
            return false;
        ++next;
        return true;
    }
    // Fails and gives "" when the words have run out. Callers that look into the result check
    // Failed first.
    std::string Word(const std::string& what)
    {
        if (!More()) {
            Fail("missing " + what);
            return "";
        }
        return words[next++];
    }
    void Expect(const char* word, const std::string& after)
    {
        // After a failure nothing more is consumed or reported.
        if (Failed())
            return;
        if (!More())
            Fail("missing \"" + std::string(word) + "\" after " + after);
        else if (!Take(word))
            Fail("expected \"" + std::string(word) + "\" after " + after + ", not \"" + Printable(Peek()) + "\"");
    }

    float Float(const std::string& what)
    {
        const std::string word = Word(what);
        float             value = 0;
        // Without this check a missing word would be parsed as an empty number. A bad or missing
        // number gives a failure, and callers still store the value they are handed.
        if (!Failed() && !ReadFloatWord(word, &value))
            Fail("bad number \"" + Printable(word) + "\" for " + what);
        return value;
    }

    // min and max are both allowed. A missing or malformed word gives 0, while a number out of
    // range is returned as it is; in each case the reader has failed.
    int64_t Whole(const std::string& what, int64_t min, int64_t max)
    {
        const std::string word = Word(what);
        if (Failed())
            return 0;
        const bool        negative = word[0] == '-';
        const std::string digits = word.substr(negative ? 1 : 0);
        // Only an optional minus and decimal digits pass, so "+5" and "0x10" are refused. Ten
        // digits are enough for INT32_MAX and cannot overflow strtoll's 64 bits.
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
        // A quoted text is exactly one word, so more words may follow it. An unquoted one takes
        // all that is left: menu Main Options asks for "Main Options".
        if (Peek()[0] == '"') {
            if (!UnquoteText(Peek(), &text))
                Fail("bad text " + Printable(Peek()) + " for " + what +
                     " (a text ends with its closing \"; inside it \\\", \\\\ and \\xNN)");
            // The word is passed even when it was bad; the failure is already noted.
            ++next;
            return text;
        }
        while (More())
            text += (text.empty() ? "" : " ") + words[next++];
        return text;
    }

    void End()
    {
        // Left-over words mean a mistyped expectation and are refused, so that a part of it is not
        // silently ignored. After another failure they are only its consequence and go
        // unmentioned.
        if (More() && !Failed())
            Fail("unexpected \"" + Printable(Peek()) + "\" after the expectation");
    }
};

constexpr int64_t MaxCount = 1000000; // more lines, vehicles or calls than a plugin makes

static bool Any(const std::string& pattern)
{
    // Authors may write either sign; ArgumentPattern turns both into "_", the one Matches knows.
    return pattern == "_" || pattern == "*";
}

// An argument as the plain style shows it, from what a session author types: floats by their
// shortest form (30.0 is 30), whole numbers in decimal (0x1517D4D9 is 353883353 for a signed
// slot), texts quoted, out-pointers as &VALUE.
static std::string ArgumentPattern(const std::string& given, SimKind kind, std::string* problem)
{
    // The result is later compared as text with what SimFormatSlot shows, so each kind below has
    // to produce that very form.
    if (Any(given))
        return "_";
    char* end = nullptr;
    // strtof and strtoll set errno on a range error but do not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    switch (kind) {
    case SimKind::Float: {
        const float value = std::strtof(given.c_str(), &end);
        // The number must use up the whole word: "30x" stops at the x and is refused. The break
        // leads to the shared message below the switch.
        if (given.empty() || *end != '\0' || errno == ERANGE)
            break;
        return SimFormatFloat(value);
    }
    case SimKind::Signed:
    case SimKind::Unsigned: {
        // Base 0 takes decimal, 0x for hex, and a leading 0 for octal: 010 is 8.
        const long long value = std::strtoll(given.c_str(), &end, 0);
        // The same range holds for both kinds, from the lowest signed to the highest unsigned
        // value, so a hash may be written in either form.
        if (given.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > UINT32_MAX)
            break;
        // Going through uint32_t keeps the 32 bits and changes only how they are read: 0xFFFFFFFF
        // becomes -1 for a signed slot, and -1 becomes 4294967295 for an unsigned one.
        return kind == SimKind::Signed ? std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value)))
                                       : std::to_string(static_cast<uint32_t>(value));
    }
    case SimKind::Text: {
        std::string text;
        if (UnquoteText(given, &text))
            return '"' + text + '"';
        *problem = "a text argument is quoted: not " + Printable(given);
        return "";
    }
    case SimKind::OutPointer: {
        // given may be empty; its element 0 is then the terminator, not '&', and the word ends up
        // at the message below.
        const std::string value = given.substr(given[0] == '&' ? 1 : 0);
        // "&_" stands for any value the host wrote, and Matches still wants an out-pointer's value
        // to be shown there. A plain "_" was settled above and accepts anything.
        if (given[0] == '&' && Any(value))
            return "&_";
        // errno needs no test here: a number too long for strtoll comes back as its largest or
        // smallest value, which the 32-bit range refuses.
        const long long written = std::strtoll(value.c_str(), &end, 10);
        if (given[0] == '&' && !value.empty() && *end == '\0' && written >= INT32_MIN && written <= INT32_MAX)
            return "&" + std::to_string(written);
        *problem = "an out-pointer shows what the host wrote there, as &VALUE or &_: not " + Printable(given);
        return "";
    }
    default: break;
    }
    *problem = "bad argument " + Printable(given) + " for a " +
               (kind == SimKind::Float      ? "float"
                : kind == SimKind::Unsigned ? "unsigned number"
                                            : "signed number");
    return "";
}

// Arguments split at the commas outside quotes.
static std::vector<std::string> SplitArguments(const std::string& inside)
{
    // Starts with one empty part, so even an empty text gives one; ReadCall has to recognise "no
    // arguments" by itself.
    std::vector<std::string> parts(1);
    bool                     quoted = false;
    for (size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        // An escaped character is copied together with its backslash, so that \" inside a text
        // does not end the quoting.
        if (quoted && c == '\\' && i + 1 < inside.size()) {
            parts.back() += c;
            parts.back() += inside[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        // Spaces outside quotes are dropped, inside they are kept: _, "a, b" gives the two parts _
        // and "a, b". The quotes stay in the part, since ArgumentPattern needs them.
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
    // Joins words with single spaces until one ends in ")" or none is left, so Name(_, and 10)
    // become "Name(_, 10)". Whatever follows, such as a count, is left for ReadSubject.
    if (text.find('(') != std::string::npos)
        while (text.back() != ')' && r.More())
            text += " " + r.Word("");
    if (r.Failed())
        return;
    const size_t      open = text.find('(');
    // Without a bracket open is npos, and substr then takes the whole word as the name.
    const std::string name = text.substr(0, open);
    call->operation = SimFindOperation(name.c_str());
    if (!call->operation) {
        r.Fail("unknown host operation \"" + Printable(name) + "\"");
        return;
    }
    // A bare name leaves withArguments unset, and Matches then accepts the operation with any
    // arguments.
    if (open == std::string::npos)
        return;
    // The words ran out before a closing bracket was found.
    if (text.back() != ')') {
        r.Fail("missing \")\" after the arguments of " + name);
        return;
    }
    call->withArguments = true;
    const std::string              inside = text.substr(open + 1, text.size() - open - 2);
    const std::vector<std::string> given = SplitArguments(inside);
    // The operation's arguments text has one character for each argument, so its length is their
    // number.
    const size_t                   count = std::strlen(call->operation->arguments);
    // Nothing but spaces between the brackets counts as 0 arguments, although SplitArguments gives
    // one part for it. So Name() fits an operation that takes none.
    if ((inside.find_first_not_of(' ') == std::string::npos ? 0 : given.size()) != count) {
        r.Fail(name + " takes " + Counted(count, "argument", "arguments") + ", not " +
               std::to_string(inside.find_first_not_of(' ') == std::string::npos ? 0 : given.size()));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::string problem;
        // Added before the problem is looked at; after a failure the pattern is incomplete, but
        // the whole expectation is then refused.
        call->arguments.push_back(ArgumentPattern(given[i], SimArgumentKind(call->operation, i), &problem));
        if (!problem.empty()) {
            r.Fail("argument " + std::to_string(i + 1) + " of " + name + ": " + problem);
            return;
        }
    }
}

// whose begins the name used in messages: "the position's " leads to "missing the position's y".
static void ReadPosition(ExpectReader& r, Expectation* e, const std::string& whose)
{
    e->position.x = r.Float(whose + "x");
    e->position.y = r.Float(whose + "y");
    e->position.z = r.Float(whose + "z");
}

// Reads "to marker at height Z" or "to X Y at height Z". The height goes into position.z in both
// forms; with the marker, x and y are not set, because the marker's place is looked up when the
// expectation is checked.
static void ReadFlight(ExpectReader& r, Expectation* e)
{
    e->what = ExpectWhat::FlyingTo;
    r.Expect("to", "flying");
    if (r.Take("marker")) {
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
    // at, model and flying apply to both kinds of subject, crew only to a vehicle, the others only
    // to a character. ObserveVehicle and ObserveCharacter rely on this split: what they do not
    // name themselves they treat as flying.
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
        // Starts at 1, as handle 0 in a character's vehicle means none, which is what "on foot"
        // asks for.
        e->number = r.Whole("a vehicle's handle", 1, INT32_MAX);
        if (r.Take("seat")) {
            // Needed beside the number: it tells "no seat asked" from seat 0, and -1 is a valid
            // seat as well, the pilot's.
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
    // When the word is missing, Word has already reported it, so the last branch adds its message
    // only if nothing failed before.
    const std::string word = r.Word("menu, marker or host errors after \"no\"");
    if (word == "menu")
        e->what = ExpectWhat::NoMenu;
    else if (word == "marker")
        e->what = ExpectWhat::NoMarker;
    else if (word == "host") {
        e->what = ExpectWhat::NoHostErrors;
        r.Expect("errors", "no host");
    } else if (!r.Failed())
        r.Fail("expected menu, marker or host errors after \"no\", not \"" + Printable(word) + "\"");
}

// The first word decides how the rest is read. Only player, character and vehicle set a subject;
// for the others Observe goes by e->what or by the subject the expectation started with.
static void ReadSubject(ExpectReader& r, const std::string& word, Expectation* e)
{
    if (word == "menu") {
        e->what = ExpectWhat::Menu;
        e->text = r.Text("the menu's caption");
    } else if (word == "no") {
        ReadNo(r, e);
    } else if (word == "selected") {
        // The bare word line asks for a number here, so a selected text that itself begins with
        // that word has to be quoted.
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
        const std::string state = r.Word("holds or runs after \"script\"");
        if (state == "runs") {
            e->what = ExpectWhat::ScriptRuns;
        } else if (state == "holds") {
            e->what = ExpectWhat::ScriptHolds;
            // The reason is optional; without it e->hold is left alone, and a hold for either
            // reason can meet the expectation.
            if (r.Take("dead"))
                e->hold = Hold::Dead;
            else if (r.Take("arrested"))
                e->hold = Hold::Arrested;
        } else if (!r.Failed()) {
            r.Fail("expected holds or runs after \"script\", not \"" + Printable(state) + "\"");
        }
    } else if (word == "marker") {
        e->what = ExpectWhat::Marker;
        e->position.x = r.Float("the marker's x");
        e->position.y = r.Float("the marker's y");
        // Any word left is taken for z, so a mistyped ending is reported as a bad z.
        e->hasZ = r.More();
        if (e->hasZ)
            e->position.z = r.Float("the marker's z");
    } else if (word == "player" || word == "character" || word == "vehicle") {
        e->subject = word == "player"      ? ExpectSubject::Player
                     : word == "character" ? ExpectSubject::Character
                                           : ExpectSubject::Vehicle;
        // The player needs no handle here: Observe takes it from the world at the moment of
        // checking.
        if (e->subject != ExpectSubject::Player)
            e->handle = static_cast<int32_t>(r.Whole("a handle", 1, INT32_MAX));
        if (!r.Failed())
            ReadPlace(r, e);
    } else if (word == "called" || (word == "not" && r.Take("called"))) {
        // For "not called" the condition above has already consumed the second word, so ReadCall
        // starts at the operation in both cases.
        e->what = word == "called" ? ExpectWhat::Called : ExpectWhat::NotCalled;
        ReadCall(r, &e->call);
        // Without a count e->times keeps its value; ObserveCalls reads a negative one as "at least
        // once". "not called" takes no count, so words after it are left for End to refuse.
        if (e->what == ExpectWhat::Called && r.More() && !r.Failed()) {
            // "once" and "1" both give 1. The word times or time must follow any other count, as
            // in "3 times", and may follow 1.
            e->times = r.Take("once") ? 1 : r.Whole("how many times", 0, MaxCount);
            if (e->times != 1 || r.Peek() == "times" || r.Peek() == "time")
                if (!r.Take("times") && !r.Take("time"))
                    r.Fail("expected \"times\" after the count");
        }
    } else if (word == "not") {
        r.Fail("expected \"called\" after \"not\"");
    } else {
        r.Fail("cannot expect \"" + Printable(word) +
               "\" (menu, no, selected, line, lines, script, vehicles, crew, marker, player, character, vehicle, "
               "called, not called)");
    }
}

// first lets the caller keep leading words of its own. On failure *problem says why and
// *expectation may be half filled; on success *problem is emptied. Pass a fresh expectation, since
// only the fields that the words mention are set.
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
    // Uses SimFormatFloat, not the two decimals of Number, so that the line written keeps more
    // than the messages show.
    std::string text;
    for (const float value : values)
        text += (text.empty() ? "" : " ") + SimFormatFloat(value);
    return text;
}

// The arguments appear as ArgumentPattern stored them, not as typed: a hex number comes back in
// decimal and "*" as "_".
static std::string CallText(const CallPattern& call)
{
    std::string text = call.operation ? call.operation->name : "";
    if (!call.withArguments)
        return text;
    text += "(";
    for (size_t i = 0; i < call.arguments.size(); ++i)
        text += (i ? ", " : "") + call.arguments[i];
    return text + ")";
}

// The counterpart of ReadFlight and bound to its word order.
static std::string FlightText(const Expectation& e)
{
    return "flying to " + (e.toMarker ? std::string("marker") : Floats({e.position.x, e.position.y})) + " at height " +
           SimFormatFloat(e.position.z);
}

// Ends in a space, so callers can add the predicate directly; expectations without such a subject
// get an empty text.
static std::string SubjectText(const Expectation& e)
{
    switch (e.subject) {
    case ExpectSubject::Player: return "player ";
    case ExpectSubject::Character: return "character " + std::to_string(e.handle) + " ";
    case ExpectSubject::Vehicle: return "vehicle " + std::to_string(e.handle) + " ";
    default: return "";
    }
}

// Writes an expectation in the words that ParseExpectation reads, so a change to one has to be
// made in the other. Texts are quoted even when they were typed without quotes, which keeps a text
// beginning with "line" from being read as a keyword.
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
        // A negative count means none was given and writes nothing; 1 becomes "once", 0 "0 times".
        // ReadSubject accepts each of these.
        return "called " + CallText(e.call) +
               (e.times < 0    ? ""
                : e.times == 1 ? " once"
                               : " " + std::to_string(e.times) + " times");
    case ExpectWhat::NotCalled: return "not called " + CallText(e.call);
    case ExpectWhat::NoHostErrors: return "no host errors";
    }
    return "";
}

// [SECTION] Looking at the world

// Who an expectation is about, in the summary's words.
static std::string Subject(const Expectation& e)
{
    // Unlike SubjectText it adds no space, because it also stands at the end of messages such as
    // "no vehicle 258".
    switch (e.subject) {
    case ExpectSubject::Player: return "the player";
    case ExpectSubject::Character: return "character " + std::to_string(e.handle);
    case ExpectSubject::Vehicle: return "vehicle " + std::to_string(e.handle);
    default: return "";
    }
}

// Printable, as the session's texts and the plugin's are shown in messages, but whole.
static std::string Shown(const std::string& text)
{
    return "\"" + Printable(text, 200) + "\"";
}

static std::string FlightWords(bool toMarker, SimVec3 target)
{
    return std::string("flying to ") + (toMarker ? "the marker at " : "") + FlightTarget(target);
}

// The "expected" half of a failure message; the observing functions below write the "got" half in
// the same phrases, so the two can be compared at a glance. This wording is for people and is not
// meant to be parsed again.
std::string ExpectedWords(const Expectation& e)
{
    // Just a space when there is no subject; the cases about the screen or the world do not use
    // it.
    const std::string subject = Subject(e) + " ";
    switch (e.what) {
    case ExpectWhat::Menu: return "the menu " + Shown(e.text);
    case ExpectWhat::NoMenu: return "no menu";
    case ExpectWhat::Selected: return "selected " + Shown(e.text);
    case ExpectWhat::SelectedLine: return "selected line " + std::to_string(e.number);
    case ExpectWhat::Line: return "line " + std::to_string(e.number) + " " + Shown(e.text);
    case ExpectWhat::Lines: return "a menu of " + Counted(static_cast<uint64_t>(e.number), "line", "lines");
    // With no reason asked for there is only the plain fact to state.
    case ExpectWhat::ScriptHolds: return e.hold == Hold::None ? "the script holds" : HoldReason(e.hold);
    case ExpectWhat::ScriptRuns: return "the script runs";
    case ExpectWhat::Vehicles: return Counted(static_cast<uint64_t>(e.number), "vehicle", "vehicles");
    case ExpectWhat::Crew: return Counted(static_cast<uint64_t>(e.number), "crew member", "crew members");
    case ExpectWhat::Marker:
        return "the map marker at " +
               (e.hasZ ? Position(e.position) : "(" + Number(e.position.x) + ", " + Number(e.position.y) + ")");
    case ExpectWhat::NoMarker: return "no map marker";
    case ExpectWhat::At: return subject + "at " + Position(e.position);
    case ExpectWhat::Model: return subject + "of model " + Printable(e.text, 200);
    case ExpectWhat::OnFoot: return subject + "on foot";
    case ExpectWhat::InVehicle:
        return subject + "in vehicle " + std::to_string(e.number) +
               (e.hasSeat ? " seat " + std::to_string(e.seat) : "");
    case ExpectWhat::Rappelling: return subject + "rappelling";
    case ExpectWhat::FlyingTo:
        // A vehicle flies through its pilot, so the space at the end of subject is cut off and
        // "vehicle 258 " becomes "vehicle 258's pilot ". For the marker only the height is given,
        // as the expectation itself does not know where the marker is.
        return (e.subject == ExpectSubject::Vehicle ? subject.substr(0, subject.size() - 1) + "'s pilot " : subject) +
               (e.toMarker ? "flying to the marker at height " + Number(e.position.z) : FlightWords(false, e.position));
    case ExpectWhat::Carrying: return subject + "carrying a " + Printable(e.text, 200);
    case ExpectWhat::CrewOf:
        return subject + "with " + Counted(static_cast<uint64_t>(e.number), "crew member", "crew members");
    case ExpectWhat::Called:
        return CallText(e.call) + " called" +
               (e.times < 0 ? "" : " " + Counted(static_cast<uint64_t>(e.times), "time", "times"));
    case ExpectWhat::NotCalled: return CallText(e.call) + " not called";
    case ExpectWhat::NoHostErrors: return "no host errors";
    }
    return "";
}

// Has to run before the first frame is watched: calls are kept only for the operations collected
// here. The same operation can be listed twice when two expectations name it.
void StartExpectWatch(ExpectWatch* watch, const std::vector<Expectation>& expectations)
{
    *watch = ExpectWatch{};
    for (const Expectation& e : expectations)
        if (e.call.operation)
            watch->asked.push_back(e.call.operation);
}

// Gathers calls over all frames since the last check, so "called" speaks about that whole stretch
// and not just about the latest frame.
void WatchCallsForExpectations(ExpectWatch* watch, const SimCall* calls, size_t count)
{
    // The old calls go only when new frames come in after a check, not at the check itself.
    // Several expectations checked in a row thus look at the same calls.
    if (watch->checked) {
        watch->calls.clear();
        watch->checked = false;
    }
    for (size_t i = 0; i < count; ++i)
        for (const SimOperation* asked : watch->asked)
            if (calls[i].operation == asked) {
                // Stored in the watch's own list, because the calls are needed until a check that
                // may come frames later.
                watch->calls.push_back(calls[i]);
                // An operation asked for twice is in the list twice; without the break its call
                // would be stored and counted twice.
                break;
            }
}

// Operations are compared by pointer, so the pattern's, found by SimFindOperation, and the call's
// must come from the same table.
static bool Matches(const CallPattern& pattern, const SimCall& call)
{
    if (call.operation != pattern.operation)
        return false;
    if (!pattern.withArguments)
        return true;
    for (size_t i = 0; i < pattern.arguments.size(); ++i) {
        const std::string& want = pattern.arguments[i];
        // A slot that the call lacks is shown as an empty text, which only "_" accepts.
        const std::string  shown = i < call.slots.size() ? SimFormatSlot(call, i, SimStyle::Plain) : "";
        // Arguments are compared as shown text, not as values. "&_" needs a shown text that begins
        // with '&', so it does not match an out-pointer shown in some other way.
        if (want != "_" && !(want == "&_" && shown[0] == '&') && want != shown)
            return false;
    }
    return true;
}

static Observation ObserveCalls(const Expectation& e, const ExpectWatch& watch)
{
    uint64_t       count = 0;
    const SimCall* first = nullptr; // the first that matched
    const SimCall* other = nullptr; // or, when none did, the first of the operation
    for (const SimCall& call : watch.calls) {
        if (Matches(e.call, call)) {
            // The first match serves as the example in the message, while the count goes on over
            // all of them.
            first = first ? first : &call;
            ++count;
        } else if (call.operation == e.call.operation && !other) {
            other = &call;
        }
    }
    // Shows a match if there is one, else a call of the same operation with other arguments, which
    // tells the reader which argument to look at. A bare name has no such near miss, since every
    // call of the operation matches it.
    std::string got = CallText(e.call) + " called " + Counted(count, "time", "times");
    if (first)
        got += ", first as " + SimFormatCall(*first);
    else if (other)
        got += "; it was called as " + SimFormatCall(*other);
    // Without a count one call is enough, with a count the number must be exact: two calls do not
    // meet "once". "0 times" comes to the same as "not called".
    const bool met = e.what == ExpectWhat::NotCalled ? count == 0
                     : e.times < 0                   ? count > 0
                                                     : count == static_cast<uint64_t>(e.times);
    return {met, got};
}

static std::string MenuWords(const MenuView& view)
{
    return view.caption.empty() ? "no menu" : "the menu " + Shown(view.caption);
}

// Three of the cases have an answer even when no menu is drawn and are settled first; the others
// need lines to look at.
static Observation ObserveMenu(const Expectation& e, const MenuView& view, bool holding)
{
    // During a hold the view still holds the menu from before it, as WatchFrame does not update
    // menus then. The caption alone would therefore report a menu that is not on the screen.
    const bool  drawn = !view.caption.empty() && !holding;
    const auto& lines = view.lines;
    switch (e.what) {
    case ExpectWhat::Menu: return {drawn && view.caption == e.text, drawn ? MenuWords(view) : "no menu"};
    case ExpectWhat::NoMenu: return {!drawn, drawn ? MenuWords(view) : "no menu"};
    case ExpectWhat::Lines:
        return {drawn && lines.size() == static_cast<size_t>(e.number),
                drawn ? "a menu of " + Counted(lines.size(), "line", "lines") : "no menu"};
    default: break;
    }
    if (!drawn)
        return {false, "no menu"};
    // A negative index means that no line had the selected look; it must not be used to index
    // lines.
    const bool        selected = view.selected >= 0;
    const std::string selectedWords = selected ? "selected " + Shown(lines[static_cast<size_t>(view.selected)]) +
                                                     " (line " + std::to_string(view.selected + 1) + " of " +
                                                     std::to_string(lines.size()) + ")"
                                               : "nothing selected in " + MenuWords(view);
    if (e.what == ExpectWhat::Selected)
        return {selected && lines[static_cast<size_t>(view.selected)] == e.text, selectedWords};
    if (e.what == ExpectWhat::SelectedLine)
        return {view.selected + 1 == e.number, selectedWords};
    // Line
    const size_t at = static_cast<size_t>(e.number - 1);
    // The parser lets no number below 1 through, so only the upper end needs a test.
    if (at >= lines.size())
        return {false, "no line " + std::to_string(e.number) + " in " + MenuWords(view) + " of " +
                           Counted(lines.size(), "line", "lines")};
    return {lines[at] == e.text, "line " + std::to_string(e.number) + " " + Shown(lines[at])};
}

// Two numbers are the same when messages would show them the same, so "expected 10, got 10" cannot
// come up. This is rounding and not a tolerance: 10.001 and 10.004 both read "10", but 10.004 and
// 10.006 differ.
static bool SameNumber(float a, float b)
{
    return Number(a) == Number(b);
}

static bool SamePosition(SimVec3 a, SimVec3 b)
{
    return Position(a) == Position(b);
}

// A model's name as ModelName gives it, or without the hash in brackets.
static bool SameModel(uint32_t model, const ModelNames& names, const std::string& name)
{
    const std::string full = ModelName(model, &names);
    // The " (" added to the name makes sure it ends where the full name does: "parachute (" equals
    // the first 11 characters of the full text, while "para (" does not. The full text with its
    // hash is accepted too, and so is "model 0x..." for an unknown one.
    return name == full || name + " (" == full.substr(0, name.size() + 2);
}

// Null when nobody sits in the pilot's seat. The player counts as a pilot like anyone else. The
// pointer leads into the world's own list, so use it before the world changes.
static const SimEntity* Pilot(int32_t vehicle)
{
    for (const SimEntity& entity : SimWorldState().entities)
        if (entity.kind == SimCharacterEntity && entity.vehicle == vehicle && entity.seat == PilotSeat)
            return &entity;
    return nullptr;
}

// who is the beginning of the message, as a vehicle is answered for by its pilot. Only a character
// with a drive order has a target worth comparing.
static Observation ObserveFlight(const Expectation& e, const SimEntity& character, const std::string& who)
{
    if (character.task != SimTask::Drive)
        return {false, who + (character.task == SimTask::Rappel ? " rappelling" : " under no orders")};
    const SimBlip* marker = MapMarker(SimWorldState());
    // Compares with where the marker is now, so a marker that was moved after the order no longer
    // counts as the destination.
    const bool     toMarker = marker && SameNumber(marker->position.x, character.taskTarget.x) &&
                          SameNumber(marker->position.y, character.taskTarget.y);
    // With no marker on the map toMarker is false, and a flight to it cannot be met.
    const bool there = e.toMarker ? toMarker
                                  : SameNumber(e.position.x, character.taskTarget.x) &&
                                        SameNumber(e.position.y, character.taskTarget.y);
    // The height is compared in both forms. The message mentions the marker whenever the target
    // lies on it, even if the expectation gave coordinates.
    return {there && SameNumber(e.position.z, character.taskTarget.z),
            who + " " + FlightWords(toMarker, character.taskTarget)};
}

static Observation ObserveVehicle(const Expectation& e, const SimEntity& vehicle, const ModelNames& names)
{
    const std::string who = Subject(e);
    switch (e.what) {
    case ExpectWhat::At: return {SamePosition(e.position, vehicle.position), who + " at " + Position(vehicle.position)};
    case ExpectWhat::Model:
        return {SameModel(vehicle.model, names, e.text), who + " of model " + ModelName(vehicle.model, &names)};
    case ExpectWhat::CrewOf: {
        uint64_t crew = 0;
        // Each entity that fits adds 1. The player is not crew, even when sitting in this vehicle.
        for (const SimEntity& entity : SimWorldState().entities)
            crew += entity.kind == SimCharacterEntity && entity.vehicle == vehicle.handle &&
                    entity.handle != SimWorldState().playerCharacter;
        return {crew == static_cast<uint64_t>(e.number), who + " with " + Counted(crew, "crew member", "crew members")};
    }
    default: break;
    }
    // Of what ReadPlace allows for a vehicle only the flight is left here, and that is a matter of
    // its pilot.
    const SimEntity* pilot = Pilot(vehicle.handle);
    if (!pilot)
        return {false, who + " with no pilot"};
    return ObserveFlight(e, *pilot, who + "'s pilot");
}

static Observation ObserveCharacter(const Expectation& e, const SimEntity& character, const ModelNames& names)
{
    const std::string who = Subject(e);
    switch (e.what) {
    case ExpectWhat::At:
        return {SamePosition(e.position, character.position), who + " at " + Position(character.position)};
    case ExpectWhat::Model:
        return {SameModel(character.model, names, e.text), who + " of model " + ModelName(character.model, &names)};
    case ExpectWhat::OnFoot: return {character.vehicle == 0, who + " " + Aboard(character)};
    case ExpectWhat::InVehicle:
        // The seat matters only if one was asked for; otherwise any seat in that vehicle will do.
        return {character.vehicle == e.number && (!e.hasSeat || character.seat == e.seat),
                who + " " + Aboard(character)};
    case ExpectWhat::Rappelling:
        return {character.task == SimTask::Rappel,
                who + (character.task == SimTask::Rappel  ? " rappelling"
                       : character.task == SimTask::Drive ? " " + FlightWords(false, character.taskTarget)
                                                          : " not rappelling")};
    case ExpectWhat::Carrying: {
        std::string carried;
        bool        met = false;
        // One fitting weapon is enough, but the loop runs to the end so that the message lists
        // everything carried.
        for (uint32_t weapon : character.weapons) {
            carried += (carried.empty() ? " carrying a " : " and a ") + ModelName(weapon, &names);
            met = met || SameModel(weapon, names, e.text);
        }
        return {met, who + (carried.empty() ? " carrying nothing" : carried)};
    }
    // Only the flight is left for a character at this point.
    default: return ObserveFlight(e, character, who);
    }
}

static Observation ObserveWorld(const Expectation& e, const EventWatch& events)
{
    const SimWorld& world = SimWorldState();
    // Counted afresh from the world at each check, so vehicles and characters that are gone by
    // then do not count.
    uint64_t        vehicles = 0, crew = 0;
    for (const SimEntity& entity : world.entities) {
        vehicles += entity.kind == SimVehicleEntity;
        crew += entity.kind == SimCharacterEntity && entity.handle != world.playerCharacter;
    }
    const SimBlip*    marker = MapMarker(world);
    const std::string markerWords = marker ? "the map marker at " + Position(marker->position) : "no map marker";
    switch (e.what) {
    case ExpectWhat::ScriptHolds:
        // A plain "script holds" accepts either reason; with dead or arrested the reason must
        // agree as well.
        return {events.hold != Hold::None && (e.hold == Hold::None || e.hold == events.hold),
                events.hold == Hold::None ? "the script runs" : HoldReason(events.hold)};
    case ExpectWhat::ScriptRuns:
        return {events.hold == Hold::None, events.hold == Hold::None ? "the script runs" : HoldReason(events.hold)};
    case ExpectWhat::Vehicles:
        return {vehicles == static_cast<uint64_t>(e.number), Counted(vehicles, "vehicle", "vehicles")};
    case ExpectWhat::Crew:
        return {crew == static_cast<uint64_t>(e.number), Counted(crew, "crew member", "crew members")};
    case ExpectWhat::Marker:
        // A marker asked for by x and y alone is met at any height.
        return {marker && SameNumber(marker->position.x, e.position.x) &&
                    SameNumber(marker->position.y, e.position.y) &&
                    (!e.hasZ || SameNumber(marker->position.z, e.position.z)),
                markerWords};
    case ExpectWhat::NoMarker: return {!marker, markerWords};
    default: break;
    }
    // Only "no host errors" is left for this point. The first error is quoted, as later ones may
    // just follow from it.
    const std::vector<std::string>& errors = SimErrors();
    return {errors.empty(), errors.empty() ? "no host errors"
                                           : Counted(errors.size(), "host error", "host errors") +
                                                 ", the first: " + Printable(errors[0], 200)};
}

Observation Observe(const Expectation& e, const EventWatch& events, const ExpectWatch& watch)
{
    // Calls and menus are sorted out by what is asked, before the subject is looked at, because
    // they are answered from the two watches and not from an entity.
    switch (e.what) {
    case ExpectWhat::Called:
    case ExpectWhat::NotCalled: return ObserveCalls(e, watch);
    case ExpectWhat::Menu:
    case ExpectWhat::NoMenu:
    case ExpectWhat::Selected:
    case ExpectWhat::SelectedLine:
    case ExpectWhat::Line:
    case ExpectWhat::Lines: return ObserveMenu(e, events.view, events.hold != Hold::None);
    default: break;
    }
    if (e.subject == ExpectSubject::Screen)
        return ObserveWorld(e, events);
    // The player's handle is read at each check, so the expectation follows the world if that
    // handle changes.
    const int32_t    handle = e.subject == ExpectSubject::Player ? SimWorldState().playerCharacter : e.handle;
    const SimEntity* entity = SimFindEntity(handle);
    const bool       vehicle = e.subject == ExpectSubject::Vehicle;
    // The kind is tested along with the handle: "vehicle 257" is answered with "no vehicle 257"
    // when 257 is a character. The two functions below can then take the kind for granted.
    if (!entity || (entity->kind == SimVehicleEntity) != vehicle)
        return {false, "no " + Subject(e)};
    return vehicle ? ObserveVehicle(e, *entity, events.names) : ObserveCharacter(e, *entity, events.names);
}

void CheckExpectation(const Expectation& expectation, const std::string& where, const EventWatch& events,
                      ExpectWatch* watch)
{
    // Tells WatchCallsForExpectations to start a new stretch with the next frame. It is set
    // whether or not the expectation is met, and the calls themselves stay for the checks that
    // follow at once.
    watch->checked = true;
    const Observation seen = Observe(expectation, events, *watch);
    if (seen.met) {
        ++watch->met;
        return;
    }
    // A failure is only noted, so the remaining expectations are still checked. where comes first
    // and the frame and time last, which leads the reader both to the expectation and to the
    // moment in the run.
    watch->failures.push_back(where + ": expected " + ExpectedWords(expectation) + ", got " + seen.got +
                              " (after frame " + std::to_string(SimFrame()) + ", " + Seconds(SimTime()) + ")");
}
